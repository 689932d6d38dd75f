// The panel editor's changes: each goes into the history and out to the
// bench, one list at a time (put onto another page's change when the bench
// refuses it as changed); undo and redo, arrow-key bursts, adding,
// removing, reordering, aligning; saving and reading the file again; the
// size of a window without a bitmap.
import { $ } from './bench.js';
import { get, post } from './transport.js';
import { relayout as layOutPanel } from './panel.js';
import { ed, render, tell, selectedItems, keepSelection, fromView, screenScale } from './editor_state.js';
import { clone, listOf, same, tooLarge, moveItem, alignItems, spaceEvenly, changedGauges, freeSpot } from './editor_geometry.js';
import { mergeLayouts } from './editor_merge.js';
import { showConflict, hideConflict } from './editor_conflict.js';
import { keepEdits } from './editor_keep.js';
import { record, travel, renumber, newHistory } from './editor_history.js';

// The uids of a view's gauges: each gauge's on the page, known by its
// module (a panel holds each module once); a new one for the rest.
const uidsOf = (view, items) => {
  const uid = new Map(items.map((g) => [g.name, g.uid]));
  return view.gauges.map((g) => uid.get(g.name) ?? ++ed.uid);
};

// Each gauge's line in the file as the bench read it (its "source"), by
// the gauge's name: a save or a reload reads the file again and numbers its
// lines afresh.  A list goes out numbered from the bench's latest word, so
// that a change made against the old numbers (while a save was on its way,
// or from the history) still names each gauge's own line; a gauge the file
// does not hold is a new line.  A name the file gives twice is numbered in
// its order.
// Views may come in out of turn (a change's answer after a save's): the
// numbers are taken from the newest layout revision only.
let sources = new Map(), learnt = -1;
function learn(view) {
  if (!(view.layoutRevision >= learnt)) return;
  learnt = view.layoutRevision;
  sources = new Map();
  (view.read || []).forEach((name, i) => sources.set(name, [...(sources.get(name) || []), i]));
}
function numbered(list) {
  const seen = new Map();
  return list.map((g) => {
    const k = seen.get(g.name) || 0;
    seen.set(g.name, k + 1);
    return { ...g, source: sources.get(g.name)?.[k] ?? -1 };
  });
}

// The bench's view as the one the page goes on from, the page's own list
// left as the user has it (a change waits, or a gauge is being dragged or
// nudged): the next list sent names its revision.
function adopt(view) {
  learn(view);
  ed.view = view;
  if (view.layoutRevision !== undefined) ed.revision = view.layoutRevision;
  ed.server = fromView(view, uidsOf(view, ed.items));
}

// The bench's answer to a list: what it wrote and drew for each gauge.
export function takeView(view) {
  adopt(view);
  ed.items = clone(ed.server);
}

// Changes go out one after another; a change made while one is on its way
// waits, and only the newest waiting list is sent.
let sending = null, waiting = null;
export const busy = () => !!(sending || ed.drag || ed.nudge);
// The list kept from before a reload, sent to the bench again.
export const sendKept = () => send(ed.items);
function send(items) {
  waiting = listOf(items);
  keepEdits();
  if (!sending) sending = pump();
  return sending;
}
async function pump() {
  while (waiting) {
    const list = numbered(waiting);
    waiting = null;
    const { ok, answer } = await post('/api/panel/layout', { gauges: list, revision: ed.revision });
    if (ok && answer.changed) {
      await layoutChanged(answer);
    } else if (ok) {
      // While a newer list waits, or a gauge is being dragged or nudged, the
      // page's list stays the user's; the next change sends it.  The
      // revision is the answer's in any case: the next list names it.
      if (waiting || ed.drag || ed.nudge) {
        adopt(answer);
      } else {
        takeView(answer);
      }
      if (!waiting) await relayout();
    } else {
      tell(answer.error || 'The bench refused the change.', 'bad');
      // The bench stays as it was: so does the page.
      const view = await get('/api/panel');
      if (view) takeView(view);
    }
  }
  sending = null;
  render();
}

export async function relayout() {
  await layOutPanel();
  for (const el of document.querySelectorAll('#panel .gauge, #panel .gauge-error')) el.style.transform = '';
}

// Another page changed the layout since this page's last answer: this
// page's edits are put onto it, gauge by gauge (editor_merge.js); where both
// changed one gauge, the user chooses.  Resolves to whether it merged
// without asking; `then` runs once the merged list is sent.  `words` name
// the other side in the offer.
const otherPage = { text: 'Another page changed the layout since this page read it: the gauges below changed on both.',
                    other: "the other page's", take: "Take the other page's layout" };
async function layoutChanged(answer, then = () => {}, words = otherPage) {
  const base = ed.server, mine = ed.items;
  adopt(answer.panel);
  const theirs = clone(ed.server);
  const put = ({ items }) => {
    ed.items = items;
    keepSelection();
    render();
    send(ed.items).then(then);
  };
  const merged = mergeLayouts(base, mine, theirs);
  if (!merged.conflicts.length) { put(merged); return true; }
  ed.items = clone(theirs);
  render();
  showConflict({
    ...words,
    conflicts: merged.conflicts.map((c) => ({ key: c.key, read: c.read, mine: c.mine, other: c.theirs })),
    // Each choice is "mine" or "other"; the merge takes anything but "mine" as theirs.
    merge: (choices) => put(mergeLayouts(base, mine, theirs, choices)),
    takeIt: () => { keepEdits(); render(); },
  });
  return false;
}

// The page's unsaved layout kept from before a bench restart (`mine`, made
// over `base`, the file as it was read then), when the file changed while
// the bench was away: put onto the file as the new bench read it (`view`),
// as onto another page's change.  Resolves to whether it merged without
// asking.
export function editsOntoFile(view, base, mine) {
  takeView(view);
  ed.saved = clone(ed.items);
  ed.items = mine;
  ed.server = clone(base);
  return layoutChanged({ panel: view, layoutRevision: view.layoutRevision }, () => {}, {
    text: 'The file changed on disk while the bench was away: your unsaved edits can go onto it as it is now; ' +
          'the gauges below changed on both.',
    other: 'on disk', take: 'Take the file as it is on disk' });
}

// Every change goes through here: the list before it is kept for undo.
export function change(mutate, before) {
  const old = before || clone(ed.items);
  mutate(ed.items);
  if (same(old, ed.items)) { render(); return; }
  const refused = tooLarge(ed.items);
  if (refused) {
    ed.items = old;
    tell(`Not changed: ${refused}.`, 'bad');
    render();
    return;
  }
  tell('');
  record(ed.history, old);
  render();
  send(ed.items);
}

// Undo and redo: the layout taken from one history, the one shown kept
// on the other.
function go(back) {
  const items = travel(ed.history, back, clone(ed.items));
  if (!items) return;
  // What the step changed is selected, and the focus goes to it.
  const changed = changedGauges(ed.items, items);
  ed.items = items;
  if (changed.size) ed.selected = changed;
  else keepSelection();
  focusSelected();
  render();
  send(ed.items);
}
export const undo = () => go(true);
export const redo = () => go(false);

// Arrow keys come in bursts: one burst is one step of the history.
export function nudgeBy(dx, dy) {
  const moving = selectedItems();
  if (!moving.length) return;
  if (!ed.nudge) ed.nudge = { before: clone(ed.items), timer: 0 };
  for (const g of moving) moveItem(g, dx, dy);
  render();
  clearTimeout(ed.nudge.timer);
  ed.nudge.timer = setTimeout(endNudge, 350);
}
export function endNudge() {
  if (!ed.nudge) return;
  const { before, timer } = ed.nudge;
  clearTimeout(timer);
  ed.nudge = null;
  change(() => {}, before);
}

// ---- the list: add, remove, reorder, align -------------------------------------------------

export function addGauge() {
  const name = $('#ed-module').value;
  if (!name) return;
  if (ed.items.some((g) => g.name === name)) {
    tell(`${name} stands on the panel already: a module holds one gauge's state.`, 'bad');
    return;
  }
  if (ed.items.length >= 100) { tell('A window holds at most 100 gauges.', 'bad'); return; }
  tell('');
  const { x, y } = freeSpot(ed.items, inView(), 120, 120);
  const g = { uid: ++ed.uid, source: -1, name, x, y, width: null, text: `gauge=${name},${x},${y}`,
              picture: [x, y, 120, 120], scale: 1, ownWidth: 0, missing: false };
  change((items) => items.push(g));
  ed.selected = new Set([g.uid]);
  ed.focus = ed.items.length - 1;
  render();
  placeAdded(g.uid);
}

// A gauge's size is known once the bench has drawn it: a new gauge that
// then reaches over another goes to the free place nearest, in the same
// step of the history as its adding.
async function placeAdded(uid) {
  while (sending) await sending;
  const g = ed.items.find((it) => it.uid === uid);
  if (!g || busy()) return;
  const [px, py, w, h] = g.picture;
  const spot = freeSpot(ed.items.filter((it) => it !== g), inView(), w, h);
  const over = ed.items.some((it) => it !== g && px < it.picture[0] + it.picture[2] && it.picture[0] < px + w &&
                                     py < it.picture[1] + it.picture[3] && it.picture[1] < py + h);
  if (!over || (spot.x === px && spot.y === py)) return;
  moveItem(g, spot.x - px, spot.y - py);
  render();
  send(ed.items);
}

// The part of the window the page shows now, in the window's pixels.
function inView() {
  const r = $('#panel').getBoundingClientRect(), k = screenScale();
  const x = Math.max(0, -r.left / k), y = Math.max(0, -r.top / k);
  const right = Math.min(ed.view.width, (document.documentElement.clientWidth - r.left) / k);
  const bottom = Math.min(ed.view.height, (document.documentElement.clientHeight - r.top) / k);
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y }
    : { x: 0, y: 0, width: ed.view.width, height: ed.view.height };
}

// The selected gauges removed: the one after them (or the last) is selected
// and takes the focus, so that the keyboard goes on from there.
export function removeSelected() {
  if (!ed.selected.size) return;
  const first = ed.items.findIndex((g) => ed.selected.has(g.uid));
  change((items) => { for (let i = items.length - 1; i >= 0; --i) if (ed.selected.has(items[i].uid)) items.splice(i, 1); });
  const next = ed.items[Math.min(first, ed.items.length - 1)];
  ed.selected = new Set(next ? [next.uid] : []);
  ed.focus = next ? ed.items.indexOf(next) : -1;
  render();
}

// The focus on the first selected gauge, if any is.
function focusSelected() {
  const i = ed.items.findIndex((g) => ed.selected.has(g.uid));
  if (i >= 0) ed.focus = i;
  else if (ed.focus >= ed.items.length) ed.focus = ed.items.length - 1;
}

export function reorder(index, by) {
  const to = index + by;
  if (to < 0 || to >= ed.items.length) return;
  change((items) => { const [g] = items.splice(index, 1); items.splice(to, 0, g); });
  ed.focus = to;
  render();
  $('#ed-list').children[to]?.querySelector(by < 0 ? '.ed-up' : '.ed-down')?.focus();
}

export function align(how) {
  if (selectedItems().length < 2) return;
  change((items) => alignItems(items, ed.selected, how));
}

export function space(axis) {
  if (selectedItems().length < 3) return;
  change((items) => spaceEvenly(items, ed.selected, axis));
}

// ---- saving and reading again ---------------------------------------------------------------

export async function settle() {
  endNudge();
  while (sending) await sending;
}

// Saved into the file; refused, the page offers to put its edits onto the
// file as it is now (`merge`, a choice for each gauge both changed), or
// onto another page's layout.
export async function save(merge) {
  await settle();
  hideConflict();
  const v = ed.view;
  const body = { version: v.version, revision: ed.revision };
  if (merge) body.merge = merge;
  const { ok, answer } = await post('/api/panel/save', body);
  if (!ok) return;
  if (!answer.ok && answer.reason === 'layout') {
    await layoutChanged(answer, () => save(merge));
    return;
  }
  if (!answer.ok) {
    tell('');
    showConflict({
      text: `Not saved: ${answer.error || 'the file changed on disk since the bench read it.'} ` +
            (answer.conflicts?.length ? 'The gauges below changed in both.' : 'Your gauge edits can go onto it as it is now.'),
      conflicts: (answer.conflicts || []).map((c) => ({ key: c.key, read: c.read, mine: c.mine, other: c.disk })),
      other: 'on disk', take: 'Reload the file from disk',
      merge: (choices) => save(Object.fromEntries(Object.entries(choices).map(([k, c]) => [k, c === 'mine' ? 'mine' : 'disk']))),
      takeIt: reloadFile,
    });
    return;
  }
  // The file read again numbers its gauges afresh: the history follows.  A
  // change made meanwhile stays the user's, and goes out next.
  const view = await get('/api/panel');
  if (view && busy()) adopt(view);
  else if (view) takeView(view);
  renumber(ed.history, ed.server);
  ed.saved = clone(ed.server);
  ed.savedOnce = true;
  keepEdits();
  tell(v.exists ? `Saved; the file before is kept as ${answer.backup}.` : 'Saved as a new file.');
  await relayout();
  render();
}

export async function reloadFile() {
  await settle();
  const { ok, answer } = await post('/api/panel/reload', {});
  if (!ok) return;
  hideConflict();
  ed.items = [];
  takeView(answer);
  ed.saved = clone(ed.items);
  ed.history = newHistory();
  ed.selected.clear();
  ed.focus = -1;
  keepEdits();
  tell('Read the file again; the history starts afresh.');
  await relayout();
  render();
}

export async function makeWindow() {
  const title = $('#ed-new-title').value.trim();
  const bitmap = $('#ed-new-bitmap').value.trim(), size = +$('#ed-new-size').value;
  if (!bitmap) { tell('Give the background bitmap, a .bmp file beside the panel.cfg.', 'bad'); return; }
  await settle();
  const { ok } = await post('/api/panel/window', { title, bitmap, sizeMm: size });
  if (!ok) return;
  // The window takes its bitmap's size: the page is drawn again for it.
  sessionStorage.setItem('gaugebench-editing', '1');
  keepEdits();
  location.reload();
}

// The size of a window without a bitmap, in millimetres (a height of 0: as
// far down as the gauges reach).
export async function setSize() {
  const sizeMm = +$('#ed-size-width').value, heightMm = +$('#ed-size-height').value;
  if (!(sizeMm >= 1) || !(heightMm >= 0)) { tell('Give the width in millimetres, and the height (0: as far down as the gauges reach).', 'bad'); return; }
  await settle();
  const { ok, answer } = await post('/api/panel/window', { sizeMm, heightMm });
  if (!ok) return;
  takeView(answer);
  tell('');
  await relayout();
  render();
}
