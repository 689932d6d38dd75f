// The bench's server against a hostile local program: raw requests that
// bend the rules, pictures read by a strict decoder, and more connections
// than it has room or descriptors for.  No browser page: plain sockets.
//
// The same environment as bench.test.js: GAUGEBENCH, GAUGEBENCH_MODULES and
// GAUGEBENCH_TABLE.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const net = require('net');
const path = require('path');
const launchBench = require('./start_bench');
const zlib = require('zlib');

// Starts a bench in a fresh folder holding the sample boost table; `prefix`
// is a command the bench runs under (prlimit).
async function startBench(args, prefix = []) {
  const bench = await launchBench([...prefix, process.env.GAUGEBENCH, '--modules', process.env.GAUGEBENCH_MODULES,
                                   ...args, '--port', '0', '--no-browser'],
                                  { table: process.env.GAUGEBENCH_TABLE, folder: 'gaugebench-server-' });
  return {
    port: bench.port, home: bench.home, pid: bench.pid,
    async stop() {
      expect(await bench.stop()).toEqual({ code: 0, signal: null });
    },
  };
}

// Sends the bytes of a request as they are and reads the answer to its end
// (every request here closes its connection): status, headers, body.
function raw(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', reject);
    socket.on('end', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString('latin1');
      resolve({ status: +head.split(' ')[1], head, body: all.subarray(split + 4) });
    });
    socket.end(text);
  });
}

// A request as text: the headers given (an array of [name, value] pairs, so
// that one may come twice), then Connection: close and the body's length.
function request(method, target, headers, body = '') {
  const lines = [`${method} ${target} HTTP/1.1`, ...headers.map(([n, v]) => `${n}: ${v}`), 'Connection: close'];
  if (body !== '') lines.push('Content-Type: application/json', `Content-Length: ${Buffer.byteLength(body)}`);
  return lines.join('\r\n') + '\r\n\r\n' + body;
}

// The bench's CPU time so far in seconds (user and system), from /proc.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (+fields[11] + +fields[12]) / 100;   // utime, stime in clock ticks (USER_HZ 100)
}

// Idle connections: open, sending nothing.  Resolves once each is connected.
async function idleConnections(port, n) {
  const sockets = await Promise.all(Array.from({ length: n }, () => new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => resolve(s));
    s.on('error', reject);
  })));
  for (const s of sockets) s.on('error', () => {});
  return sockets;
}

// Decodes a PNG as a strict decoder does: the signature, every chunk's CRC,
// IHDR first and IEND last, the image data as one zlib stream (its Adler-32
// checked by inflate) of exactly the rows the header promises, each with a
// known filter type.  Returns the width and height.
function strictPng(bytes) {
  expect(bytes.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'))).toBe(true);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    expect(at + 12).toBeLessThanOrEqual(bytes.length);
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString('latin1');
    const data = bytes.subarray(at + 8, at + 8 + length);
    const crc = bytes.readUInt32BE(at + 8 + length);
    expect(zlib.crc32(bytes.subarray(at + 4, at + 8 + length)), `CRC of ${type}`).toBe(crc);
    chunks.push({ type, data });
    at += 12 + length;
  }
  expect(chunks[0].type).toBe('IHDR');
  expect(chunks[chunks.length - 1].type).toBe('IEND');
  const width = chunks[0].data.readUInt32BE(0), height = chunks[0].data.readUInt32BE(4);
  expect([...chunks[0].data.subarray(8)]).toEqual([8, 2, 0, 0, 0]);   // 8-bit RGB, no interlace
  const rows = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  expect(rows.length).toBe(height * (1 + 3 * width));
  for (let y = 0; y < height; ++y) expect(rows[y * (1 + 3 * width)]).toBeLessThanOrEqual(4);
  return { width, height };
}

test.describe('the server against a hostile local program', () => {
  test('each guard of a request holds, and the same request within the rules is taken', async () => {
    const bench = await startBench([]);
    try {
      const { port } = bench;
      const host = ['Host', `127.0.0.1:${port}`];
      const page = await raw(port, request('GET', '/', [host]));
      const token = page.body.toString().match(/name="bench-token" content="([0-9a-f]+)"/)[1];
      const layout = JSON.parse((await raw(port, request('GET', '/api/layout', [host]))).body);
      const count = layout.gauges.length;
      const set = (value) => JSON.stringify({ id: 'var-0x3d', value });
      const table = fs.readFileSync(path.join(bench.home, 'gauges', 'turvane.cfg'));
      const cases = [
        // [what, method, target, headers, body, status]
        ['a name that begins with the address', 'GET', '/api/state', [['Host', `127.0.0.1:${port}.example`]], '', 403],
        ['two Host headers', 'GET', '/api/state', [host, host], '', 400],
        ['a change without a token', 'POST', '/api/set', [host], set(50), 403],
        ['a wrong token', 'POST', '/api/set', [host, ['X-Bench-Token', 'guess']], set(50), 403],
        ['two token headers', 'POST', '/api/set', [host, ['X-Bench-Token', token], ['X-Bench-Token', token]], set(50), 400],
        ['a body over 128 KiB', 'POST', '/api/table', [host, ['X-Bench-Token', token]],
         JSON.stringify({ text: '#'.repeat(128 * 1024) }), 413],
        ['request headers over 16 KiB', 'GET', '/api/state', [host, ['X-Padding', 'a'.repeat(17 * 1024)]], '', 431],
        ['a gauge one past the last', 'GET', `/frame/${count}.png`, [host], '', 400],
        ['details of a gauge one past the last', 'GET', `/api/gauge/${count}`, [host], '', 400],
        ['a table with a NUL byte', 'POST', '/api/table', [host, ['X-Bench-Token', token]],
         JSON.stringify({ text: 'table 0\u0000\n' }), 400],
        ['the last gauge', 'GET', `/frame/${count - 1}.png`, [host], '', 200],
        ['a change within the rules', 'POST', '/api/set', [host, ['X-Bench-Token', token]], set(42), 200],
      ];
      for (const [what, method, target, headers, body, status] of cases) {
        const answer = await raw(port, request(method, target, headers, body));
        expect(answer.status, what).toBe(status);
      }
      const state = JSON.parse((await raw(port, request('GET', '/api/state', [host]))).body);
      expect(state.values['var-0x3d']).toBe(42);   // only the change within the rules
      expect(fs.readFileSync(path.join(bench.home, 'gauges', 'turvane.cfg')).equals(table)).toBe(true);
    } finally {
      await bench.stop();
    }
  });

  test('the pictures it serves pass a strict PNG decoder', async () => {
    const bench = await startBench([]);
    try {
      const host = ['Host', `127.0.0.1:${bench.port}`];
      const layout = JSON.parse((await raw(bench.port, request('GET', '/api/layout', [host]))).body);
      expect(strictPng((await raw(bench.port, request('GET', '/background.png', [host]))).body))
        .toEqual({ width: layout.width, height: layout.height });
      const g = layout.gauges[0];
      expect(strictPng((await raw(bench.port, request('GET', '/frame/0.png', [host]))).body))
        .toEqual({ width: g.width, height: g.height });
    } finally {
      await bench.stop();
    }
  });

  test('beyond its connections it answers 503; idle connections time out and make room', async () => {
    const bench = await startBench(['--timeout', '2', '--fps', '1']);
    try {
      const host = ['Host', `127.0.0.1:${bench.port}`];
      const idle = await idleConnections(bench.port, 64);
      const closed = Promise.all(idle.map((s) => new Promise((resolve) => s.on('close', resolve))));
      expect((await raw(bench.port, request('GET', '/api/state', [host]))).status).toBe(503);
      await closed;   // by the bench, at their timeout
      expect((await raw(bench.port, request('GET', '/api/state', [host]))).status).toBe(200);
    } finally {
      await bench.stop();
    }
  });

  test('out of descriptors it waits without spinning and answers once idle connections time out', async () => {
    // About 20 descriptors to spare after the bench's own, and more idle
    // connections than that (but fewer than its connection cap).
    const bench = await startBench(['--timeout', '2', '--fps', '1'], ['prlimit', '--nofile=32']);
    try {
      const host = ['Host', `127.0.0.1:${bench.port}`];
      const idle = await idleConnections(bench.port, 40);
      await new Promise((resolve) => setTimeout(resolve, 200));
      // While the connections wait in the queue, the bench does not busy
      // itself with them: far less than a second of CPU a second (measured
      // over a second, before they time out).
      const cpu = cpuSeconds(bench.pid), started = Date.now();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const share = (cpuSeconds(bench.pid) - cpu) / ((Date.now() - started) / 1000);
      expect(share).toBeLessThan(0.5);
      const answer = await raw(bench.port, request('GET', '/api/state', [host]));
      expect(answer.status).toBe(200);
      for (const s of idle) s.destroy();
    } finally {
      await bench.stop();
    }
  });
});
