// The panel editor's state, shared by its modules: the bench's view of the
// window, the page's list of its gauges (what it shows and sends), the
// selection, the history and the snap settings; and drawing it again.
import { $ } from './bench.js';
import { newHistory } from './editor_history.js';

export const ed = {
  on: false,          // in edit mode
  view: null,         // GET /api/panel, or the bench's answer to the last list
  items: [],          // the gauges as the page shows them
  server: [],         // the gauges as the bench last drew them
  selected: new Set(),   // uids
  focus: -1,          // the gauge the side panel shows (an index)
  history: newHistory(),
  saved: null, savedOnce: false,   // the list as saved last
  uid: 0,             // the last uid given
  grid: 10, snapGrid: true, snapGauges: true,
  guides: [],         // the lines a move snaps to, while it is made
  drag: null, nudge: null,   // a pointer move or a burst of arrow keys being made
  layerFocused: false,       // the keyboard is on the layer over the panel
};

// Each part of the editor's page registers how it draws itself.
const renderers = [];
export const onRender = (fn) => renderers.push(fn);
export function render() {
  if (!ed.on || !ed.view) return;
  for (const fn of renderers) fn();
}

export function tell(text, kind) {
  const m = $('#ed-message');
  m.textContent = text || '';
  m.dataset.kind = kind || '';
}

export const selectedItems = () => ed.items.filter((g) => ed.selected.has(g.uid));

export function keepSelection() {
  const uids = new Set(ed.items.map((g) => g.uid));
  for (const u of [...ed.selected]) if (!uids.has(u)) ed.selected.delete(u);
}

// Screen pixels per panel pixel, and the snap settings in panel pixels.
export const screenScale = () => $('#panel').getBoundingClientRect().width / ed.view.width || 1;
export const snapSettings = () => ({ width: ed.view.width, height: ed.view.height, reach: 6 / screenScale(),
                                     grid: ed.grid, snapGrid: ed.snapGrid, snapGauges: ed.snapGauges });

// The editor's items from the bench's view (uids kept when given).
export function fromView(view, uids) {
  return view.gauges.map((g, i) => ({
    uid: uids ? uids[i] : ++ed.uid, source: g.source, name: g.name, x: g.x, y: g.y, width: g.width,
    text: g.text, line: g.line, picture: (g.picture || [g.x, g.y, 120, 120]).slice(), scale: g.scale || 1,
    ownWidth: g.ownWidth || 0, missing: !!g.missing,
  }));
}
