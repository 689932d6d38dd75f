// The page's side of the frame worker (frames.js), which holds the socket
// and the panel's canvas, so a frame costs the page's main thread nothing:
// the canvas and where the gauges are on it handed over at each layout, and
// the text notices passed on.
import { bench, $ } from './bench.js';
import { token, benchAway, isAway } from './transport.js';

let frames = null, asked = 0, onNotice = () => {}, layouts = 0;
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
  // The canvas is opaque: it is shown once the background is on it.
  if (data.shown !== undefined) { if (data.shown === layouts) bench.panelCanvas.style.visibility = ''; return; }
  onNotice(JSON.parse(data.notice));
}

// Hands the canvases laid out to the worker, which opens a new socket for
// them: the bench sends every picture whole to a new one.
export function connect() {
  if (!frames) {
    frames = new Worker('/assets/frames.js');
    frames.addEventListener('message', onFrames);
  }
  const canvas = bench.panelCanvas.transferControlToOffscreen();
  const gauges = bench.layout.gauges.map(({ name, x, y, width, height }) => ({ name, x, y, width, height }));
  frames.postMessage({ url: `ws://${location.host}/ws?token=${token}`, canvas, gauges, layout: ++layouts,
                       background: $('#panel img').src }, [canvas]);
}
