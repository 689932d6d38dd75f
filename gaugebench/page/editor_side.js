// The panel editor's side panel: the file, history and save (and the offer
// when a save is refused, editor_conflict.js), the window's size when it
// has no bitmap, the snap settings, the selected gauge's line and numbers, alignment, the list of
// gauges in the simulator's order (pick, move up and down, remove, add) and
// the layout checks.
import { $ } from './bench.js';
import { ed, render, onRender, selectedItems } from './editor_state.js';
import { change, undo, redo, save, makeWindow, setSize, addGauge, removeSelected, reorder, align, space }
  from './editor_edits.js';
import { buildConflict } from './editor_conflict.js';
import { clamp, same, moveItem, sizeItem, drawnWidth } from './editor_geometry.js';

const html = `
<h2 id="ed-title">Edit layout</h2>
<p id="ed-file"></p>
<div id="ed-new" hidden>
  <p>The file does not exist yet: give its window a background bitmap (a .bmp beside the file), its width in millimetres and a title. The first save writes them.</p>
  <label>Title <input id="ed-new-title" type="text" maxlength="255"></label>
  <label>Background bitmap <input id="ed-new-bitmap" type="text" maxlength="255" placeholder="panel.bmp"></label>
  <label>size_mm <input id="ed-new-size" type="number" min="1" max="8192" step="any" value="600"></label>
  <button id="ed-new-make" type="button">Set the window</button>
</div>
<div class="ed-row" role="toolbar" aria-label="History and saving">
  <button id="ed-undo" type="button" aria-keyshortcuts="Control+Z">Undo</button>
  <button id="ed-redo" type="button" aria-keyshortcuts="Control+Y">Redo</button>
  <button id="ed-save" type="button">Save into the file</button>
  <span id="ed-state" role="status"></span>
</div>
<div id="ed-conflict" role="alert" hidden><p class="ed-why"></p><ul class="ed-conflicts"></ul>
  <button id="ed-merge" type="button">Put my edits onto it</button>
  <button id="ed-take" type="button">Reload the file from disk</button></div>
<div id="ed-message" role="status"></div>
<fieldset><legend>Snap</legend>
  <label><input id="ed-snap-grid" type="checkbox" checked> to a grid of</label>
  <label><input id="ed-grid" type="number" min="2" max="200" value="10" aria-label="Grid spacing in pixels"> px</label>
  <label><input id="ed-snap-gauges" type="checkbox" checked> to the other gauges and the window</label>
</fieldset>
<fieldset id="ed-size" hidden><legend>The window's size (it has no background bitmap)</legend>
  <div class="ed-row">
    <label>width, mm <input id="ed-size-width" type="number" min="1" max="8192" step="any"></label>
    <label>height, mm <input id="ed-size-height" type="number" min="0" max="8192" step="any"
      title="0: as far down as the gauges reach"></label>
    <button id="ed-size-set" type="button">Set the size</button>
  </div>
</fieldset>
<fieldset id="ed-selected"><legend>Selected gauge</legend>
  <code id="ed-line" aria-label="Its line as a save writes it"></code>
  <div class="ed-row">
    <label>x <input id="ed-x" type="number" min="-16384" max="16384" step="1"></label>
    <label>y <input id="ed-y" type="number" min="-16384" max="16384" step="1"></label>
    <label>width <input id="ed-width" type="number" min="1" max="8192" step="1"></label>
  </div>
</fieldset>
<fieldset><legend>Align the selected gauges</legend>
  <div class="ed-row" id="ed-align">
    <button type="button" data-align="left">Left edges</button>
    <button type="button" data-align="center">Centres across</button>
    <button type="button" data-align="right">Right edges</button>
    <button type="button" data-align="top">Top edges</button>
    <button type="button" data-align="middle">Centres down</button>
    <button type="button" data-align="bottom">Bottom edges</button>
    <button type="button" data-space="x">Space evenly across</button>
    <button type="button" data-space="y">Space evenly down</button>
  </div>
</fieldset>
<fieldset><legend>Gauges, in the order the simulator starts them</legend>
  <ol id="ed-list"></ol>
  <div class="ed-row">
    <label for="ed-module">Module</label> <select id="ed-module"></select>
    <button id="ed-add" type="button">Add</button>
  </div>
</fieldset>
<fieldset><legend>Layout checks</legend><ul id="ed-checks" aria-live="polite"></ul></fieldset>`;

export function buildSide() {
  const box = document.createElement('section');
  box.id = 'panel-editor';
  box.setAttribute('aria-labelledby', 'ed-title');
  box.hidden = true;
  box.innerHTML = html;
  const after = $('#pointer') || $('#panel-view') || $('#panel');
  after.insertAdjacentElement('afterend', box);
  $('#ed-undo').addEventListener('click', undo);
  $('#ed-redo').addEventListener('click', redo);
  $('#ed-save').addEventListener('click', () => save());
  buildConflict();
  $('#ed-size-set').addEventListener('click', setSize);
  $('#ed-snap-grid').addEventListener('change', (e) => { ed.snapGrid = e.target.checked; render(); });
  $('#ed-snap-gauges').addEventListener('change', (e) => { ed.snapGauges = e.target.checked; });
  $('#ed-grid').addEventListener('change', (e) => {
    ed.grid = clamp(Math.round(+e.target.value) || 10, 2, 200);
    e.target.value = ed.grid;
    render();
  });
  // A number typed: the change made, and the box showing what it made.
  const field = (id, apply, read) => $(id).addEventListener('change', (e) => {
    const g = ed.items[ed.focus];
    const v = Math.round(+e.target.value);
    if (g && e.target.value !== '' && Number.isFinite(v)) change((items) => apply(items[ed.focus], v));
    const now = ed.items[ed.focus];
    e.target.value = now ? read(now) : '';
    render();
  });
  field('#ed-x', (g, v) => moveItem(g, v - g.x, 0), (g) => g.x);
  field('#ed-y', (g, v) => moveItem(g, 0, v - g.y), (g) => g.y);
  field('#ed-width', (g, v) => sizeItem(g, v), drawnWidth);
  for (const b of document.querySelectorAll('#ed-align button'))
    b.addEventListener('click', () => (b.dataset.align ? align(b.dataset.align) : space(b.dataset.space)));
  $('#ed-add').addEventListener('click', addGauge);
  $('#ed-new-make').addEventListener('click', makeWindow);
  box.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.target.matches('input[type=text], input[type=number]')) return;
    if (e.key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
    else if (e.key === 'y' || (e.key === 'Z' && e.shiftKey) || (e.key === 'z' && e.shiftKey)) { e.preventDefault(); redo(); }
  });
}

function listRow(list) {
  const row = document.createElement('li');
  row.innerHTML = '<button type="button" class="ed-pick"></button> <button type="button" class="ed-up">Up</button>' +
                  ' <button type="button" class="ed-down">Down</button> <button type="button" class="ed-remove">Remove</button>';
  const at = () => [...list.children].indexOf(row);
  row.querySelector('.ed-pick').addEventListener('click', (e) => {
    const it = ed.items[at()];
    if (e.shiftKey || e.ctrlKey) { if (ed.selected.has(it.uid)) ed.selected.delete(it.uid); else ed.selected.add(it.uid); }
    else ed.selected = new Set([it.uid]);
    ed.focus = at();
    render();
  });
  row.querySelector('.ed-up').addEventListener('click', () => reorder(at(), -1));
  row.querySelector('.ed-down').addEventListener('click', () => reorder(at(), 1));
  row.querySelector('.ed-remove').addEventListener('click', () => {
    const it = ed.items[at()];
    ed.selected = new Set([it.uid]);
    removeSelected();
  });
  return row;
}

function renderSide() {
  const v = ed.view;
  $('#ed-file').textContent = `${v.file}, window ${String(v.window).padStart(2, '0')}` +
                              (v.exists ? '' : ' (a new file: the first save makes it)');
  $('#ed-new').hidden = !v.newWindow;
  if (v.newWindow && !$('#ed-new-title').dataset.filled) {
    $('#ed-new-title').dataset.filled = '1';
    $('#ed-new-title').value = v.newWindow.title || '';
    $('#ed-new-bitmap').value = v.newWindow.bitmap || '';
    if (v.newWindow.sizeMm) $('#ed-new-size').value = v.newWindow.sizeMm;
  }
  $('#ed-undo').disabled = !ed.history.undo.length;
  $('#ed-redo').disabled = !ed.history.redo.length;
  // The bench says whether the file holds its layout; a change on its way is not there yet.
  const dirty = v.unsaved || !same(ed.items, ed.server);
  $('#ed-state').textContent = dirty ? 'Changes not saved yet.'
    : ed.savedOnce ? 'Saved: the file holds this layout.' : 'As the file holds it.';

  const g = ed.items[ed.focus];
  const selected = selectedItems();
  $('#ed-selected').disabled = !g;
  $('#ed-line').textContent = g ? g.text : 'Select a gauge on the panel or in the list.';
  for (const [id, value] of [['#ed-x', g?.x], ['#ed-y', g?.y], ['#ed-width', g ? drawnWidth(g) : '']])
    if (document.activeElement !== $(id)) $(id).value = value ?? '';
  $('#ed-width').placeholder = g && g.width == null ? 'its own' : '';
  for (const b of document.querySelectorAll('#ed-align button'))
    b.disabled = selected.length < (b.dataset.space ? 3 : 2);

  const list = $('#ed-list');
  const rows = list.children;
  ed.items.forEach((item, i) => {
    const row = rows[i] || list.appendChild(listRow(list));
    row.dataset.gauge = item.name;
    const pick = row.querySelector('.ed-pick');
    pick.textContent = item.name;
    pick.setAttribute('aria-pressed', String(ed.selected.has(item.uid)));
    row.querySelector('.ed-up').disabled = i === 0;
    row.querySelector('.ed-down').disabled = i === ed.items.length - 1;
    row.querySelector('.ed-up').setAttribute('aria-label', `Move ${item.name} up`);
    row.querySelector('.ed-down').setAttribute('aria-label', `Move ${item.name} down`);
    row.querySelector('.ed-remove').setAttribute('aria-label', `Remove ${item.name}`);
  });
  while (rows.length > ed.items.length) list.lastChild.remove();

  // The modules that can be added: none already on the panel.
  const select = $('#ed-module');
  const modules = v.modules.filter((m) => !ed.items.some((g) => g.name === m));
  if (select.dataset.modules !== modules.join('\n')) {
    select.dataset.modules = modules.join('\n');
    const chosen = select.value;
    select.textContent = '';
    for (const m of modules) select.add(new Option(m, m));
    if (!modules.length) select.add(new Option('(every module is on the panel)', ''));
    if (modules.includes(chosen)) select.value = chosen;
  }
  $('#ed-add').disabled = !modules.length;
  const size = v.size && !v.size.fromBitmap && !v.newWindow;
  $('#ed-size').hidden = !size;
  if (size) {
    for (const [id, value] of [['#ed-size-width', v.size.sizeMm], ['#ed-size-height', v.size.heightMm]])
      if (document.activeElement !== $(id)) $(id).value = value ?? '';
  }
  const checks = $('#ed-checks');
  checks.textContent = '';
  const where = (line) => (line ? `line ${line}: ` : '');
  for (const c of v.checks) checks.appendChild(Object.assign(document.createElement('li'), { textContent: where(c.line) + c.text }));
  for (const n of v.notes) checks.appendChild(Object.assign(document.createElement('li'), { textContent: where(n.line) + n.text }));
  if (!checks.children.length) checks.appendChild(Object.assign(document.createElement('li'), { textContent: 'None: the layout passes.' }));
  checks.querySelectorAll('li').forEach((li, i) => { li.dataset.kind = i < v.checks.length ? v.checks[i].kind : 'note'; });
}
onRender(renderSide);
