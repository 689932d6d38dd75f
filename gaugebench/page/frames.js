// The panel's pictures, drawn off the page's main thread: this worker holds
// the WebSocket and the gauges' canvases (handed over by app.js), draws each
// frame itself, and passes the text notices on to the page.  A frame then
// costs the page no script, layout or paint of its own.
'use strict';

let socket = null, canvases = [], contexts = [], names = [], pictures = [];
let drawn = [], received = 0, messages = 0;

// A gauge's canvas is given pixels, not drawn on with paths: kept in
// memory (the browser's choice for a canvas read often), a rectangle put on
// it is a copy, where on the graphics side each one goes through the GPU
// process first.  A gauge's picture is opaque, and so is its canvas: the
// browser then composites the canvas alone, not the panel beneath it too.
// (A missing gauge's canvas, which gets no picture, stays clear.)
let opaque = [];
const context = (canvas, i) => canvas.getContext('2d', { willReadFrequently: true, alpha: !opaque[i] });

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
  const pixels = inflate(new Uint8Array(buffer, at)).catch(() => null), shown = canvases;
  drawing = drawing.then(async () => {
    const from = await pixels;
    // Laid out afresh meanwhile: the new socket brings every picture.
    if (!from || shown !== canvases) return;
    let k = 0;
    for (const r of records) {
      // A gauge this page does not have (or not at that size) is passed over.
      const canvas = canvases[r.gauge], W = canvas ? canvas.width : 0;
      const shows = canvas && r.x + r.w <= W && r.y + r.h <= canvas.height;
      // Each gauge's picture as drawn is kept here, as the image the canvas
      // is given: a row's opaque pixels replace what was there; then the
      // rectangle of it is put on the canvas.
      if (shows && !pictures[r.gauge]) pictures[r.gauge] = new ImageData(W, canvas.height);
      const to = shows ? new Uint32Array(pictures[r.gauge].data.buffer) : null;
      for (let row = 0; row < r.h; ++row) {
        if (k >= from.length) return;
        const start = from[k] & 0xffff, span = from[k] >>> 16, line = (r.y + row) * W + r.x;
        if (start + span > r.w || k + 1 + span > from.length) return;
        if (shows) for (let j = line + start, end = j + span, i = k + 1; j < end; ++j, ++i) if (from[i] !== 0) to[j] = from[i];
        k += 1 + span;
      }
      if (!shows) continue;
      contexts[r.gauge].putImageData(pictures[r.gauge], 0, 0, r.x, r.y, r.w, r.h);
      if (!drawn[r.gauge]) postMessage({ shown: r.gauge });
      drawn[r.gauge] = (drawn[r.gauge] || 0) + 1;
    }
  });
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

onmessage = ({ data }) => {
  if (data.canvases) {
    // Laid out afresh: what a gauge of the same name and size showed stays
    // on show until the new socket brings its picture, whole.
    const old = new Map(names.map((name, i) => [name, canvases[i]]));
    opaque = data.opaque;
    data.canvases.forEach((c, i) => {
      const was = old.get(data.names[i]);
      if (was && was.width === c.width && was.height === c.height) {
        context(c, i).drawImage(was, 0, 0);
        postMessage({ shown: i });
      }
    });
    canvases = data.canvases;
    contexts = canvases.map(context);
    names = data.names;
    pictures = [];
    drawn = [];
    if (socket) { const s = socket; socket = null; s.close(); }
    connect(data.url);
  } else if (data.ask === 'counts') {
    postMessage({ answer: data.id, drawn: [...drawn], received, messages });
  } else if (data.ask === 'pixels') {
    const c = canvases[data.index];
    postMessage({ answer: data.id, pixels: c ? contexts[data.index].getImageData(0, 0, c.width, c.height).data : null });
  }
};
