// The panel's zoom: fitted to the page's width, one panel pixel on one
// screen pixel, or a step from the list; the panel is scaled, not redrawn.
import { bench, $ } from './bench.js';

const zoomSteps = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.25, 1.5, 2, 3, 4];
export const view = { mode: 'fit', scale: 1 };   // mode: 'fit', 'pixels' or a zoom factor

export function applyZoom() {
  const L = bench.layout;
  if (!L) return;
  const sizer = $('#panel-sizer'), panel = $('#panel');
  sizer.style.setProperty('--panel-width', L.width);
  sizer.style.setProperty('--panel-height', L.height);
  if (view.mode === 'fit') {
    sizer.style.width = '';
    view.scale = sizer.clientWidth / L.width;
  } else {
    view.scale = view.mode === 'pixels' ? 1 / devicePixelRatio : view.mode;
    sizer.style.width = `${L.width * view.scale}px`;
  }
  panel.style.width = `${L.width}px`;
  panel.style.height = `${L.height}px`;
  panel.style.transform = `scale(${view.scale})`;
  panel.classList.toggle('pixels', view.mode === 'pixels');
  panel.classList.toggle('smooth', view.mode !== 'pixels');
  $('#zoom-fit').setAttribute('aria-pressed', String(view.mode === 'fit'));
  $('#zoom-pixels').setAttribute('aria-pressed', String(view.mode === 'pixels'));
  $('#zoom-value').textContent = `${Math.round(view.scale * devicePixelRatio * 100)} %`;
  $('#zoom-value').title = "of the panel's pixels";
}

export function buildZoom() {
  const step = (direction) => {
    const now = view.scale;
    const next = direction > 0 ? zoomSteps.find((z) => z > now * 1.01) : [...zoomSteps].reverse().find((z) => z < now * 0.99);
    view.mode = next || (direction > 0 ? zoomSteps[zoomSteps.length - 1] : zoomSteps[0]);
    applyZoom();
  };
  $('#zoom-in').addEventListener('click', () => step(1));
  $('#zoom-out').addEventListener('click', () => step(-1));
  $('#zoom-fit').addEventListener('click', () => { view.mode = 'fit'; applyZoom(); });
  $('#zoom-pixels').addEventListener('click', () => { view.mode = 'pixels'; applyZoom(); });
  new ResizeObserver(() => { if (view.mode === 'fit') applyZoom(); }).observe($('#panel-view'));
  matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', applyZoom, { once: true });
}
