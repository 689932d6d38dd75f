// The state push: the bench's notices (the frame, the needles, the state's
// revision) and the state fetched when it changed, shown in one go at most
// about twice a second; the frame counter, the key-event log and the named
// variables.
import { bench, $, setText } from './bench.js';
import { get, isAway, nextAsk, afterChange } from './transport.js';
import { takeNotices } from './pictures.js';
import { showGaugeNotes, relayout } from './panel.js';
import { showValues, showFailures, showNeedles } from './controls.js';
import { showScenes } from './scenes.js';
import { showClimb } from './climb.js';

// What the notices and the state change in the page's text is shown in one
// go, at most about twice a second: each change of text costs the page a
// layout, a paint and a frame of its own, however small it is.
const pending = new Map();
let pendingTimer = 0, pendingShown = 0;
function showSoon(what, show) {
  pending.set(what, show);
  if (!pendingTimer) {
    pendingTimer = setTimeout(showPending, Math.max(100, pendingShown + 450 - performance.now()));
  }
}
function showPending() {
  pendingTimer = 0;
  pendingShown = performance.now();
  const shows = [...pending.values()];
  pending.clear();
  for (const show of shows) show();
}

takeNotices((notice) => {
  if (notice.frame !== undefined) showFrame(notice.frame);
  // Needles by gauge, of this page's layout only: of another, they are other gauges'.
  if (notice.needles && notice.layoutRevision === bench.layout.layoutRevision) { bench.needles = notice.needles; showSoon('needles', () => showNeedles(notice.needles)); }
  if (notice.revision !== undefined && notice.revision !== stateWanted) { stateWanted = notice.revision; fetchState(); }
  // Another page (or this one's editor) changed the layout.
  if (notice.layoutRevision !== undefined && notice.layoutRevision !== bench.layout.layoutRevision) relayout();
});
afterChange(() => fetchState(true));

// The counter goes with the rest of the text, however fast the frames come;
// not before the first state is shown: a counter says the page is current.
let frameToShow = 0;
function showFrame(frame) {
  bench.frame = frameToShow = Math.max(frameToShow, frame);
  if (bench.state) showSoon('frame', showCounter);
}
function showCounter() { if (!isAway()) setText($('#status'), `frame ${frameToShow}`); }

function showLog(entries) {
  const body = $('#log tbody');
  for (const e of entries) {
    if (e.n < bench.logNext) continue;
    bench.logNext = e.n + 1;
    const row = document.createElement('tr');
    row.dataset.event = e.event;
    row.dataset.gauge = e.gauge;
    for (const text of [e.time.toFixed(2), e.frame, e.event, e.name, e.gauge, e.fromArea ? 'area' : 'gauge'])
      row.appendChild(Object.assign(document.createElement('td'), { textContent: text }));
    body.prepend(row);
  }
  while (body.rows.length > 400) body.deleteRow(body.rows.length - 1);
}
export function buildLog() {
  $('#log-clear').addEventListener('click', () => { $('#log tbody').textContent = ''; });
}

let namedShown = '';
function showNamed(named) {
  const text = JSON.stringify(named);
  if (text === namedShown) return;
  namedShown = text;
  const body = $('#named tbody');
  body.textContent = '';
  for (const [name, value] of Object.entries(named))
    body.insertAdjacentHTML('beforeend', '<tr><td></td><td></td></tr>'),
    body.lastChild.cells[0].textContent = name, body.lastChild.cells[1].textContent = value;
  if (!Object.keys(named).length) body.innerHTML = '<tr><td>none registered</td></tr>';
}

function showState(s, asked) {
  bench.state = s;
  frameToShow = Math.max(frameToShow, s.frame);
  showCounter();
  showGaugeNotes(s);
  showValues(s.values, asked);
  showLog(s.log);
  showFailures(s.failures, asked);
  showNamed(s.named);
  showScenes(s.scenes);
  showClimb(s);
}

// The state is fetched when the bench says it changed, one fetch at a time
// and at most about two and a half a second (as often as it is shown),
// however fast it changes; after a change of the user's, at once (at most
// ten a second, while a slider is dragged), and shown at once.
let fetchingState = false, stateWanted = 0, stateSeen = -1, stateAt = -Infinity, stateNow = false;
export async function fetchState(now = false) {
  if (now) stateNow = true;
  if (fetchingState) return;
  fetchingState = true;
  try {
    const wait = stateAt + (stateNow ? 100 : 400) - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const prompt = stateNow;
    stateNow = false;
    stateAt = performance.now();
    const wanted = stateWanted, asked = nextAsk();
    const s = await get(`/api/state?log=${bench.logNext}`);
    if (s) {
      // The first state shows at once: the page is filled in with it.
      if (bench.state && !prompt) {
        bench.state = s;
        showSoon('state', () => showState(s, asked));
      } else {
        pending.delete('state');   // older than this one
        showState(s, asked);
      }
      stateSeen = wanted;
    }
  } finally {
    fetchingState = false;
    if ((stateWanted !== stateSeen || stateNow) && !isAway()) fetchState();
  }
}

// The state comes when the bench says it changed; this catches anything
// that changed without a word (the frame counter on a quiet panel).
export function keepFetching() {
  setInterval(() => { if (!isAway() && !fetchingState) fetchState(); }, 1000);
}
