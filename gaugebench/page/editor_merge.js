// Two pages' edits of one layout put together, as a plain function (no
// page): the layout this page last had from the bench (the base), this
// page's own (mine) and the bench's now, after another page's change
// (theirs).  A gauge is known by its module's name (a panel holds each
// module once).  What only one side changed takes that side; what both
// changed alike is kept; what both changed differently is a conflict, for
// the user to choose.
import { listOf } from './editor_geometry.js';

const where = (g) => (g ? JSON.stringify(listOf([{ ...g, source: 0 }])) : null);

// { items, conflicts }: items in theirs' order (in mine where only mine
// reordered them), with gauges only mine added at the end; a conflict { key, read, mine, theirs } (each a line of text,
// null when the gauge is not there) takes `choices[key]`: 'mine', or
// anything else for theirs.
export function mergeLayouts(base, mine, theirs, choices = {}) {
  const byName = (list) => new Map(list.map((g) => [g.name, g]));
  const b = byName(base), m = byName(mine), t = byName(theirs);
  const conflicts = [];
  const pick = (name) => {
    const bg = b.get(name), mg = m.get(name), tg = t.get(name);
    if (where(mg) === where(bg)) return tg;
    if (where(tg) === where(bg) || where(mg) === where(tg)) return mg;
    conflicts.push({ key: name, read: bg?.text ?? null, mine: mg?.text ?? null, theirs: tg?.text ?? null });
    return choices[name] === 'mine' ? mg : tg;
  };
  const order = (list) => list.map((g) => g.name).filter((n) => b.has(n) && m.has(n) && t.has(n)).join('\n');
  const [first, second] = order(theirs) === order(base) ? [m, t] : [t, m];
  const names = [...first.keys(), ...[...second.keys()].filter((n) => !first.has(n))];
  for (const n of b.keys()) if (!names.includes(n)) names.push(n);
  const items = [];
  for (const name of names) {
    const g = pick(name);
    if (g) items.push(g);
  }
  return { items, conflicts };
}
