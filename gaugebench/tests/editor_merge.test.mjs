// Two pages' edits of one layout put together (page/editor_merge.js), under
// Node's own test runner: each side's own changes kept, the same change
// once, a conflict said and settled by the user's choice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mergeLayouts } from '../page/editor_merge.js';

const g = (name, x, y = 0, width = null) => ({ uid: `${name}@${x}`, source: 0, name, x, y, width, text: `gauge=${name},${x},${y}` });
const names = (items) => items.map((i) => `${i.name}@${i.x}`);

test('each side\'s own changes are kept, in the other page\'s order, mine added last', () => {
  const base = [g('A', 0), g('B', 100), g('C', 200)];
  const mine = [g('A', 10), g('B', 100), g('C', 200), g('D', 300)];        // A moved, D added
  const theirs = [g('C', 200), g('A', 0), g('B', 150), g('E', 400)];      // reordered, B moved, E added
  const { items, conflicts } = mergeLayouts(base, mine, theirs);
  assert.deepEqual(conflicts, []);
  assert.deepEqual(names(items), ['C@200', 'A@10', 'B@150', 'E@400', 'D@300']);
});

test('a gauge removed on one side and left alone on the other is removed; the same change is no conflict', () => {
  const base = [g('A', 0), g('B', 100), g('C', 200)];
  const mine = [g('B', 120), g('C', 200)];              // A removed, B moved
  const theirs = [g('A', 0), g('B', 120)];              // C removed, B moved alike
  const { items, conflicts } = mergeLayouts(base, mine, theirs);
  assert.deepEqual([names(items), conflicts], [['B@120'], []]);
});

test('a gauge both changed differently is a conflict, settled by the choice', () => {
  const base = [g('A', 0), g('B', 100)];
  const mine = [g('A', 10), g('B', 100)];
  const theirs = [g('A', 20)];                          // A moved elsewhere, B removed
  const mineB = [g('A', 0), g('B', 130)];               // B moved where theirs removed it
  assert.deepEqual(mergeLayouts(base, mine, theirs).conflicts,
                   [{ key: 'A', read: 'gauge=A,0,0', mine: 'gauge=A,10,0', theirs: 'gauge=A,20,0' }]);
  assert.deepEqual(names(mergeLayouts(base, mine, theirs).items), ['A@20']);
  assert.deepEqual(names(mergeLayouts(base, mine, theirs, { A: 'mine' }).items), ['A@10']);
  const removed = mergeLayouts(base, mineB, theirs, { B: 'mine' });
  assert.deepEqual([removed.conflicts.map((c) => [c.key, c.theirs]), names(removed.items)], [[['B', null]], ['A@20', 'B@130']]);
});

test('the order as mine has it where only mine changed it, else as theirs', () => {
  const base = [g('A', 0), g('B', 100), g('C', 200)];
  const mine = [g('B', 100), g('A', 0), g('C', 200)];
  assert.deepEqual(names(mergeLayouts(base, mine, [g('A', 0), g('B', 100), g('C', 250), g('D', 9)]).items),
                   ['B@100', 'A@0', 'C@250', 'D@9']);
  assert.deepEqual(names(mergeLayouts(base, mine, [g('C', 200), g('A', 0), g('B', 100)]).items),
                   ['C@200', 'A@0', 'B@100']);
});
