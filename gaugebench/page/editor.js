// The panel editor: in edit mode the window's gauges are moved, sized,
// added, removed and reordered on the panel itself, and saved into the
// panel.cfg the bench was started with.  The bench holds the layout; the
// page keeps the history (undo and redo send an earlier list again) and
// shows each gauge's line as a save will write it.  This module turns edit
// mode on and off; the rest is in
//
//   editor_state.js     the editor's state, and drawing it again
//   editor_edits.js     the changes, the history's use, saving
//   editor_layer.js     the boxes over the panel: pointer and keyboard
//   editor_side.js      the side panel
//   editor_geometry.js  moving, sizing, snapping, aligning (plain functions)
//   editor_history.js   undo and redo (plain functions)
//   editor_merge.js     two pages' edits put together (a plain function)
//   editor_conflict.js  the offer when a change or a save is refused as changed
//   editor_keep.js      the work kept across a reload
import { bench, $ } from './bench.js';
import { get, beforeReload } from './transport.js';
import { afterRelayout } from './panel.js';
import { ed, render } from './editor_state.js';
import { takeView, settle, undo, redo, busy, sendKept, editsOntoFile } from './editor_edits.js';
import { pointerMove, pointerUp, previewGauges } from './editor_layer.js';
import { buildSide } from './editor_side.js';
import { clone, same } from './editor_geometry.js';
import { keepEdits, keptEdits, forgetEdits } from './editor_keep.js';

async function setEditing(on) {
  const toggle = $('#edit-layout');
  if (on) {
    await settle();
    const view = await get('/api/panel');
    if (!view) return;
    ed.on = true;
    if (!ed.view) { takeView(view); ed.saved = clone(ed.items); }
    else takeView(view);
  } else {
    await settle();
    ed.on = false;
    ed.layerFocused = false;
    $('#editor-layer')?.remove();
    previewGauges();
  }
  document.body.classList.toggle('editing', ed.on);
  toggle.setAttribute('aria-pressed', String(ed.on));
  $('#panel-editor').hidden = !ed.on;
  keepEdits();
  render();
}

// The work kept from before a reload (editor_keep.js): the unsaved layout
// sent to the bench again (a bench restarted has the file's; one whose file
// changed meanwhile gets the edits put onto it), its history, and edit mode
// if the page was in it, or if the page asks about the edits.
async function restore() {
  const kept = keptEdits();
  if (!kept) return;
  const view = await get('/api/panel');
  if (!view || view.window !== kept.window) { forgetEdits(); return; }
  Object.assign(ed, { items: kept.items, history: kept.history, saved: kept.saved, savedOnce: kept.savedOnce,
                      uid: kept.uid });
  const items = ed.items;
  if (view.version !== kept.version) {
    const asks = !(await editsOntoFile(view, kept.saved || items, items));
    if (kept.on || asks) await setEditing(true);
    return;
  }
  takeView(view);
  if (!same(items, ed.items)) {
    ed.items = items;
    sendKept();
  }
  if (kept.on) await setEditing(true);
}

// Another page changed the layout while this one has nothing of its own on
// the way: the editor shows the bench's.
async function followLayout() {
  if (!ed.view || busy() || bench.layout.layoutRevision === ed.revision || !same(ed.items, ed.server)) return;
  const view = await get('/api/panel');
  if (view && !busy() && same(ed.items, ed.server)) { takeView(view); render(); }
}

// Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) on the layer over the panel.
function layerKeys() {
  document.addEventListener('keydown', (e) => {
    if (!ed.on || !(e.ctrlKey || e.metaKey) || !e.target.closest?.('#editor-layer')) return;
    if (e.key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
    else if (e.key === 'y' || e.key.toLowerCase() === 'z') { e.preventDefault(); redo(); }
  });
}

// Once the page is up: the Edit layout button, for a bench with a panel file.
export function startEditor() {
  const toggle = $('#edit-layout');
  if (!toggle || !bench.layout || $('#panel-editor')) return;
  buildSide();
  layerKeys();
  if (!bench.layout.panelFile) {
    toggle.disabled = true;
    toggle.title = 'Start the bench with --panel FILE to edit a window of it';
    return;
  }
  toggle.hidden = false;
  toggle.disabled = false;
  toggle.addEventListener('click', () => setEditing(!ed.on));
  window.addEventListener('pointermove', pointerMove);
  window.addEventListener('pointerup', pointerUp);
  window.addEventListener('pointercancel', pointerUp);
  window.addEventListener('resize', render);
  beforeReload(keepEdits);
  afterRelayout(followLayout);
  const editing = sessionStorage.getItem('gaugebench-editing');
  sessionStorage.removeItem('gaugebench-editing');
  restore().then(() => { if (editing && !ed.on) setEditing(true); });
}
