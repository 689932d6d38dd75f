// The panel's pictures, drawn off the page's main thread: this worker holds
// the WebSocket and the one canvas all the gauges are drawn on (handed over
// by pictures.js), draws each frame itself, and passes the text notices on
// to the page.  A frame then costs the page no script, layout or paint of
// its own, and the browser one canvas to composite, once.
'use strict';

// gauges: where each gauge is on the panel, { name, x, y, width, height }.
let socket = null, canvas = null, panel = null, gauges = [], pictures = [];
let drawn = [], received = 0, messages = 0;

// The browser's own inflater, off the script.
async function inflate(bytes) {
  const stream = new DecompressionStream('deflate'), writer = stream.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint32Array(await new Response(stream.readable).arrayBuffer());
}

// A binary message is one panel frame: the frame number (32 bits) and the
// number of rectangles (16 bits); for each rectangle the gauge's number and
// its x, y, width and height in the gauge's picture (16 bits each); then one
// zlib stream of the rectangles' rows, one after the other.  A row is where
// in it the changed pixels start and how many they span (16 bits each),
// then their RGBA bytes: a pixel that changed opaque, one that did not all
// zero.  All little-endian.  Frames are drawn in the order they came.
let drawing = Promise.resolve();
function takeFrame(buffer) {
  if (buffer.byteLength < 6) return;
  const data = new DataView(buffer), count = data.getUint16(4, true), records = [];
  let at = 6;
  for (let i = 0; i < count && at + 10 <= buffer.byteLength; ++i, at += 10)
    records.push({ gauge: data.getUint16(at, true), x: data.getUint16(at + 2, true), y: data.getUint16(at + 4, true),
                   w: data.getUint16(at + 6, true), h: data.getUint16(at + 8, true) });
  const pixels = inflate(new Uint8Array(buffer, at)).catch(() => null), shown = canvas;
  drawing = drawing.then(async () => {
    const from = await pixels;
    // Laid out afresh meanwhile: the new socket brings every picture.
    if (!from || shown !== canvas) return;
    let k = 0;
    for (const r of records) {
      // A gauge this page does not have (or not at that size) is passed over.
      const g = gauges[r.gauge], W = g ? g.width : 0;
      const shows = g && r.x + r.w <= W && r.y + r.h <= g.height;
      // Each gauge's picture as drawn is kept here: a row's opaque pixels
      // replace what was there; then the rectangle of it is put on the
      // panel's canvas.
      if (shows && !pictures[r.gauge]) pictures[r.gauge] = new ImageData(W, g.height);
      const to = shows ? new Uint32Array(pictures[r.gauge].data.buffer) : null;
      for (let row = 0; row < r.h; ++row) {
        if (k >= from.length) return;
        const start = from[k] & 0xffff, span = from[k] >>> 16, line = (r.y + row) * W + r.x;
        if (start + span > r.w || k + 1 + span > from.length) return;
        if (shows) for (let j = line + start, end = j + span, i = k + 1; j < end; ++j, ++i) if (from[i] !== 0) to[j] = from[i];
        k += 1 + span;
      }
      if (!shows) continue;
      put(r.gauge, g.x + r.x, g.y + r.y, r.w, r.h);
      drawn[r.gauge] = (drawn[r.gauge] || 0) + 1;
    }
  });
}

// Puts a rectangle of the panel (x, y, w, h) from gauge i's picture, and
// over it what the gauges laid out after it show there: a later gauge lies
// on top, as it would on a canvas of its own.  A gauge with no picture yet
// hides nothing.
function put(i, x, y, w, h) {
  for (let j = i; j < gauges.length; ++j) {
    const g = gauges[j];
    if (!pictures[j]) continue;
    const left = Math.max(x, g.x), top = Math.max(y, g.y);
    const right = Math.min(x + w, g.x + g.width), bottom = Math.min(y + h, g.y + g.height);
    if (left < right && top < bottom) panel.putImageData(pictures[j], g.x, g.y, left - g.x, top - g.y, right - left, bottom - top);
  }
}

// The notices go on to the page four times a second at most, the latest
// of them: it shows its text twice a second.
let notice = null, telling = 0;
function tell(text) {
  notice = text;
  if (telling) return;
  postMessage({ notice });
  notice = null;
  telling = setTimeout(() => {
    telling = 0;
    if (notice !== null) tell(notice);
  }, 250);
}

function connect(url) {
  const s = socket = new WebSocket(url);
  s.binaryType = 'arraybuffer';
  s.addEventListener('open', () => { if (s === socket) postMessage({ open: true }); });
  s.addEventListener('message', (m) => {
    if (s !== socket) return;
    messages += 1;
    received += typeof m.data === 'string' ? m.data.length : m.data.byteLength;
    if (typeof m.data === 'string') tell(m.data);
    else takeFrame(m.data);
  });
  s.addEventListener('close', () => { if (s === socket) postMessage({ closed: true }); });
}

// The panel's background as a bitmap, fetched once for each version.
let backdrop = { url: null, bitmap: null };
async function backdropOf(url) {
  if (backdrop.url !== url) {
    const bitmap = await fetch(url).then((r) => (r.ok ? r.blob() : null)).then((b) => b && createImageBitmap(b)).catch(() => null);
    backdrop = { url, bitmap };
  }
  return backdrop.bitmap;
}

onmessage = ({ data }) => {
  if (data.canvas) {
    // Laid out afresh: what a gauge of the same name and size showed stays
    // on show until the new socket brings its picture, whole.
    const old = new Map(gauges.map((g, i) => [g.name, pictures[i]]));
    canvas = data.canvas;
    // The canvas is given pixels, not drawn on with paths: kept in memory
    // (the browser's choice for a canvas read often), a rectangle put on it
    // is a copy, where on the graphics side each one goes through the GPU
    // process first.  It is opaque, the panel's background drawn on it
    // first, so the browser composites it alone, not the page beneath it
    // too.
    panel = canvas.getContext('2d', { willReadFrequently: true, alpha: false });
    gauges = data.gauges;
    pictures = gauges.map((g) => {
      const was = old.get(g.name);
      return was && was.width === g.width && was.height === g.height ? was : undefined;
    });
    drawn = [];
    const shown = canvas;
    drawing = drawing.then(async () => {
      const bitmap = await backdropOf(data.background);
      if (shown !== canvas) return;
      if (bitmap) panel.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      gauges.forEach((g, i) => { if (pictures[i]) put(i, g.x, g.y, g.width, g.height); });
      postMessage({ shown: data.layout });
    });
    if (socket) { const s = socket; socket = null; s.close(); }
    connect(data.url);
  } else if (data.ask === 'counts') {
    postMessage({ answer: data.id, drawn: [...drawn], received, messages });
  } else if (data.ask === 'pixels') {
    // What the panel's canvas shows of the gauge.
    const g = gauges[data.index];
    postMessage({ answer: data.id, pixels: g ? panel.getImageData(g.x, g.y, g.width, g.height).data : null });
  }
};
