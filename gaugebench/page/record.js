// Recording a session as a scene: Record and Stop, what the scene cannot
// say while it records, and the scene as a download or a file saved
// beside the panel (never over a file there without asking).  The bench
// records (it sees every change it makes, at its frame); this module only
// starts and stops it and says what the page sees that the bench cannot:
// a drag on the panel, the layout editor.
import { $ } from './bench.js';
import { get, post, change } from './transport.js';

const box = document.createElement('details');
box.open = true;
box.id = 'record';
box.innerHTML = `<summary>Recording</summary>
  <p>Record starts the panel afresh and writes what you do as a scene, with the frames between,
  to replay in the bench (--scene) and in gaugeview (--bench).</p>
  <button id="record-start" type="button">Record</button>
  <button id="record-stop" type="button" disabled>Stop</button>
  <span id="record-status" role="status"></span>
  <ul id="record-unsaid" aria-label="Not in the scene"></ul>
  <div id="record-result" hidden>
    <a id="record-download" download="session.scene">Download the scene</a>
    <label>or save it beside the panel as <input id="record-name" size="28"></label>
    <button id="record-save" type="button">Save</button>
    <span id="record-ask" role="alert" hidden><span id="record-ask-text"></span>
      <button id="record-replace" type="button">Replace it</button>
      <button id="record-keep" type="button">Keep it</button></span>
    <span id="record-saved" role="status"></span>
  </div>`;
$('#side').appendChild(box);

const seen = new Set();   // what the page has said, once each
let polling = 0, download = '';

function note(text) {
  if (seen.has(text)) return;
  seen.add(text);
  const li = document.createElement('li');
  li.textContent = `Not recorded: ${text}`;
  $('#record-unsaid').appendChild(li);
}

function show(view) {
  $('#record-start').disabled = view.recording;
  $('#record-stop').disabled = !view.recording;
  $('#record-status').textContent = view.recording ? `recording, frame ${view.frames}` : '';
  for (const u of view.unsaid || []) note(u);
}

async function poll() {
  const view = await get('/api/record');
  if (view) show(view);
  if (view && !view.recording) clearInterval(polling), polling = 0;
}

function stamp() {
  const d = new Date(), two = (n) => String(n).padStart(2, '0');
  return `session-${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.scene`;
}

$('#record-start').addEventListener('click', async () => {
  const { ok, answer } = await change('/api/record', { action: 'start' });
  if (!ok) return;
  seen.clear();
  $('#record-unsaid').textContent = '';
  $('#record-result').hidden = true;
  show(answer);
  clearInterval(polling);
  polling = setInterval(poll, 500);
});

$('#record-stop').addEventListener('click', async () => {
  const { ok, answer } = await post('/api/record', { action: 'stop' });
  if (!ok) return;
  clearInterval(polling), polling = 0;
  show(answer);
  offer(answer.scene);
});

// The scene recorded last, to download or to save.
function offer(scene) {
  // The platform's line ends, as the bench saves it.
  const text = navigator.platform.startsWith('Win') ? scene.replace(/\n/g, '\r\n') : scene;
  if (download) URL.revokeObjectURL(download);
  download = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  const name = stamp();
  $('#record-download').href = download;
  $('#record-download').download = name;
  $('#record-name').value = name;
  $('#record-saved').textContent = '';
  $('#record-ask').hidden = true;
  $('#record-result').hidden = false;
}

async function save(overwrite) {
  $('#record-ask').hidden = true;
  const { ok, answer } = await post('/api/record', { action: 'save', name: $('#record-name').value, overwrite });
  if (!ok) return;
  if (answer.exists) {
    $('#record-ask-text').textContent = `${answer.path} is there already.`;
    $('#record-ask').hidden = false;
    $('#record-replace').focus();
    return;
  }
  $('#record-saved').textContent = `Saved as ${answer.path}`;
}
$('#record-save').addEventListener('click', () => save(false));
$('#record-replace').addEventListener('click', () => save(true));
$('#record-keep').addEventListener('click', () => { $('#record-ask').hidden = true; $('#record-name').focus(); });

// What only the page sees.
const recording = () => !$('#record-stop').disabled;
let down = null;
addEventListener('pointerdown', (e) => { down = e.target.closest?.('#panel-view') ? { x: e.clientX, y: e.clientY } : null; }, true);
addEventListener('pointerup', () => { down = null; }, true);
addEventListener('pointermove', (e) => {
  if (down && recording() && Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4)
    note('a drag on the panel (a press and a release on a mouse area are recorded, not the way between)');
}, true);
$('#edit-layout').addEventListener('click', () => {
  if (recording()) note('a layout edit (the scene plays on the panel as it was when the recording began)');
});

// A recording the bench is making already, or the scene it holds from the
// last one (a reload of the page).
get('/api/record').then((view) => {
  if (!view) return;
  show(view);
  if (view.recording) polling = setInterval(poll, 500);
  else if (view.scene) offer(view.scene);
});
