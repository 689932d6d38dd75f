// The panel editor's history, as plain functions (no page): the layouts
// before each change, to undo back to, and those undone, to redo.  A
// history is { undo: [layout...], redo: [layout...] }, newest last; a
// layout is a list of gauges (editor_geometry.js).
export const historyLimit = 500;

export const newHistory = () => ({ undo: [], redo: [] });

// A change was made: the layout before it is kept to go back to, and what
// was undone before it can no longer be redone.
export function record(history, before) {
  history.undo.push(before);
  if (history.undo.length > historyLimit) history.undo.shift();
  history.redo = [];
}

// Undo (back) or redo: the layout to show now, with the one shown (`now`)
// kept on the other side; null when there is nothing to go to.
export function travel(history, back, now) {
  const from = back ? history.undo : history.redo, to = back ? history.redo : history.undo;
  if (!from.length) return null;
  to.push(now);
  return from.pop();
}

// A save read the file again and numbered its gauges afresh, in the order
// of `items`: each layout of the history names the new numbers; a gauge
// the file does not hold now is a new one (-1).
export function renumber(history, items) {
  const at = new Map(items.map((g, i) => [g.uid, i]));
  for (const list of [...history.undo, ...history.redo])
    for (const g of list) g.source = at.has(g.uid) ? at.get(g.uid) : -1;
}
