// The panel editor's work kept in sessionStorage, so that neither a reload
// of the page nor a bench restarted meanwhile loses it: the unsaved layout,
// its history, and whether the page was in edit mode.  Kept by the panel
// file; taken back only for the same window of the same file version.
import { bench } from './bench.js';
import { ed } from './editor_state.js';

const key = () => `gaugebench-editor:${bench.layout.panelFile}`;

export function keepEdits() {
  if (!ed.view) return;
  const kept = { window: ed.view.window, version: ed.view.version, on: ed.on, items: ed.items, history: ed.history,
                 saved: ed.saved, savedOnce: ed.savedOnce, uid: ed.uid };
  try { sessionStorage.setItem(key(), JSON.stringify(kept)); } catch { /* full: the work stays in the page only */ }
}

// What was kept for this bench's panel file, or null.
export function keptEdits() {
  try { return JSON.parse(sessionStorage.getItem(key()) || 'null'); } catch { return null; }
}

export const forgetEdits = () => sessionStorage.removeItem(key());
