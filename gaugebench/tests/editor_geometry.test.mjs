// The panel editor's geometry (page/editor_geometry.js) under Node's own
// test runner, no browser: snapping, aligning, spacing, sizing and the
// line a save writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { snapMove, snapRight, alignItems, spaceEvenly, sizeItem, lineText, tooLarge, same, clone, changedGauges, freeSpot }
  from '../page/editor_geometry.js';

let uid = 0;
// A gauge drawn at (x, y), w x h, at its own size.
const gauge = (x, y, w = 50, h = 50, more = {}) =>
  ({ uid: ++uid, source: -1, name: `g${uid}`, x, y, width: null, text: `gauge${uid}=g${uid},${x},${y}`,
     picture: [x, y, w, h], scale: 1, ownWidth: 0, missing: false, ...more });
const window1000 = { width: 1000, height: 1000, reach: 6, grid: 10, snapGrid: true, snapGauges: false };

test('the grid snap puts the landing point on the grid, not the move', () => {
  // [lead at, move, grid, lands at]
  for (const [at, move, grid, lands] of [[3, 14, 10, 20], [3, -14, 10, -10], [7, 0.4, 10, 10], [12, 30, 25, 50]]) {
    const lead = gauge(at, at);
    const s = snapMove([lead], [lead], lead, move, move, { ...window1000, grid });
    assert.deepEqual([lead.x + s.dx, lead.y + s.dy, s.guides], [lands, lands, []], `${at} + ${move} on ${grid}`);
  }
  // Off: the move as made, in whole pixels.
  const lead = gauge(3, 3);
  assert.deepEqual(snapMove([lead], [lead], lead, 14.4, 14.6, { ...window1000, snapGrid: false }),
                   { dx: 14, dy: 15, guides: [] });
});

test('a move snaps to the nearest line in reach, before the grid', () => {
  const moving = gauge(300, 300), right95 = gauge(45, 700), left103 = gauge(103, 700);
  const items = [moving, right95, left103];
  const snap = { ...window1000, snapGauges: true };
  // Its left edge at 100: the line at 95 is 5 away, the one at 103 is 3.
  const s = snapMove(items, [moving], moving, -200, 0, snap);
  assert.deepEqual([moving.x + s.dx, s.guides], [303 - 200, [{ x: 103 }]]);
  // Nothing in reach: the grid.
  const far = snapMove(items, [moving], moving, -180, 0, snap);
  assert.deepEqual([moving.x + far.dx, far.guides], [120, []]);
  // A gauge being sized: its right edge likewise.
  assert.deepEqual(snapRight(items, moving, 151, snap), { right: 153, guides: [{ x: 153 }] });
  assert.deepEqual(snapRight(items, moving, 357, { ...snap, snapGauges: false }), { right: 360, guides: [] });
});

test('align lines the chosen gauges up by the outermost edge, or the middle of them all', () => {
  // Pictures 20..70 x 100..150, 40..100 x 30..110, and one not chosen.
  const cases = [
    ['left', [20, 20], 'x'], ['right', [50, 40], 'x'], ['center', [35, 30], 'x'],
    ['top', [30, 30], 'y'], ['bottom', [100, 70], 'y'],   // the lowest bottom on the panel: 150
    ['middle', [65, 50], 'y'],
  ];
  for (const [how, expected, axis] of cases) {
    const a = gauge(20, 100, 50, 50), b = gauge(40, 30, 60, 80), other = gauge(500, 500);
    alignItems([a, b, other], new Set([a.uid, b.uid]), how);
    assert.deepEqual([a[axis], b[axis]], expected, how);
    assert.deepEqual([other.x, other.y], [500, 500], `${how}: a gauge not chosen stays`);
    assert.equal(a.text, `gauge${a.uid}=g${a.uid},${a.x},${a.y}`, `${how}: the line follows`);
  }
});

test('space evenly keeps the first and last and makes the n - 1 gaps equal', () => {
  const a = gauge(0, 0, 10), b = gauge(15, 0, 10), c = gauge(100, 0, 10), d = gauge(50, 40, 20, 20);
  spaceEvenly([c, a, b], new Set([a.uid, b.uid, c.uid]), 'x');
  assert.deepEqual([a.x, b.x, c.x], [0, 50, 100]);
  // Down, four of them, of different heights: gaps of (110 - 80) / 3.
  const p = gauge(0, 0, 10, 10), q = gauge(0, 12, 10, 30), r = gauge(0, 90, 10, 20);
  spaceEvenly([p, q, r, d], new Set([p.uid, q.uid, r.uid, d.uid]), 'y');
  assert.deepEqual([p.y, q.y, d.y, r.y], [0, 20, 60, 90]);
});

test('sizing scales the picture of a gauge whose own width is known, and writes the width', () => {
  const g = gauge(10, 20, 100, 80, { ownWidth: 100, picture: [12, 24, 100, 80] });
  sizeItem(g, 150);
  assert.deepEqual([g.width, g.picture, g.scale], [150, [13, 26, 150, 120], 1.5]);
  const unknown = gauge(0, 0, 120, 120);
  sizeItem(unknown, 9999);
  assert.deepEqual([unknown.width, unknown.picture], [8192, [0, 0, 120, 120]]);
});

test('the line a save writes keeps its spacing, comment and width field as written', () => {
  const line = (text, x, y, width) => lineText({ name: 'N', text, x, y, width });
  assert.equal(line('gauge00=Pelk.Ostrel_MPH, 20, 30 // airspeed', 40, 50, null), 'gauge00=Pelk.Ostrel_MPH, 40, 50 // airspeed');
  assert.equal(line('\tgauge01 = Pelk.Ostrel_EGT,300,10,,later', -5, 7, null), '\tgauge01 = Pelk.Ostrel_EGT,-5,7,,later');
  assert.equal(line('gauge02=Pelk.Ostrel_ADF_Knob2,300,40,90', 1, 2, 120), 'gauge02=Pelk.Ostrel_ADF_Knob2,1,2,120');
  assert.equal(line('gauge02=K,300,40 // c', 1, 2, 64), 'gauge02=K,1,2,64 // c');
  assert.equal(line('', 3, 4, 64), 'gauge=N,3,4,64');
});

test('what the bench would refuse to draw is said first; a layout is the same by what is sent', () => {
  assert.equal(tooLarge([gauge(0, 0, 2048, 2048)]), '');
  assert.match(tooLarge([gauge(0, 0, 2049, 2048)]), /g\d+ would be drawn 2049 x 2048/);
  assert.match(tooLarge([gauge(0, 0, 8193, 1)]), /over the limit/);
  assert.match(tooLarge([0, 1, 2, 3, 4].map(() => gauge(0, 0, 2048, 2048))), /together/);
  const a = [gauge(1, 2)], b = clone(a);
  b[0].picture[2] = 99;
  assert.equal(same(a, b), true);
  b[0].x = 5;
  assert.equal(same(a, b), false);
});

test('the gauges a step of the history changes: moved, sized, new, or elsewhere in the order', () => {
  const a = gauge(0, 0), b = gauge(100, 0), c = gauge(200, 0);
  const before = [a, b, c];
  const moved = clone(before);
  moved[1].x = 105;
  moved[2].picture[2] = 80;   // drawn larger by the bench: the same line
  assert.deepEqual([...changedGauges(before, moved)], [b.uid]);
  assert.deepEqual([...changedGauges([a, c], before)], [b.uid, c.uid]);   // b back: c one further down
  assert.deepEqual([...changedGauges(before, [a, c])], [c.uid]);
  assert.deepEqual([...changedGauges(before, clone(before))], []);
});

test('a new gauge goes to the free place nearest the middle of the window in view', () => {
  const area = { x: 0, y: 0, width: 400, height: 300 };
  assert.deepEqual(freeSpot([], area, 120, 120), { x: 140, y: 90 });
  // The middle taken: next to it, touching is free; a third beside those.
  const first = gauge(140, 90, 120, 120);
  const second = freeSpot([first], area, 120, 120);
  assert.deepEqual(second, { x: 20, y: 90 });
  const third = freeSpot([first, gauge(second.x, second.y, 120, 120)], area, 120, 120);
  assert.deepEqual(third, { x: 260, y: 90 });
  // Only the part in view counts; none free there: its middle.
  assert.deepEqual(freeSpot([first], { x: 100, y: 50, width: 200, height: 200 }, 120, 120), { x: 140, y: 90 });
  assert.deepEqual(freeSpot([], { x: 500, y: 0, width: 300, height: 300 }, 120, 120), { x: 590, y: 90 });
});
