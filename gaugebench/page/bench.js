// What the page holds of the bench, shared by its modules: the layout and
// the state as the bench last sent them, the charts, and the small helpers
// every module uses.  Modules import it; nothing is put on the window (the
// browser test reads it with import('/assets/bench.js') too).
export const bench = {
  layout: null,     // GET /api/layout
  state: null,      // the last GET /api/state shown
  details: [],      // GET /api/gauge/N, by gauge
  canvases: [],     // the gauges' labelled places on the panel, as laid out
  panelCanvas: null, // the one canvas the gauges are drawn on
  needles: null,    // the needle values the last notice brought
  frame: 0,         // the last frame count a notice brought
  logNext: 0,       // the first key event not shown yet
  chart: null,      // the climb's chart
  strip: null,      // the strip chart
  mouseSent: () => Promise.resolve(),   // settles once every mouse action is answered
  counts: null,     // the frame worker's counts (pictures drawn, bytes received)
  pixels: null,     // a gauge's canvas as RGBA bytes
};

export const $ = (selector) => document.querySelector(selector);
export const round = (v, digits) => +(+v).toFixed(digits);

// Sets an element's text only when it changes: a state comes several times
// a second, and each change costs the page a layout.
export function setText(element, text) { if (element.textContent !== text) element.textContent = text; }

// What the bench knows of a gauge on the panel (its title, size and needle),
// as the layout says; null for a module it knows nothing of.
export const describe = (name) => bench.layout.gauges.find((g) => g.name === name)?.bench || null;
// A gauge's title, or its module's name; its needle's reading, or null.
export const titleOf = (name) => describe(name)?.title || name;
export const needleOf = (name) => describe(name)?.needle || null;

// Puts an element on the panel, under the panel editor's layer when it is
// there: the layer is never moved, which would take the focus off it.
export function addToPanel(el) {
  const panel = $('#panel');
  panel.insertBefore(el, panel.querySelector('#editor-layer'));
}
