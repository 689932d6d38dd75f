// The user's place, kept in sessionStorage across a reload of the page (the
// user's, or the one that follows a bench restart): the scroll, the zoom,
// the open sections, the strip chart's value, the climb's numbers and an
// unsaved table, with the version of the file it was typed over.
import { $ } from './bench.js';
import { view } from './zoom.js';
import { table } from './table.js';

const placeKey = 'gaugebench-place';

export function savePlace() {
  const place = {
    x: scrollX, y: scrollY, zoom: view.mode,
    open: [...document.querySelectorAll('details')].map((d) => d.open),
    strip: $('#strip-source').value,
    climb: ['#climb-from', '#climb-to', '#climb-step'].map((s) => $(s).value),
  };
  if (table.dirty) Object.assign(place, { table: $('#table-text').value, tableVersion: table.version });
  sessionStorage.setItem(placeKey, JSON.stringify(place));
}

// The place kept (once: it is then forgotten), with what the page sets
// before it is built put back; null when none was kept.
export function restorePlace() {
  let place;
  try { place = JSON.parse(sessionStorage.getItem(placeKey) || 'null'); } catch { place = null; }
  sessionStorage.removeItem(placeKey);
  if (!place) return null;
  document.querySelectorAll('details').forEach((d, i) => { if (i in place.open) d.open = place.open[i]; });
  ['#climb-from', '#climb-to', '#climb-step'].forEach((s, i) => { if (place.climb[i]) $(s).value = place.climb[i]; });
  if (place.zoom !== undefined) view.mode = place.zoom;
  return place;
}
