// The panel's mouse and keyboard: the pointer's place asked of the bench
// (which asks the gauges' own mouse areas) and shown; presses and releases
// sent in order; each mouse area with a cursor a button that Tab reaches.
import { bench, $, titleOf, addToPanel } from './bench.js';
import { get, change, isAway } from './transport.js';
import { view } from './zoom.js';

const cursorClass = { 1: 'cursor-up', 2: 'cursor-down', 5: 'cursor-hand' };
const cursorName = { 1: 'step up', 2: 'step down', 5: 'hand' };

// Mouse actions go out one after another, in the order they happened: a
// press never overtakes the release before it.  A press names the layout
// it was made on: the bench drops one made on a layout gone.
let mouseQueue = Promise.resolve();
function mouse(body) {
  mouseQueue = mouseQueue.then(() => change('/api/mouse', body)).catch(() => {});
  return mouseQueue;
}
bench.mouseSent = () => mouseQueue;

export function buildPointer() {
  const panel = $('#panel');
  let hovering = false, next = null;
  // A point of the panel, by the layout shown now (its size changes with the window's).
  const point = (e) => {
    const r = panel.getBoundingClientRect(), L = bench.layout;
    return { x: (e.clientX - r.left) * L.width / r.width, y: (e.clientY - r.top) * L.height / r.height,
             layout: L.layoutRevision };
  };
  const hover = async (p) => {
    if (hovering) { next = p; return; }
    hovering = true;
    try {
      const hit = await get(`/api/hit?x=${p.x.toFixed(1)}&y=${p.y.toFixed(1)}&layout=${p.layout}`);
      if (hit && !hit.stale) showHit(hit);
    } finally {
      hovering = false;
      if (next) { const q = next; next = null; hover(q); }
    }
  };
  let pressed = false;
  panel.addEventListener('mousemove', (e) => hover(point(e)));
  // Where the gauges are is the layout's; what a press there does is theirs.
  const onGauge = (p) => bench.layout.gauges.some((g) => !g.missing && p.x >= g.x && p.y >= g.y &&
                                             p.x < g.x + g.width && p.y < g.y + g.height);
  panel.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || isAway()) return;
    e.preventDefault();
    const p = point(e);
    if (!onGauge(p)) return;
    pressed = true;
    mouse({ action: 'press', ...p });
  });
  // A button let go anywhere, or held while the pointer leaves the panel,
  // ends the press: a repeating area stops repeating.
  const release = () => {
    if (!pressed) return;
    pressed = false;
    mouse({ action: 'release' });
  };
  panel.addEventListener('mouseup', release);
  panel.addEventListener('mouseleave', release);
  window.addEventListener('mouseup', release);
  window.addEventListener('blur', release);
}

function showHit(hit) {
  const panel = $('#panel');
  panel.className = `${cursorClass[hit.cursor] || ''} ${view.mode === 'pixels' ? 'pixels' : 'smooth'}`;
  $('#pointer').textContent = hit.gauge < 0 ? 'Not over a gauge.'
    : `${titleOf(hit.name)}: ${hit.area >= 0 ? 'mouse area ' + hit.area : 'no mouse area'}, ` +
      `cursor ${cursorName[hit.cursor] || 'none'}` + (hit.help ? `, help number ${hit.help}` : '');
  $('#pointer').dataset.help = hit.help;
  $('#pointer').dataset.cursor = hit.cursor;
}

// Each mouse area with a cursor is a button over the panel: Tab reaches
// it, focus shows what hovering shows, Enter or Space clicks it.  Each ask
// names the layout the buttons are for; once it is gone (laid out afresh
// here, or the bench's answer says stale), no more are made: the notice of
// the layout now lays the page out afresh.
export async function buildAreas() {
  const L = bench.layout;
  for (let i = 0; i < L.gauges.length; ++i) {
    const g = L.gauges[i];
    if (g.missing) continue;
    const detail = await get(`/api/gauge/${i}?layout=${L.layoutRevision}`);
    if (!detail || detail.stale || bench.layout !== L) return;
    bench.details[i] = detail;
    const ox = g.originX ?? g.x, oy = g.originY ?? g.y;
    // Areas of one kind on one gauge are told apart by their number among them.
    const shown = detail.areas.filter((a) => a.cursor >= 0 && a.width > 0 && a.height > 0);
    const kind = (a) => cursorName[a.cursor] || 'click';
    detail.areas.forEach((a, n) => {
      if (a.cursor < 0 || a.width <= 0 || a.height <= 0) return;
      const alike = shown.filter((b) => kind(b) === kind(a));
      const which = alike.length > 1 ? ` ${alike.indexOf(a) + 1} of ${alike.length}` : '';
      const x = ox + a.x * g.scale, y = oy + a.y * g.scale, w = a.width * g.scale, h = a.height * g.scale;
      const center = { x: x + w / 2, y: y + h / 2, layout: L.layoutRevision };
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'area';
      button.dataset.gauge = g.name;
      button.dataset.area = n;
      button.setAttribute('aria-label',
        `${titleOf(g.name)}: ${kind(a)} area${which}${a.help && a.help !== '0x0' ? ', help number ' + a.help : ''}`);
      Object.assign(button.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` });
      button.addEventListener('focus', async () => {
        const hit = await get(`/api/hit?x=${center.x.toFixed(1)}&y=${center.y.toFixed(1)}&layout=${center.layout}`);
        if (hit && !hit.stale) showHit(hit);
      });
      // Enter or Space clicks the area: pressed and let go in one request,
      // so that an area that repeats while held sends its event once,
      // however late a separate release would reach the bench.
      const keyed = (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return false;
        e.preventDefault();
        return true;
      };
      button.addEventListener('keydown', (e) => {
        if (keyed(e) && !e.repeat && !isAway()) mouse({ action: 'click', ...center });
      });
      button.addEventListener('keyup', keyed);
      // The mouse goes to the panel underneath.
      button.style.pointerEvents = 'none';
      addToPanel(button);
    });
  }
}
