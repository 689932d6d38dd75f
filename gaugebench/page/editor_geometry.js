// The panel editor's geometry, as plain functions (no page): a gauge moved
// and sized, its line as a save will write it, snapping to a grid and to
// the other gauges' lines, aligning, spacing evenly, and where a new gauge
// goes.  A gauge (an "item") is { uid, source, name, x, y, width, text,
// picture: [x, y, w, h] as drawn, scale, ownWidth, missing }.  Positions
// and widths are the file's: pixels of the window's background bitmap.
export const maxCoordinate = 16384, maxSide = 8192;
export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export const clone = (items) => items.map((g) => ({ ...g, picture: g.picture.slice() }));
// What the bench is sent of a layout, and what makes two layouts the same.
export const listOf = (items) => items.map(({ source, name, x, y, width }) => ({ source, name, x, y, width }));
export const same = (a, b) => JSON.stringify(listOf(a)) === JSON.stringify(listOf(b));

// The uids of the gauges of `after` that are new, or stand elsewhere in
// the list or on the panel than in `before`.
export function changedGauges(before, after) {
  const was = new Map(before.map((g, i) => [g.uid, JSON.stringify([i, ...listOf([g])])]));
  return new Set(after.filter((g, i) => was.get(g.uid) !== JSON.stringify([i, ...listOf([g])])).map((g) => g.uid));
}

// What the bench would refuse to draw, said before it is asked: a gauge
// over 8192 pixels a side or 2048 x 2048 in all, gauges over 4096 x 4096
// together.  '' when it would draw them.
export function tooLarge(items) {
  let total = 0;
  for (const g of items) {
    const [, , w, h] = g.picture;
    total += w * h;
    if (w > 8192 || h > 8192 || w * h > 1 << 22) return `${g.name} would be drawn ${w} x ${h} pixels, over the limit of 2048 x 2048`;
  }
  return total > 1 << 24 ? 'the gauges together would be drawn over 4096 x 4096 pixels' : '';
}

export function moveItem(g, dx, dy) {
  const x = clamp(g.x + dx, -maxCoordinate, maxCoordinate), y = clamp(g.y + dy, -maxCoordinate, maxCoordinate);
  g.picture[0] += x - g.x;
  g.picture[1] += y - g.y;
  g.x = x;
  g.y = y;
  g.text = lineText(g);
}

// The width a gauge is drawn at now, in the file's terms.
export const drawnWidth = (g) => (g.width ?? (g.ownWidth ? Math.round(g.ownWidth * g.scale) : g.picture[2]));

export function sizeItem(g, width) {
  width = clamp(Math.round(width), 1, maxSide);
  if (g.ownWidth) {
    const k = (width / g.ownWidth) / g.scale;
    g.picture[0] = g.x + Math.floor((g.picture[0] - g.x) * k);
    g.picture[1] = g.y + Math.floor((g.picture[1] - g.y) * k);
    g.picture[2] = Math.max(1, Math.round(g.picture[2] * k));
    g.picture[3] = Math.max(1, Math.round(g.picture[3] * k));
    g.scale *= k;
  }
  g.width = width;
  g.text = lineText(g);
}

// The line as a save will write it, while the bench has not answered yet:
// the numbers put into the text the bench last wrote.
export function lineText(g) {
  const m = /^(\s*[^=]*=\s*[^,]*,\s*)(-?\d+)(\s*,\s*)(-?\d+)(\s*,\s*(-?\d+))?(.*)$/.exec(g.text || '');
  if (!m) return `gauge=${g.name},${g.x},${g.y}${g.width ? ',' + g.width : ''}`;
  let width = m[5] || '';
  if (g.width != null) width = m[5] ? m[5].replace(/-?\d+$/, String(g.width)) : `,${g.width}`;
  return `${m[1]}${g.x}${m[3]}${g.y}${width}${m[7]}`;
}

// ---- snapping ----------------------------------------------------------------------------
//
// `snap` is { width, height } of the window, reach (how near a line pulls,
// in panel pixels), grid (its spacing), snapGrid and snapGauges (on or off).

// Lines a moving box snaps to: the other gauges' edges and centres, and the window's.
export function snapLines(items, skip, snap) {
  const W = snap.width, H = snap.height;
  const xs = [0, W / 2, W], ys = [0, H / 2, H];
  for (const g of items) {
    if (skip.has(g.uid)) continue;
    const [x, y, w, h] = g.picture;
    xs.push(x, x + w / 2, x + w);
    ys.push(y, y + h / 2, y + h);
  }
  return { xs, ys };
}

// The line nearest to any of the candidates, within reach: { d, at }, the
// distance to it and where it is; null when none is in reach.
export function nearest(candidates, lines, reach) {
  let best = null;
  for (const c of candidates)
    for (const t of lines) {
      const d = t - c;
      if (Math.abs(d) <= reach && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, at: t };
    }
  return best;
}

// Where a move of (dx, dy) of the gauges `moving` (the pointer on `lead`)
// lands: { dx, dy, guides }.  A line in reach wins; otherwise the lead's
// landing point goes to the grid.
export function snapMove(items, moving, lead, dx, dy, snap) {
  const guides = [];
  let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
  for (const g of moving) {
    const [x, y, w, h] = g.picture;
    l = Math.min(l, x + dx); t = Math.min(t, y + dy); r = Math.max(r, x + w + dx); b = Math.max(b, y + h + dy);
  }
  let sx = null, sy = null;
  if (snap.snapGauges) {
    const { xs, ys } = snapLines(items, new Set(moving.map((g) => g.uid)), snap);
    sx = nearest([l, (l + r) / 2, r], xs, snap.reach);
    sy = nearest([t, (t + b) / 2, b], ys, snap.reach);
  }
  if (sx) { dx += sx.d; guides.push({ x: sx.at }); }
  else if (snap.snapGrid) dx = Math.round((lead.x + dx) / snap.grid) * snap.grid - lead.x;
  if (sy) { dy += sy.d; guides.push({ y: sy.at }); }
  else if (snap.snapGrid) dy = Math.round((lead.y + dy) / snap.grid) * snap.grid - lead.y;
  return { dx: Math.round(dx), dy: Math.round(dy), guides };
}

// The right edge of a gauge being sized, snapped as a move is: { right, guides }.
export function snapRight(items, g, right, snap) {
  if (snap.snapGauges) {
    const s = nearest([right], snapLines(items, new Set([g.uid]), snap).xs, snap.reach);
    if (s) return { right: s.at, guides: [{ x: s.at }] };
  }
  return { right: snap.snapGrid ? Math.round(right / snap.grid) * snap.grid : right, guides: [] };
}

// ---- aligning and spacing --------------------------------------------------------------------

const box = (g) => { const [x, y, w, h] = g.picture; return { l: x, t: y, r: x + w, b: y + h, cx: x + w / 2, cy: y + h / 2 }; };
const edgeOf = { left: 'l', right: 'r', top: 't', bottom: 'b', center: 'cx', middle: 'cy' };

// The chosen gauges (uids) lined up by their pictures: left, right, top or
// bottom edges to the outermost of them (bottom: the lowest on the panel),
// centres to the middle of the box around them all.
export function alignItems(items, chosen, how) {
  const moving = items.filter((g) => chosen.has(g.uid));
  if (moving.length < 2) return;
  const all = moving.map(box);
  const lo = (k) => Math.min(...all.map((b) => b[k])), hi = (k) => Math.max(...all.map((b) => b[k]));
  const target = { left: lo('l'), right: hi('r'), top: lo('t'), bottom: hi('b'),
                   center: (lo('l') + hi('r')) / 2, middle: (lo('t') + hi('b')) / 2 }[how];
  for (const g of moving) {
    const d = Math.round(target - box(g)[edgeOf[how]]);
    if (how === 'left' || how === 'right' || how === 'center') moveItem(g, d, 0);
    else moveItem(g, 0, d);
  }
}

// The chosen gauges (three or more) spaced evenly along an axis ('x' or
// 'y'): the first and the last stay, the gaps between them made equal.
export function spaceEvenly(items, chosen, axis) {
  const a = axis === 'x' ? 0 : 1;
  const moving = items.filter((g) => chosen.has(g.uid)).sort((p, q) => p.picture[a] - q.picture[a]);
  if (moving.length < 3) return;
  const first = moving[0].picture[a];
  const last = moving[moving.length - 1];
  const span = last.picture[a] + last.picture[a + 2] - first;
  const gap = (span - moving.reduce((s, g) => s + g.picture[a + 2], 0)) / (moving.length - 1);
  let at = first;
  for (const g of moving) {
    const d = Math.round(at) - g.picture[a];
    moveItem(g, a === 0 ? d : 0, a === 1 ? d : 0);
    at += g.picture[a + 2] + gap;
  }
}

// ---- a new gauge ----------------------------------------------------------------------------

// Where a new gauge, w x h, goes: the free place (over no gauge's picture;
// touching one is free) nearest the middle of `area`, the part of the
// window in view ({ x, y, width, height }), the middle itself first, then
// the grid's points; the middle when nothing in view is free.
export function freeSpot(items, area, w, h, grid = 10) {
  const cx = Math.round(area.x + area.width / 2 - w / 2), cy = Math.round(area.y + area.height / 2 - h / 2);
  const free = (x, y) => items.every((g) => {
    const [gx, gy, gw, gh] = g.picture;
    return x >= gx + gw || x + w <= gx || y >= gy + gh || y + h <= gy;
  });
  if (w <= area.width && h <= area.height && free(cx, cy)) return { x: cx, y: cy };
  let best = null;
  for (let y = Math.ceil(area.y / grid) * grid; y + h <= area.y + area.height; y += grid)
    for (let x = Math.ceil(area.x / grid) * grid; x + w <= area.x + area.width; x += grid) {
      const d = (x - cx) ** 2 + (y - cy) ** 2;
      if ((!best || d < best.d) && free(x, y)) best = { x, y, d };
    }
  return best ? { x: best.x, y: best.y } : { x: cx, y: cy };
}
