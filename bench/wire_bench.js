// What the gauge bench's page costs on the wire and in CPU while every needle
// of the default panel moves: bytes a second into the page, the bench's CPU
// per frame, the CPU of the browser showing the page (each of its processes:
// renderer, browser, GPU, network service; their busiest threads; the sum),
// the page's main-thread CPU a second, and the pictures that never reached
// the page.  Runs the bench, and the page in Debian's Chromium.
//
//   node bench/wire_bench.js GAUGEBENCH MODULE_DIR [--fps N] [--seconds N]
//
// Use an optimised build (build/native-release): under the sanitizers the
// bench's own CPU is several times higher.  The machine's other work counts
// too: run it pinned to two quiet cores (taskset -c A,B node ...), and
// compare runs taken back to back.
'use strict';
const path = require('path');
const fs = require('fs');
const os = require('os');
const { spawn } = require('child_process');
const { chromium, request } = require(path.join(__dirname, '..', 'gaugebench', 'node_modules', '@playwright/test'));
const startBench = require(path.join(__dirname, '..', 'gaugebench', 'tests', 'start_bench.js'));
const { cpuSeconds, browserProcesses, processKinds, cpuOf, threadCpu } = require(path.join(__dirname, '..', 'gaugebench', 'tests', 'browser_cpu.js'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? +args.splice(i, 2)[1] : fallback;
};
const fps = option('--fps', 18), seconds = option('--seconds', 10);
if (args.length !== 2) {
  console.error('usage: node bench/wire_bench.js GAUGEBENCH MODULE_DIR [--fps N] [--seconds N]');
  process.exit(2);
}
// The bench runs in a folder of its own: paths given from here are made whole.
const program = args[0].includes('/') ? path.resolve(args[0]) : args[0], modules = path.resolve(args[1]);

const running = (pid) => { try { return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8')); } catch { return false; } };

async function main() {
  const bench = await startBench([program, '--modules', modules, '--port', '0', '--no-browser', '--fps', String(fps)],
                                 { table: path.join(__dirname, '..', 'gauges', 'boost', 'turvane.cfg'), folder: 'wire-bench-' });
  const { base } = bench;
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1640, height: 1000 } });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Performance.enable');
    let bytes = 0;
    cdp.on('Network.dataReceived', (e) => { bytes += e.encodedDataLength; });
    await page.goto(base);
    await page.waitForFunction(() => /frame \d+/.test(document.querySelector('#status').textContent));
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    // The driver and the looks at the state go round the page.
    const api = await request.newContext();
    const state = async () => (await api.get(base + 'api/state')).json();

    // Every needle follows a wave of its own, set once a frame.
    const set = (id, value) => api.post(base + 'api/set', { data: { id, value }, headers: { 'X-Bench-Token': token } });
    const started = Date.now();
    let driving = true;
    const driveNeedles = async () => {
      while (driving && browser.isConnected()) {
        const t = (Date.now() - started) / 1000;
        await Promise.all([
          set('var-0x3d', 150 + 120 * Math.sin(t * 2.1)),
          set('var-0x90', 300 + 250 * Math.sin(t * 1.7)),
          set('var-0x15e', 0),
          set('adf-frequency', Math.round((950 + 700 * Math.sin(t * 1.3)) * 2) / 2),
          set('var-0x6b', 180 + 170 * Math.sin(t * 1.1)),
        ]).catch(() => { driving = false; });
        await new Promise((resolve) => setTimeout(resolve, 1000 / fps));
      }
    };
    // The pictures made and drawn are counted from still needles to still
    // needles, so that none is on its way at either count.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const still0 = await state(), drawn0 = await page.evaluate(async () => (await import('/assets/bench.js')).bench.counts());
    const drive = driveNeedles();
    await new Promise((resolve) => setTimeout(resolve, 1500));   // the needles get going

    const metrics = async () =>
      Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    // The bytes first, then the CPU with the network log off: the log's
    // own work on every message would count as the page's.
    bytes = 0;
    const socket0 = (await page.evaluate(async () => (await import('/assets/bench.js')).bench.counts())).received;
    let t0 = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 500));
    const received = bytes + (await page.evaluate(async () => (await import('/assets/bench.js')).bench.counts())).received - socket0;
    const bytesWall = (Date.now() - t0) / 1000;
    await cdp.send('Network.disable');
    const pages = browserProcesses(process.pid).renderer;   // the one browser this script launched
    const s0 = await state(), cpu0 = cpuSeconds(bench.pid), m0 = await metrics(), page0 = cpuOf(pages);
    t0 = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const wall = (Date.now() - t0) / 1000;
    const s1 = await state(), cpu1 = cpuSeconds(bench.pid), m1 = await metrics(), page1 = cpuOf(pages);
    // Every picture made has reached the page once the needles are still.
    driving = false;
    await drive;
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const s2 = await state();
    const drawn1 = await page.evaluate(async () => (await import('/assets/bench.js')).bench.counts());
    driving = true;
    const driveAgain = driveNeedles();

    // The page once more, in a Chromium that nothing automates (whose
    // instruments would cost the page too): each of its processes, since a
    // page can shift work from its renderer to the others (the GPU process
    // holds the display compositor, which draws every frame's changes).
    await page.close();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wire-bench-chromium-'));
    const plain = spawn(process.env.CHROMIUM || '/usr/bin/chromium',
                        ['--headless', '--no-sandbox', '--window-size=1640,1000', `--user-data-dir=${profile}`, base],
                        { stdio: 'ignore', detached: true });
    await new Promise((resolve) => setTimeout(resolve, 4000));
    const kinds = processKinds(plain.pid), plainAll = Object.values(kinds).flat();
    const before = Object.fromEntries(Object.entries(kinds).map(([kind, pids]) => [kind, [cpuOf(pids), threadCpu(pids)]]));
    const plainFrom = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const plainWall = (Date.now() - plainFrom) / 1000;
    // Each kind's share of a core, and its busiest threads.
    const byKind = Object.entries(kinds).map(([kind, pids]) => {
      const [cpu0, threads0] = before[kind], threads1 = threadCpu(pids);
      const threads = Object.entries(threads1).map(([name, s]) => [name, (s - (threads0[name] || 0)) / plainWall * 100])
        .filter(([, share]) => share >= 0.1).sort((a, b) => b[1] - a[1]);
      return { kind, share: (cpuOf(pids) - cpu0) / plainWall * 100, threads };
    });
    // The browser and every process it started (its own process group), so
    // that none is still writing to its profile as it is removed.
    const gone = new Promise((resolve) => plain.on('exit', resolve));
    process.kill(-plain.pid, 'SIGTERM');
    await gone;
    for (let i = 0; i < 50 && plainAll.some(running); ++i)
      await new Promise((resolve) => setTimeout(resolve, 100));
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    driving = false;
    await driveAgain;

    const frames = s1.frame - s0.frame;
    const pictures = s1.gauges.map((g, i) => g.version - s0.gauges[i].version);
    const made = pictures.reduce((a, b) => a + b, 0);
    console.log(`${fps} frames a second, ${wall.toFixed(1)} s, ${frames} frames, ${made} changed pictures`);
    console.log(`wire into the page: ${(received / bytesWall / 1e6).toFixed(3)} MB/s ` +
                `(${(received / bytesWall / (made / wall) / 1e3).toFixed(1)} KB a picture)`);
    console.log(`bench CPU: ${((cpu1 - cpu0) / frames * 1000).toFixed(2)} ms a frame, ${((cpu1 - cpu0) / wall * 100).toFixed(1)} % of a core`);
    const share = (name) => ((m1[name] - m0[name]) / wall * 100).toFixed(1);
    const whole = byKind.reduce((sum, k) => sum + k.share, 0);
    console.log(`browser CPU without automation, all its processes: ${whole.toFixed(1)} % of a core`);
    for (const { kind, share, threads } of byKind.filter((k) => k.share >= 0.05))
      console.log(`  ${kind.padEnd(8)} ${share.toFixed(1).padStart(5)} %  (${threads.map(([name, t]) => `${name} ${t.toFixed(1)}`).join(', ')})`);
    console.log(`page CPU under Playwright (its renderer processes): ${((page1 - page0) / wall * 100).toFixed(1)} % of a core; ` +
                `main thread busy ${share('TaskDuration')} % of the time (script ${share('ScriptDuration')}, ` +
                `layout ${share('LayoutDuration')})`);
    {
      const pictures = s2.gauges.map((g, i) => g.version - still0.gauges[i].version);
      const made = pictures.reduce((a, b) => a + b, 0);
      const shown = pictures.map((_, i) => (drawn1.drawn[i] || 0) - (drawn0.drawn[i] || 0));
      const reached = shown.reduce((a, b) => a + b, 0);
      console.log(`pictures that never reached the page: ${Math.max(0, made - reached)} of ${made}` +
                  ` (per gauge made/shown: ${pictures.map((p, i) => `${p}/${shown[i]}`).join(' ')})`);
    }
  } finally {
    await browser.close();
    await bench.stop();
  }
}

main().catch((e) => { console.error(`wire_bench: ${e.message}`); process.exit(1); });
