// The panel: its background, the one canvas the gauges' pictures are drawn
// on, a labelled place for each gauge where the layout puts it, and each
// gauge's note (stopped, or its module missing).  The panel
// editor lays the window out afresh through relayout().
import { bench, $, setText, titleOf, addToPanel } from './bench.js';
import { get } from './transport.js';
import { connect } from './pictures.js';
import { showLayoutNotices } from './notices.js';
import { buildPointer, buildAreas } from './panel_input.js';
import { applyZoom } from './zoom.js';
import { buildControls } from './controls.js';
import { stripOptions } from './strip.js';

export function buildPanel() {
  const L = bench.layout;
  const panel = $('#panel');
  const background = document.createElement('img');
  background.src = '/background.png';
  Object.assign(background.style, { left: '0px', top: '0px', width: `${L.width}px`, height: `${L.height}px` });
  background.alt = '';
  panel.appendChild(background);
  placeGauges();
  buildPointer();
}

function placeGauges() {
  const L = bench.layout;
  // One canvas over the whole panel, not one a gauge: the browser then
  // composites one picture a frame.
  const canvas = bench.panelCanvas = document.createElement('canvas');
  canvas.className = 'pictures';
  canvas.setAttribute('aria-hidden', 'true');
  Object.assign(canvas, { width: L.width, height: L.height });
  Object.assign(canvas.style, { left: '0px', top: '0px', width: `${L.width}px`, height: `${L.height}px`,
                                visibility: 'hidden' });
  addToPanel(canvas);
  bench.canvases = L.gauges.map((g) => {
    const place = document.createElement('div');
    place.className = 'gauge';
    place.dataset.gauge = g.name;
    Object.assign(place.style, { left: `${g.x}px`, top: `${g.y}px`, width: `${g.width}px`, height: `${g.height}px` });
    place.setAttribute('role', 'img');
    place.setAttribute('aria-label', titleOf(g.name));
    addToPanel(place);
    return place;
  });
  L.gauges.forEach((g) => {
    // It grows to show its whole text, and Tab reaches it while shown.
    const note = document.createElement('div');
    note.className = 'gauge-error' + (g.missing ? ' missing' : '');
    note.dataset.gauge = g.name;
    note.setAttribute('role', 'note');
    Object.assign(note.style, { left: `${g.x}px`, top: `${g.y}px`, width: `${g.width}px`, minHeight: `${g.height}px`,
                                display: 'none' });
    addToPanel(note);
  });
}

// The window's gauges changed (this page's panel editor, or another page's):
// they are laid out afresh, with their controls, and a new socket brings
// every picture whole.  A layout of the revision shown is passed over.
let relayingOut = null, again = false;
const afterRelayouts = [];
export const afterRelayout = (fn) => afterRelayouts.push(fn);
export async function relayout() {
  if (relayingOut) { again = true; return relayingOut; }
  relayingOut = (async () => {
    do {
      again = false;
      const layout = await get('/api/layout');
      if (!layout) break;
      if (layout.layoutRevision !== undefined && layout.layoutRevision === bench.layout.layoutRevision) continue;
      const was = bench.layout;
      bench.layout = layout;
      for (const el of $('#panel').querySelectorAll('canvas.pictures, .gauge, .gauge-error, .area')) el.remove();
      if (layout.width !== was.width || layout.height !== was.height || layout.backgroundVersion !== was.backgroundVersion) {
        $('#panel img').src = `/background.png?v=${encodeURIComponent(layout.backgroundVersion ?? '')}`;
        Object.assign($('#panel img').style, { width: `${layout.width}px`, height: `${layout.height}px` });
        applyZoom();
      }
      placeGauges();
      $('#layout-notices').textContent = '';
      showLayoutNotices();
      if (JSON.stringify([layout.groups, layout.failures]) !== JSON.stringify([was.groups, was.failures])) {
        buildControls();
        stripOptions();
      }
      connect();
      bench.details = [];
      await buildAreas();
      for (const fn of afterRelayouts) fn();
    } while (again);
  })();
  try { await relayingOut; } finally { relayingOut = null; }
}

// Each gauge's note from the state: what stopped it, or that its module is
// missing.  A state of a layout yet to be laid out here is not of these gauges.
export function showGaugeNotes(s) {
  if (s.layoutRevision !== bench.layout.layoutRevision) return;
  const notes = document.querySelectorAll('#panel .gauge-error');
  s.gauges.forEach((g, i) => {
    const note = notes[i];
    const L = bench.layout.gauges[i];
    if (!L || !note) return;   // laid out afresh meanwhile
    const text = L.missing ? `${L.name}: missing. ${g.error}` : g.error ? `${L.name} stopped: ${g.error}` : '';
    setText(note, text);
    const display = text ? 'block' : 'none';
    if (note.style.display !== display) {
      note.style.display = display;
      if (text) note.tabIndex = 0;
      else note.removeAttribute('tabindex');
    }
  });
}
