// The page's side of the frame worker (frames.js), which holds the socket
// and the canvases, so a frame costs the page's main thread nothing: the
// canvases handed over at each layout, and the text notices passed on.
import { bench, $ } from './bench.js';
import { token, benchAway, isAway } from './transport.js';

let frames = null, asked = 0, onNotice = () => {}, shownOf = [];
const answers = new Map();

function ask(question) {
  const id = ++asked;
  return new Promise((resolve) => { answers.set(id, resolve); frames.postMessage({ ...question, id }); });
}
// The pictures drawn per gauge since the socket opened and the bytes that
// came over the sockets, and a gauge's canvas as RGBA bytes: for a look
// from the console, the browser test and the wire benchmark.
bench.counts = async () => { const { drawn, received, messages } = await ask({ ask: 'counts' }); return { drawn, received, messages }; };
bench.pixels = async (index) => (await ask({ ask: 'pixels', index })).pixels;

// What the page does with each notice (the frame, the needles, the state's revision).
export function takeNotices(fn) { onNotice = fn; }

function onFrames({ data }) {
  if (data.answer) { answers.get(data.answer)(data); answers.delete(data.answer); return; }
  // Until the first frame count: the counter, once shown, stays.
  if (data.open) { if (!isAway() && !bench.state) $('#status').textContent = 'connected'; return; }
  if (data.closed) { benchAway(); return; }
  // An opaque canvas is shown once it has its gauge's picture.
  if (data.shown !== undefined) { const c = bench.canvases[data.shown]; if (c && c === shownOf[data.shown]) c.style.opacity = ''; return; }
  onNotice(JSON.parse(data.notice));
}

// Hands the canvases laid out to the worker, which opens a new socket for
// them: the bench sends every picture whole to a new one.
export function connect() {
  if (!frames) {
    frames = new Worker('/assets/frames.js');
    frames.addEventListener('message', onFrames);
  }
  // A canvas with a gauge's picture to come is opaque, and clear (opacity
  // 0, so a screen reader still finds it) until the picture is on it.
  const opaque = bench.layout.gauges.map((g) => !g.missing);
  shownOf = [...bench.canvases];
  bench.canvases.forEach((c, i) => { if (opaque[i]) c.style.opacity = '0'; });
  const offscreen = bench.canvases.map((c) => c.transferControlToOffscreen());
  frames.postMessage({ url: `ws://${location.host}/ws?token=${token}`, canvases: offscreen, opaque,
                       names: bench.canvases.map((c) => c.dataset.gauge) }, offscreen);
}
