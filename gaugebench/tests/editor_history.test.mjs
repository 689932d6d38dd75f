// The panel editor's history (page/editor_history.js) under Node's own
// test runner, no browser: undo, redo, a new change after an undo, the
// limit, and the renumbering after a save.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newHistory, record, travel, renumber, historyLimit } from '../page/editor_history.js';

test('undo and redo walk the history; a new change ends what could be redone', () => {
  const h = newHistory();
  assert.equal(travel(h, true, 'A'), null);   // nothing to undo
  record(h, 'A');                             // A changed to B
  record(h, 'B');                             // B changed to C
  assert.equal(travel(h, true, 'C'), 'B');
  assert.equal(travel(h, true, 'B'), 'A');
  assert.equal(travel(h, false, 'A'), 'B');
  assert.deepEqual(h, { undo: ['A'], redo: ['C'] });
  record(h, 'B');                             // B changed to D: C is gone
  assert.deepEqual(h, { undo: ['A', 'B'], redo: [] });
  assert.equal(travel(h, false, 'D'), null);
  assert.equal(travel(h, true, 'D'), 'B');
});

test('the history keeps the newest changes up to its limit', () => {
  const h = newHistory();
  for (let i = 0; i <= historyLimit; ++i) record(h, i);
  assert.equal(h.undo.length, historyLimit);
  assert.deepEqual([h.undo[0], h.undo.at(-1)], [1, historyLimit]);
});

test('after a save each layout of the history names the file\'s new gauge numbers', () => {
  const g = (uid, source) => ({ uid, source });
  const h = { undo: [[g(1, 0), g(2, 1), g(3, 2)]], redo: [[g(2, 1), g(4, -1)]] };
  renumber(h, [g(2, 1), g(1, 0), g(5, -1)]);   // saved: 2 first, then 1; 3 removed; 5 new
  assert.deepEqual(h.undo[0].map((x) => x.source), [1, 0, -1]);
  assert.deepEqual(h.redo[0].map((x) => x.source), [0, -1]);
});
