// What the bench page's browser cases share: a Playwright test with a
// fresh bench for each case and one browser page for each worker, which
// fails a case that leaves an error in the console; starting benches;
// opening the page; and looks at the bench and the page.  The cases are
// in gauges, simulator, table, page, editor and editor_saves.test.js.
//
// GAUGEBENCH is the program, GAUGEBENCH_MODULES its module folder,
// GAUGEBENCH_FIXTURES the test modules' and GAUGEBENCH_TABLE the sample boost
// table file; each bench runs in a fresh folder of its own, where the boost
// gauge finds gauges/turvane.cfg.
const { test: playwrightTest, expect } = require('@playwright/test');
const path = require('path');
const launchBench = require('./start_bench');

// The bench of the case running (a worker runs one case at a time): its
// address, and its page's token once the page is open.
const here = { base: null, port: 0, token: null };
const scene = path.join(__dirname, '..', '..', 'gauges', 'radio_compass', 'radio_compass.scene');

// One browser page for all the cases of a worker, each loading its bench
// into it afresh: a new page costs more than a load.
const test = playwrightTest.extend({
  sharedPage: [async ({ browser }, use, info) => {
    const page = await browser.newPage({ viewport: info.project.use.viewport });
    await use(page);
    await page.close();
  }, { scope: 'worker' }],
  // No case leaves an error in the console or an uncaught exception.  A
  // case that stops its bench may see the browser's own word on the
  // refused connections, and nothing else.
  networkErrorsExpected: false,
  page: async ({ sharedPage, networkErrorsExpected }, use) => {
    // Whatever the case before left open is gone before this one listens
    // (most cases leave the page blank themselves, as their bench stops).
    if (sharedPage.url() !== 'about:blank') await sharedPage.goto('about:blank');
    const errors = [];
    const onConsole = (m) => {
      if (m.type() !== 'error') return;
      if (networkErrorsExpected && /ERR_CONNECTION_REFUSED|WebSocket connection to .* failed/.test(m.text())) return;
      errors.push(m.text());
    };
    const onError = (e) => errors.push(`uncaught: ${e.message}`);
    sharedPage.on('console', onConsole);
    sharedPage.on('pageerror', onError);
    await use(sharedPage);
    // A request a case held or changed is the next case's no more.
    await sharedPage.unrouteAll({ behavior: 'ignoreErrors' });
    sharedPage.off('console', onConsole);
    sharedPage.off('pageerror', onError);
    expect(errors).toEqual([]);
  },
  // The bench most cases drive, fresh for each so that none sees another's
  // changes: the pack's gauges side by side, with the radio compass's scene.
  // A case adds options with test.use({ serverArgs }).
  serverArgs: [[], { option: true }],
  server: async ({ page, serverArgs }, use) => {
    const server = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--scene', scene, ...serverArgs]);
    ({ base: here.base, port: here.port } = server);
    await use(server);
    try {
      await page.goto('about:blank');   // the page would find the bench gone
    } finally {
      await server.stop();
    }
  },
});
// The same bench with the engine off from the start: the exhaust gauge
// starts cold, its warm-up count at 0, rather than fully warm, which takes
// 593 frames to cool.
const testEngineOff = test.extend({ serverArgs: ['--set', '0x83=0'] });
// The same bench at the panel's own 18 frames a second.
const testAtPanelRate = test.extend({ serverArgs: ['--fps', '18'] });

// The waits below are for the bench's frames (60 a second unless a case asks
// for fewer: its top rate, set in startBench) and its answers, which take
// milliseconds: poll every few frames, not at expect.poll's own pace, which
// backs off to a second.  Each look costs a request or a trip into the
// page, so not at every frame either.
const poll = (fn, options) => expect.poll(fn, { intervals: [20, 50], ...options });

// Starts a bench in a fresh folder holding the sample boost table (and any
// other files given); resolves once it serves.
async function startBench(args, files = {}, { port: wantedPort = 0 } = {}) {
  const fps = args.includes('--fps') ? [] : ['--fps', '60'];
  const bench = await launchBench([process.env.GAUGEBENCH, ...args, '--port', String(wantedPort), '--no-browser', ...fps],
                                  { table: process.env.GAUGEBENCH_TABLE, files });
  return {
    port: bench.port, home: bench.home, base: bench.base,
    // A clean stop: the sanitizers' leak check runs at exit and fails it.
    async stop() {
      expect(await bench.stop()).toEqual({ code: 0, signal: null });
    },
  };
}

// Runs body(bench) with the page open on a bench of its own that serves
// panel.cfg, given with any other files in `files`; the bench stops after,
// however the body ends.
async function withPanelBench(page, files, body) {
  const bench = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--panel', 'panel.cfg'], files);
  try {
    await page.goto(bench.base);
    await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
    await body(bench);
  } finally {
    await page.goto('about:blank');   // the page would find the bench gone
    await bench.stop();
  }
}

async function openPage(page) {
  await page.goto(here.base);
  await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
  here.token = await page.locator('meta[name="bench-token"]').getAttribute('content');
  const layout = await (await page.request.get(here.base + 'api/layout')).json();
  const panel = await page.locator('#panel').boundingBox();
  const zoom = panel.width / layout.width;
  // Where a point of a gauge's picture is on the screen.
  const at = (name, x, y) => {
    const g = layout.gauges.find((g) => g.name === name);
    return { x: panel.x + (g.x + x * g.scale) * zoom, y: panel.y + (g.y + y * g.scale) * zoom,
             index: layout.gauges.indexOf(g) };
  };
  return { layout, at };
}

const hex = (n) => '0x' + n.toString(16);
const state = async (page) => (await page.request.get(here.base + 'api/state')).json();
const gauge = async (page, i) => (await page.request.get(here.base + `api/gauge/${i}`)).json();
const post = (page, what, data, headers = {}) =>
  page.request.post(here.base + what, { data, headers: { 'X-Bench-Token': here.token, ...headers }, failOnStatusCode: false });

// Events of a gauge in the page's log after a given count, oldest first.
async function loggedEvents(page, name, after = 0) {
  const rows = await page.locator(`#log tbody tr[data-gauge="${name}"]`).evaluateAll(
    (rows) => rows.map((r) => r.dataset.event));
  return rows.reverse().slice(after);
}

// A gauge's picture as the bench serves it, decoded by the page's browser:
// its width and its RGB bytes, base64.
// Rows top to bottom (all when not given) only.
const served = (page, index, top = 0, bottom = -1) => page.evaluate(async ([index, top, bottom]) => {
  const img = new Image();
  img.src = `/frame/${index}.png?t=${Date.now()}`;
  await img.decode();
  const c = Object.assign(document.createElement('canvas'), { width: img.width, height: img.height });
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, top, img.width, (bottom < 0 ? img.height : bottom) - top).data;
  let s = '';
  for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return { width: img.width, rgb: btoa(s) };
}, [index, top, bottom]);

// Bright pixels in a band of rows of a gauge's current picture.
async function brightPixels(page, index, top, bottom) {
  const d = Buffer.from((await served(page, index, top, bottom)).rgb, 'base64');
  let n = 0;
  for (let i = 0; i < d.length; i += 3) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) n++;
  return n;
}

// A gauge's picture as the page's canvas holds it, and as the bench serves
// it: RGB bytes, base64.
const canvasPixels = (page, index) => page.evaluate(async (index) => {
  const d = await (await import('/assets/bench.js')).bench.pixels(index);
  let s = '';
  for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return btoa(s);
}, index);
const pngPixels = async (page, index) => (await served(page, index)).rgb;

// Clicks a point and gives the key events the gauge sent for it once the
// release has been answered: at least one, and any more only as the
// host's hold repeat, 4 frames or more apart.
async function clickSteps(page, point, name) {
  const since = (await state(page)).logTotal;
  await page.mouse.click(point.x, point.y);
  await page.evaluate(async () => (await import('/assets/bench.js')).bench.mouseSent());
  const events = async () =>
    (await (await page.request.get(here.base + `api/state?log=${since}`)).json()).log.filter((e) => e.gauge === name);
  const log = await events();
  expect(log.length).toBeGreaterThan(0);
  // Let go, the button repeats no more.
  const frame = (await state(page)).frame;
  await poll(async () => (await state(page)).frame).toBeGreaterThan(frame + 8);
  expect((await events()).length).toBe(log.length);
  for (let i = 1; i < log.length; ++i) expect(log[i].frame - log[i - 1].frame).toBeGreaterThanOrEqual(4);
  return { events: log.map((e) => e.event) };
}

// Presses answered slowly, releases at once: a release sent without
// waiting for its press would reach the bench first and leave the button
// held.
const slowPresses = (page) => page.route('**/api/mouse', async (route) => {
  if (route.request().postDataJSON().action === 'press') await new Promise((resolve) => setTimeout(resolve, 150));
  await route.continue();
});
// The bench's key-event count once every mouse action is answered and a
// few frames have passed, and that it stays so for as many more: nothing
// is held.
async function expectNothingHeld(page) {
  await page.evaluate(async () => (await import('/assets/bench.js')).bench.mouseSent());
  const frames = async () => (await state(page)).frame;
  let at = await frames();
  await poll(frames).toBeGreaterThan(at + 8);
  const settled = (await state(page)).logTotal;
  at = await frames();
  await poll(frames).toBeGreaterThan(at + 8);
  expect((await state(page)).logTotal).toBe(settled);
  return settled;
}

module.exports = {
  test, testEngineOff, testAtPanelRate, expect, poll, here, startBench, withPanelBench, openPage,
  hex, state, gauge, post, loggedEvents, served, brightPixels, canvasPixels, pngPixels,
  clickSteps, slowPresses, expectNothingHeld,
};
