// The gauge bench in a browser: the page shows the host's frames, its mouse
// goes through the gauges' own mouse areas, its controls and climb reach the
// modules, and the server refuses what it must refuse.
//
// GAUGEBENCH is the program, GAUGEBENCH_MODULES its module folder,
// GAUGEBENCH_FIXTURES the test modules' and GAUGEBENCH_TABLE the sample boost
// table file; each bench runs in a fresh folder of its own, where the boost
// gauge finds gauges/turvane.cfg.
const { test: playwrightTest, expect } = require('@playwright/test');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const launchBench = require('./start_bench');
const { browserProcesses, cpuOf } = require('./browser_cpu');

// The bench of the case running (a worker runs one case at a time): its
// address, and its page's token once the page is open.
let base, port, token;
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
    ({ base, port } = server);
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

async function openPage(page) {
  await page.goto(base);
  await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
  token = await page.locator('meta[name="bench-token"]').getAttribute('content');
  const layout = await (await page.request.get(base + 'api/layout')).json();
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
const state = async (page) => (await page.request.get(base + 'api/state')).json();
const gauge = async (page, i) => (await page.request.get(base + `api/gauge/${i}`)).json();
const post = (page, what, data, headers = {}) =>
  page.request.post(base + what, { data, headers: { 'X-Bench-Token': token, ...headers }, failOnStatusCode: false });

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
  const d = await window.bench.pixels(index);
  let s = '';
  for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return btoa(s);
}, index);
const pngPixels = async (page, index) => (await served(page, index)).rgb;

test('the airspeed set on the page turns the needle the host places', async ({ page, server }) => {
  const { at } = await openPage(page);
  const mph = at('Pelk.Ostrel_MPH', 0, 0).index;
  const before = await (await page.request.get(base + `frame/${mph}.png`)).body();
  await page.locator('input[type=number][data-control="var-0x3d"]').fill('100');
  await page.locator('input[type=number][data-control="var-0x3d"]').press('Enter');
  // The host's needle value, and the needle turned all the way to it.
  await poll(async () => {
    const needle = (await gauge(page, mph)).elements.find((e) => e.kind === 'needle');
    return [+needle.value.toFixed(1), Math.abs(needle.direction - needle.target) < 1e-9];
  }).toEqual([115.1, true]);
  const after = await (await page.request.get(base + `frame/${mph}.png`)).body();
  expect(after.equals(before)).toBe(false);
  // The page shows the new picture.
  await poll(() => canvasPixels(page, mph)).toEqual(await pngPixels(page, mph));
});

test('the knob steps the digit its crank picks, and its readout shows', async ({ page, server }) => {
  const { at } = await openPage(page);
  const knob = at('Pelk.Ostrel_ADF_Knob2', 28, 19);
  // Hovering shows the area's cursor (step up) and the parent's help number.
  await page.mouse.move(knob.x, knob.y);
  await expect(page.locator('#pointer')).toHaveAttribute('data-cursor', '1');
  await expect(page.locator('#pointer')).toHaveAttribute('data-help', '0xa60e');
  expect(await brightPixels(page, knob.index, 38, 49)).toBe(0);

  // A click is one step.  On a busy machine the button can stay down past
  // the host's hold repeat (every 4 frames): the host then steps again, and
  // each such step is counted, but only 4 frames or more after the one
  // before it.  The readout shows for 20 frames after the step, a third of
  // a second here: look for it first.
  // The look for it starts before the click, since the steps are counted
  // only once the repeat has stopped, which on two busy cores can outlast it.
  const readout = poll(() => brightPixels(page, knob.index, 38, 49)).toBeGreaterThan(20);
  const first = await clickSteps(page, knob, 'Pelk.Ostrel_ADF_Knob2');
  await readout;
  expect(first.events).toEqual(first.events.map(() => '0x10070'));
  await poll(() => loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).toEqual(first.events);
  await poll(async () => (await state(page)).values['adf-frequency']).toBe(345 + 100 * first.events.length);

  const crank = at('Pelk.Ostrel_ADF_Crank', 10, 40);
  await page.mouse.click(crank.x, crank.y);
  await poll(async () => (await state(page)).named['ostrel_adf_crank_pos']).toMatch(/^1 /);
  const second = await clickSteps(page, knob, 'Pelk.Ostrel_ADF_Knob2');
  expect(second.events).toEqual(second.events.map(() => '0x10071'));
  await poll(() => loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).toEqual([...first.events, ...second.events]);
  await poll(async () => (await state(page)).values['adf-frequency'])
    .toBe(345 + 100 * first.events.length + 10 * second.events.length);
});

// Clicks a point and gives the key events the gauge sent for it once the
// release has been answered: at least one, and any more only as the
// host's hold repeat, 4 frames or more apart.
async function clickSteps(page, point, name) {
  const since = (await state(page)).logTotal;
  await page.mouse.click(point.x, point.y);
  await page.evaluate(() => window.bench.mouseSent());
  const events = async () =>
    (await (await page.request.get(base + `api/state?log=${since}`)).json()).log.filter((e) => e.gauge === name);
  const log = await events();
  expect(log.length).toBeGreaterThan(0);
  // Let go, the button repeats no more.
  const frame = (await state(page)).frame;
  await poll(async () => (await state(page)).frame).toBeGreaterThan(frame + 8);
  expect((await events()).length).toBe(log.length);
  for (let i = 1; i < log.length; ++i) expect(log[i].frame - log[i - 1].frame).toBeGreaterThanOrEqual(4);
  return { events: log.map((e) => e.event) };
}

test('the autopilot master button sends its events by the master state', async ({ page, server }) => {
  const { at } = await openPage(page);
  const master = at('Pelk.Ostrel_Autopilot', 116, 70);
  const initial = (await loggedEvents(page, 'Pelk.Ostrel_Autopilot')).length;
  await page.mouse.click(master.x, master.y);                      // 0x67 off
  await poll(() => loggedEvents(page, 'Pelk.Ostrel_Autopilot', initial)).toEqual(['0x10100']);
  await page.locator('input[type=checkbox][data-control="var-0x67"]').check();
  await poll(async () => (await state(page)).values['var-0x67']).toBe(1);
  // The gauge sees the new state at its next update.
  const set = (await state(page)).frame;
  await poll(async () => (await state(page)).frame).toBeGreaterThan(set + 1);
  await page.mouse.click(master.x, master.y);                      // 0x67 on
  await poll(() => loggedEvents(page, 'Pelk.Ostrel_Autopilot', initial)).toEqual(['0x10100', '0x100ff']);

  // The dial's right half, held: the host sends its event and repeats it
  // until the button is let go.
  const dial = at('Pelk.Ostrel_Autopilot', 68, 70);
  const dialEvents = async () => (await loggedEvents(page, 'Pelk.Ostrel_Autopilot', initial + 2));
  await page.mouse.move(dial.x, dial.y);
  await page.mouse.down();
  await poll(async () => (await dialEvents()).length).toBeGreaterThan(2);
  await page.mouse.up();
  await page.evaluate(() => window.bench.mouseSent());
  const held = await state(page);
  await poll(async () => (await state(page)).frame).toBeGreaterThan(held.frame + 8);
  const sent = await dialEvents();
  expect(new Set(sent)).toEqual(new Set(['0x10157']));
  expect((await state(page)).logTotal).toBe(held.logTotal);
});

test('the climb charts the manifold pressure the boost gauge writes; the page as a picture', async ({ page, server }, info) => {
  await openPage(page);
  await page.locator('#climb-from').fill('0');
  await page.locator('#climb-to').fill('20000');
  await page.locator('#climb-step').fill('1000');
  await page.locator('#climb').click();
  await poll(async () => { const s = await state(page); return !s.climbing && s.climb.length; }).toBe(21);
  await poll(() => page.evaluate(() => window.bench.chart.data[0].length)).toBe(21);
  const chart = await page.evaluate(() => window.bench.chart.data.map((series) => Array.from(series)));
  // Every altitude climbed is on the chart; where the gauge wrote nothing
  // the line has a gap, listed with the reason.
  const climbed = (await state(page)).climb;
  expect(chart[0]).toEqual(climbed.map((p) => p.altitude));
  const unwritten = climbed.filter((p) => !p.written).map((p) => p.altitude);
  expect(chart[0].filter((_, i) => chart[1][i] === null)).toEqual(unwritten);
  if (unwritten.length) await expect(page.locator('#climb-gaps')).toContainText(`Nothing written at ${unwritten[0]}`);
  // The same altitudes set by hand: the gauge writes the word the chart shows.
  for (const altitude of [1000, 8000, 16000]) {
    expect((await post(page, 'api/set', { id: 'var-0x4a', value: altitude })).status()).toBe(200);
    await poll(async () => (await state(page)).values['var-0x4a']).toBe(altitude);
    const first = (await state(page)).frame;
    await poll(async () => (await state(page)).frame).toBeGreaterThan(first + 1);
    const word = (await state(page)).values['engine-52'];
    expect(word).toBeGreaterThan(0);
    expect(chart[1][chart[0].indexOf(altitude)] * 1024).toBeCloseTo(word, 6);
  }
  await expect(page.locator('#table-report')).not.toHaveText('(no report yet)');

  await page.screenshot({ path: info.outputPath('gaugebench.png'), fullPage: true });
  // GAUGEBENCH_DOCS_SCREENSHOT=docs/gaugebench.png renews the README's picture.
  if (process.env.GAUGEBENCH_DOCS_SCREENSHOT)
    await page.screenshot({ path: process.env.GAUGEBENCH_DOCS_SCREENSHOT, clip: { x: 0, y: 0, width: 1640, height: 900 } });
});

test('the boost table edited on the page is the one the gauge loads', async ({ page, server }) => {
  await openPage(page);
  const text = page.locator('#table-text');
  await expect(text).toHaveValue(/alt0=2000,9\.0,0\.0/);
  await text.fill((await text.inputValue()).replace('alt0=2000,9.0,0.0', 'alt0=2000,4.5,0.0'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-report')).toContainText('alt0 = 2000, lo = 4.5');
  expect(fs.readFileSync(path.join(server.home, 'gauges', 'turvane.cfg'), 'utf8')).toContain('alt0=2000,4.5,0.0');
  // At 1000 feet the word follows the new band: 4.5 inches of boost, not 9.
  await post(page, 'api/set', { id: 'var-0x4a', value: 1000 });
  const first = (await state(page)).frame;
  await poll(async () => (await state(page)).frame).toBeGreaterThan(first + 1);
  expect((await state(page)).values['engine-52']).toBe(29696 + Math.trunc(4.5 * 1024 * (29 / 29.92)));

  // A header the gauge does not match: the table checker's warning shows
  // under the table, and the check leaves nothing in the bench's folder.
  await expect(page.locator('#table-warnings')).toHaveText('');
  await text.fill((await text.inputValue()).replace('[maptable0]', '[MapTable0]'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-warnings')).toHaveText(
    /^line 16:1: table 0: '\[MapTable0\]' is not written exactly so .*did you mean \[maptable0\]\?\)$/);
  expect(fs.readdirSync(server.home)).toEqual(['gauges']);
  expect(fs.readdirSync(path.join(server.home, 'gauges')).sort()).toEqual(['turvane.cfg', 'turvane.dat']);

  // A link at the table file is followed: the file it names is saved, and
  // the link stays.
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-outside-'));
  const table = path.join(server.home, 'gauges', 'turvane.cfg');
  fs.writeFileSync(path.join(outside, 'kept.txt'), await text.inputValue());
  fs.rmSync(table);
  fs.symlinkSync(path.join(outside, 'kept.txt'), table);
  await text.fill((await text.inputValue()).replace('[MapTable0]', '[maptable0]'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-warnings')).toHaveText('');
  expect(fs.lstatSync(table).isSymbolicLink()).toBe(true);
  expect(fs.readFileSync(path.join(outside, 'kept.txt'), 'utf8')).toContain('[maptable0]');
  fs.rmSync(outside, { recursive: true, force: true });
});

test('foreign hosts, missing tokens and bad requests change nothing', async ({ page, server }) => {
  await openPage(page);
  const foreign = await new Promise((resolve) => {
    http.get({ host: '127.0.0.1', port, path: '/api/state', headers: { Host: `attacker.example:${port}` } },
             (r) => { r.resume(); resolve(r.statusCode); });
  });
  expect(foreign).toBe(403);
  const before = await state(page);
  const refused = [
    ['api/set', '{"id": "var-0x3d", "value": ', {}, 400],                  // malformed JSON
    ['api/set', { id: 'var-0x3d', value: 'NaN' }, {}, 400],
    ['api/set', { id: 'var-0x3d', value: 1e300 }, {}, 400],
    ['api/set', { id: 'var-0x3d', value: 401 }, {}, 400],                  // above the airspeed's range
    ['api/set', { id: 'var-0x999', value: 1 }, {}, 400],                   // no such variable
    ['api/set', { id: 'engine-52', value: 1 }, {}, 400],                   // the gauge's own output
    ['api/mouse', { action: 'press', x: 2, y: 2 }, {}, 400],               // no gauge there
    ['api/mouse', { action: 'drag', x: 100, y: 100 }, {}, 400],
    ['api/failure', { key: 77, active: true }, {}, 400],
    ['api/set', { id: 'var-0x3d', value: 50 }, { 'X-Bench-Token': 'guess' }, 403],
  ];
  for (const [what, data, headers, status] of refused) {
    const r = await post(page, what, data, headers);
    expect(r.status(), `${what} ${JSON.stringify(data)}`).toBe(status);
    expect((await r.json()).error).toBeTruthy();
  }
  expect((await page.request.get(base + 'frame/99.png', { failOnStatusCode: false })).status()).toBe(400);
  const after = await state(page);
  expect(after.values).toEqual(before.values);
  expect(after.logTotal).toBe(before.logTotal);
  expect(after.failures).toEqual(before.failures);
});

test('a scene steps, runs and pauses on the page', async ({ page, server }) => {
  await openPage(page);
  const row = page.locator('.scene[data-scene="radio_compass"]');
  const knobEvents = (await loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).length;
  await row.getByRole('button', { name: 'Step' }).click();
  await expect(row.locator('.where')).toHaveText(/paused at command 1 of \d+, Pelk.Ostrel_ADF_Crank/);
  // One more step starts the crank: its notch stays until the scene clicks it.
  await row.getByRole('button', { name: 'Step' }).click();
  await expect(row.locator('.where')).toHaveText(/paused at command 2 of \d+/);
  const notch = +(await state(page)).named['ostrel_adf_crank_pos'].split(' ')[0];
  await row.getByRole('button', { name: 'Run' }).click();
  // The scene plays on the panel as it is: its first click on the knob's
  // right half steps the digit of the crank's present notch.  (The page
  // fetches the log a few times a second: the later clicks may be in it by
  // then.)
  await poll(async () => (await loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2', knobEvents)).slice(0, 1), { timeout: 10000 })
    .toEqual([hex(0x10070 + notch)]);
  await expect(row.locator('.where')).toHaveText(/^running/);
  await row.getByRole('button', { name: 'Pause' }).click();
  await expect(row.locator('.where')).toHaveText(/^paused/);
  const paused = (await state(page)).scenes[0].next;
  const first = (await state(page)).frame;
  await poll(async () => (await state(page)).frame).toBeGreaterThan(first + 5);
  expect((await state(page)).scenes[0].next).toBe(paused);
});

test('a panel configuration: a faulting gauge shows its error, a missing one is listed, the rest runs', async ({ page }) => {
  // Its own module folder: the airspeed indicator and the test module that
  // overruns its text at every update (mode 5).
  const modules = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-modules-'));
  const so = (dir, name) => fs.symlinkSync(path.join(dir, name + '.so'), path.join(modules, name + '.so'));
  so(process.env.GAUGEBENCH_MODULES, 'Pelk.Ostrel_MPH');
  so(process.env.GAUGEBENCH_FIXTURES, 'Rogue');
  const panel = await startBench(['--modules', modules, '--panel', 'panel.cfg', '--set-int', '0xF00D=5'], {
    'panel.cfg': '[Window Titles]\nWindow00=Test panel\n\n[Window00]  // the only window\nsize_mm=400\n' +
                 'gauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Rogue,250,10,151\ngauge02=Pelk.Ostrel_Nonesuch,420,10\n',
  });
  try {
    await page.goto(panel.base);
    await expect(page.locator('#title')).toHaveText('Gauge bench: Test panel');
    const layout = await (await page.request.get(panel.base + 'api/layout')).json();
    // The airspeed indicator's 100 mm of the window's 400, on a panel as wide as size_mm.
    expect(layout.gauges.map((g) => [g.name, g.x, g.width, g.missing])).toEqual([
      ['Pelk.Ostrel_MPH', 10, 100, false], ['Rogue', 250, 151, false], ['Pelk.Ostrel_Nonesuch', 420, 120, true]]);
    await expect(page.locator('#panel .gauge-error[data-gauge="Rogue"]')).toContainText(/Rogue stopped: .*Rogue/);
    await expect(page.locator('#panel .gauge-error[data-gauge="Pelk.Ostrel_Nonesuch"]')).toContainText('missing');
    await expect(page.locator('#panel .gauge-error[data-gauge="Pelk.Ostrel_MPH"]')).toBeHidden();
    const s = await (await page.request.get(panel.base + 'api/state')).json();
    await poll(async () => (await (await page.request.get(panel.base + 'api/state')).json()).frame)
      .toBeGreaterThan(s.frame + 2);
    expect(s.gauges[0].error).toBe('');
  } finally {
    await page.goto('about:blank');   // the page would find the bench gone
    await panel.stop();
    fs.rmSync(modules, { recursive: true, force: true });
  }
});

test.describe('the page', () => {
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
    await page.evaluate(() => window.bench.mouseSent());
    const frames = async () => (await state(page)).frame;
    let at = await frames();
    await poll(frames).toBeGreaterThan(at + 8);
    const settled = (await state(page)).logTotal;
    at = await frames();
    await poll(frames).toBeGreaterThan(at + 8);
    expect((await state(page)).logTotal).toBe(settled);
    return settled;
  }

  test('the mouse: leaving the panel lets go, and no release overtakes its press', async ({ page, server }) => {
    const { at } = await openPage(page);
    await slowPresses(page);
    try {
      // The autopilot dial's right half repeats its event while held.
      const dial = at('Pelk.Ostrel_Autopilot', 68, 70);
      const panel = await page.locator('#panel').boundingBox();
      await page.mouse.move(dial.x, dial.y);
      await page.mouse.down();
      await poll(async () => (await state(page)).logTotal).toBeGreaterThan((await state(page)).logTotal + 2);
      await page.mouse.move(dial.x, panel.y + panel.height + 30, { steps: 4 });   // out, button still held
      const left = await expectNothingHeld(page);
      await page.mouse.up();

      // A burst of clicks, each press slower to answer than its release.
      await page.mouse.move(dial.x, dial.y);
      for (let i = 0; i < 5; ++i) {
        await page.mouse.down();
        await page.mouse.up();
      }
      expect(await expectNothingHeld(page)).toBeGreaterThan(left);
    } finally {
      await page.unroute('**/api/mouse');
    }
  });

  test('the keyboard reaches the mouse areas: focus shows the cursor and help, Enter and Space click', async ({ page, server }) => {
    await openPage(page);
    const knob = page.locator('#panel .area[data-gauge="Pelk.Ostrel_ADF_Knob2"]').first();
    await knob.focus();
    await expect(page.locator('#pointer')).toHaveAttribute('data-cursor', /^[125]$/);
    await expect(page.locator('#pointer')).toHaveAttribute('data-help', /^0x[0-9a-f]+$/);
    const before = (await loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).length;
    await knob.press('Enter');
    await poll(async () => (await loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).length).toBe(before + 1);
    await knob.press(' ');
    await poll(async () => (await loggedEvents(page, 'Pelk.Ostrel_ADF_Knob2')).length).toBe(before + 2);
  });

  testEngineOff('controls speak the instrument: the needle in its units, the radio note, a bad number refused', async ({ page, server }) => {
    await openPage(page);
    const field = (id) => page.locator(`input[type=number][data-control="${id}"]`).first();
    // 300 °F on the exhaust temperature is 24000 in the variable; with the
    // engine off (no warm-up) the needle reads it.  The engine switched on,
    // the warm-up count climbs and the needle with it (500 scale units are
    // 300 °F); off again, it sinks back, a frame at a time, to the reading
    // alone.  The climb is watched at the bench, which answers at once, so
    // that it stays short.
    const engine = page.locator('input[type=checkbox][data-control="var-0x83"]').first();
    const needle = page.locator('[data-needle="Pelk.Ostrel_EGT"]');
    const egt = (await (await page.request.get(base + 'api/layout')).json()).gauges.findIndex((g) => g.name === 'Pelk.Ostrel_EGT');
    const needleValue = async () => (await gauge(page, egt)).elements.find((e) => e.kind === 'needle').value;
    await field('var-0x90').fill('300');
    await field('var-0x90').press('Enter');
    await expect(page.locator('[data-shows="var-0x90"]')).toContainText('0x90 = 24000');
    await poll(() => needle.textContent()).toBe('The needle reads 300 °F');
    // A state the bench sent before a click, arriving after it, leaves the
    // box as the user set it: the first state that has the engine on is held
    // back until the box is unchecked, then the one after it.
    const held = [];
    let hold = (s) => s.values['var-0x83'] === 1;
    await page.route('**/api/state?*', async (route) => {
      const response = await route.fetch();
      if (hold(await response.json())) held.push(() => route.fulfill({ response }));
      else await route.fulfill({ response });
    });
    await engine.check();
    await poll(() => held.length).toBe(1);
    await poll(needleValue).toBeGreaterThan(500);
    await engine.uncheck();
    hold = () => true;
    held.shift()();
    await poll(() => held.length).toBe(1);
    await expect(engine).not.toBeChecked();
    hold = () => false;
    held.shift()();
    await page.unroute('**/api/state?*');
    // However far the count climbed before the switch went off (on a busy
    // machine, up to its ceiling of 593), it sinks by one a frame: 10 s at
    // the bench's 60 frames a second, longer where a busy machine slows
    // its frames.
    test.setTimeout(90000);
    await poll(needleValue, { timeout: 40000 }).toBe(500);
    await poll(() => needle.textContent()).toBe('The needle reads 300 °F');

    // 1000 kHz without the extension switch: the gauges read 000.
    await field('adf-frequency').fill('1000');
    await field('adf-frequency').press('Enter');
    const radio = page.locator('[data-shows="adf-frequency"]').first();
    await expect(radio).toContainText('show 0 kHz');
    await expect(radio.locator('.note')).toContainText('extension switch');
    await field('adf-frequency').fill('345');
    await field('adf-frequency').press('Enter');
    await expect(radio.locator('.note')).toHaveCount(0);

    // Numbers the bench would refuse are refused on the page, visibly.
    const airspeed = field('var-0x3d');
    await airspeed.fill('100');
    await airspeed.press('Enter');
    await poll(async () => (await state(page)).values['var-0x3d']).toBe(100);
    for (const bad of ['', '401', '-1']) {
      await airspeed.fill(bad);
      await airspeed.press('Enter');
      await expect(airspeed, `"${bad}"`).toHaveAttribute('aria-invalid', 'true');
      await expect(page.locator('.control:has(input[data-control="var-0x3d"]) .error')).toContainText('Not set');
      expect((await state(page)).values['var-0x3d']).toBe(100);
    }
    await airspeed.fill('120');
    await airspeed.press('Enter');
    await expect(airspeed).not.toHaveAttribute('aria-invalid', 'true');
    await poll(async () => (await state(page)).values['var-0x3d']).toBe(120);

    // The strip chart follows a variable, and a needle.
    await page.locator('#strip-source').selectOption('value:var-0x3d');
    await poll(() => page.evaluate(() => { const d = window.bench.strip.data; return d[1][d[1].length - 1]; })).toBe(120);
    const mph = (await (await page.request.get(base + 'api/layout')).json()).gauges.findIndex((g) => g.name === 'Pelk.Ostrel_MPH');
    await page.locator('#strip-source').selectOption(`needle:${mph}`);
    await poll(() => page.evaluate(() => { const d = window.bench.strip.data; return +(d[1][d[1].length - 1] || 0).toFixed(1); }))
      .toBe(138.1);   // 120 knots in miles per hour
    await page.locator('#strip-source').selectOption('');
  });

  test('the table editor: warnings as typed, nothing written; Revert asks; a file changed on disk is not overwritten', async ({ page, server }) => {
    await openPage(page);
    const file = path.join(server.home, 'gauges', 'turvane.cfg');
    const original = fs.readFileSync(file, 'utf8');
    const text = page.locator('#table-text');
    await expect(text).toHaveValue(original);
    // Two headers the gauge does not match: both marked, in file order,
    // before anything is saved.
    const edited = original.replace('[maptable2]', '[MapTable2]').replace('[maptable0]', '[Maptable0]');
    await text.fill(edited);
    const items = page.locator('#table-warnings li');
    await expect(items).toHaveCount(2);
    const places = (await items.allTextContents()).map((t) => t.match(/^line (\d+):(\d+)/).slice(1).map(Number));
    expect(places[0][0]).toBe(16);
    expect(places).toEqual([...places].sort((a, b) => a[0] - b[0] || a[1] - b[1]));
    await expect(page.locator(`#table-lines [data-line="${places[1][0]}"]`)).toHaveClass('warned');
    expect(fs.readFileSync(file, 'utf8')).toBe(original);
    // A warning takes the caret to its place.
    await items.first().locator('button').click();
    expect(await text.evaluate((t) => t.value.slice(0, t.selectionStart).split('\n').length)).toBe(16);

    // Revert asks; keeping the edits keeps them.
    await page.locator('#table-revert').click();
    await page.locator('#table-revert-no').click();
    await expect(text).toHaveValue(edited);
    await page.locator('#table-revert').click();
    await page.locator('#table-revert-yes').click();
    await expect(text).toHaveValue(original);

    // Another editor saves meanwhile: the page's save is refused, the
    // other file stays, and the page offers it.
    await text.fill(original.replace('alt0=2000,9.0,0.0', 'alt0=2000,8.0,0.0'));
    const theirs = original.replace('alt0=2000,9.0,0.0', 'alt0=2000,7.0,0.0');
    fs.writeFileSync(file, theirs);
    await page.locator('#table-save').click();
    await expect(page.locator('#table-conflict')).toBeVisible();
    expect(fs.readFileSync(file, 'utf8')).toBe(theirs);
    await page.locator('#table-reload').click();
    await expect(text).toHaveValue(theirs);
    await text.fill(original);
    await page.locator('#table-save').click();
    await poll(() => fs.readFileSync(file, 'utf8')).toBe(original);
    await expect(page.locator('#table-conflict')).toBeHidden();
  });

  test('a window without its bitmap: one pixel a millimetre, and the layout checks stay on the page', async ({ page }) => {
    const panel = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--panel', 'panel.cfg'], {
      'panel.cfg': '[Window00]\nfile=not_drawn_yet.bmp\nsize_mm=500,200\n' +
                   'gauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_ADF_Knob2,200,40\n' +
                   'gauge02=Pelk.Ostrel_ADF_Crank,300,40\n',
    });
    try {
      await page.goto(panel.base);
      await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
      const layout = await (await page.request.get(panel.base + 'api/layout')).json();
      expect([layout.width, layout.height]).toEqual([500, 200]);
      const mph = layout.gauges.find((g) => g.name === 'Pelk.Ostrel_MPH');
      expect([mph.originX, mph.originY, mph.width]).toEqual([10, 10, 100]);   // its 100 mm
      const notices = page.locator('#layout-notices');
      await expect(notices.locator('[data-kind="notice"]')).toContainText(path.join(panel.home, 'not_drawn_yet.bmp'));
      await expect(notices.locator('[data-kind="order"]')).toContainText(/line 5: .*Knob2.* is listed before .*Crank/);
      // They stay after an action.
      await page.locator('input[type=number][data-control="var-0x3d"]').fill('50');
      await page.locator('input[type=number][data-control="var-0x3d"]').press('Enter');
      await poll(async () => (await (await page.request.get(panel.base + 'api/state')).json()).values['var-0x3d']).toBe(50);
      await expect(notices.locator('[data-kind="order"]')).toBeVisible();
      await expect(notices.locator('[data-kind="notice"]')).toBeVisible();
    } finally {
      await page.goto('about:blank');   // the page would find the bench gone
      await panel.stop();
    }
  });

  test('at 390 pixels nothing overflows, and axe finds no serious fault', async ({ page, server }) => {
    const { AxeBuilder } = require('@axe-core/playwright');
    for (const [width, height] of [[390, 844], [1280, 720]]) {
      await page.setViewportSize({ width, height });
      try {
        await openPage(page);
        const out = await page.evaluate(() => {
          const w = document.documentElement.clientWidth;
          const over = [...document.querySelectorAll('input, select, textarea, button, label, legend, summary')]
            .filter((e) => !e.closest('#panel') && e.getClientRects().length)
            .filter((e) => { const r = e.getBoundingClientRect(); return r.left < -0.5 || r.right > w + 0.5; })
            .map((e) => e.id || e.dataset.control || e.textContent.trim().slice(0, 30));
          return { page: document.documentElement.scrollWidth - w, over };
        });
        expect(out, `${width} px`).toEqual({ page: 0, over: [] });
        // The panel fits the width, and its place was kept for it from the
        // first paint: nothing moved as the page filled in.
        const panel = await page.locator('#panel').boundingBox();
        expect(panel.width).toBeLessThanOrEqual(width);
        const shifted = await page.evaluate(() => new Promise((resolve) => {
          let sum = 0;
          new PerformanceObserver((list) => { for (const e of list.getEntries()) if (!e.hadRecentInput) sum += e.value; })
            .observe({ type: 'layout-shift', buffered: true });
          setTimeout(() => resolve(sum), 100);
        }));
        expect(shifted, `layout shift at ${width} px`).toBeLessThan(0.1);
        const results = await new AxeBuilder({ page }).setLegacyMode(true).analyze();
        const serious = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join(', ')}`);
        expect(serious, `${width} px`).toEqual([]);
      } finally {
        await page.setViewportSize(test.info().project.use.viewport);
      }
    }
  });

  // A figure, not a check: the page's CPU (its renderer processes, workers
  // included) while every needle of the default panel moves, at the panel's
  // frame rate (bench/wire_bench.js measures the wire).
  testAtPanelRate('the page\'s CPU with every needle moving', async ({ page, server }) => {
    await openPage(page);
    const pages = browserProcesses(process.pid).renderer;
    const started = Date.now();
    let driving = true;
    const drive = (async () => {
      while (driving) {
        const t = (Date.now() - started) / 1000;
        await Promise.all([
          post(page, 'api/set', { id: 'var-0x3d', value: 150 + 120 * Math.sin(t * 2.1) }),
          post(page, 'api/set', { id: 'var-0x90', value: 300 + 250 * Math.sin(t * 1.7) }),
          post(page, 'api/set', { id: 'adf-frequency', value: Math.round((950 + 700 * Math.sin(t * 1.3)) * 2) / 2 }),
          post(page, 'api/set', { id: 'var-0x6b', value: 180 + 170 * Math.sin(t * 1.1) }),
        ]);
        await new Promise((resolve) => setTimeout(resolve, 1000 / 18));
      }
    })();
    await new Promise((resolve) => setTimeout(resolve, 300));
    const before = cpuOf(pages), from = Date.now(), frames = (await state(page)).frame;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const seconds = (Date.now() - from) / 1000;
    const share = (cpuOf(pages) - before) / seconds;
    const made = (await state(page)).frame - frames;
    driving = false;
    await drive;
    console.log(`page's renderer processes with every needle moving: ${(share * 100).toFixed(1)} % of a core ` +
                `(${made} frames in ${seconds.toFixed(1)} s; this build's bench runs under the sanitizers)`);
  });

  test.describe(() => {
    test.use({ networkErrorsExpected: true });
    test('a bench stopped and started again with the page open: the page waits, then carries on; an answer it cannot read is said', async ({ page }) => {
      const first = await startBench(['--modules', process.env.GAUGEBENCH_MODULES]);
      let second, firstRunning = true;
      try {
        await page.goto(first.base);
        await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
        await page.route('**/api/state?*', (route) => route.fulfill({ contentType: 'application/json', body: '{"frame":' }),
                         { times: 1 });
        await expect(page.locator('#message')).toContainText("The bench's answer to /api/state could not be read");
        const oldToken = await page.locator('meta[name="bench-token"]').getAttribute('content');
        await page.locator('#zoom-in').click();
        const zoom = await page.locator('#zoom-value').textContent();
        firstRunning = false;
        await first.stop();
        await expect(page.locator('#away')).toBeVisible();
        await expect(page.locator('input[data-control="var-0x3d"][type=number]')).toBeDisabled();
        // Its port again at once.
        second = await startBench(['--modules', process.env.GAUGEBENCH_MODULES], {}, { port: first.port });
        expect(second.port).toBe(first.port);
        await poll(() => page.locator('meta[name="bench-token"]').getAttribute('content'), { timeout: 5000 })
          .not.toBe(oldToken);
        await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
        await expect(page.locator('#away')).toBeHidden();
        await expect(page.locator('#zoom-value')).toHaveText(zoom);
        const airspeed = page.locator('input[type=number][data-control="var-0x3d"]');
        await airspeed.fill('150');
        await airspeed.press('Enter');
        await poll(async () => (await (await page.request.get(second.base + 'api/state')).json()).values['var-0x3d'])
          .toBe(150);
        await expect(page.locator('#message')).toHaveText('');
      } finally {
        await page.goto('about:blank');   // the page would find the bench gone
        if (firstRunning) await first.stop();
        if (second) await second.stop();
      }
    });
  });
});

test.describe('the panel editor', () => {
  // A panel builder's file: CR LF, comments between and after the gauge
  // lines, another window after this one, spaces after commas, a width on
  // one line only, and the knob listed before its crank.
  const original =
    '// my panel\r\n[Window Titles]\r\nWindow00=Main\r\nWindow01=Radio\r\n\r\n[Window00]\r\nsize_mm=700,420\r\n' +
    'gauge00=Pelk.Ostrel_MPH, 20, 30 // airspeed\r\n// the radio\r\ngauge01=Pelk.Ostrel_ADF_Knob2,300,40,90\r\n' +
    'gauge02=Pelk.Ostrel_EGT,420,200\r\n\r\n[Window01]\r\nsize_mm=200\r\ngauge00=Pelk.Ostrel_ADF_Ident,0,0\r\n';
  let bench;

  test.beforeEach(async () => {
    bench = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--panel', 'panel.cfg', '--window', '00'],
                             { 'panel.cfg': original });
  });
  test.afterEach(async ({ page }) => {
    try {
      await page.goto('about:blank');   // the page would find the bench gone
    } finally {
      await bench.stop();
    }
  });

  const file = () => fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1');
  const view = async (page) => (await page.request.get(bench.base + 'api/panel')).json();

  // The page in edit mode, snapping off unless asked for; where a point of
  // the panel (its pixels) is on the screen.
  async function edit(page, { snap = false } = {}) {
    await page.goto(bench.base);
    await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
    await page.locator('#edit-layout').click();
    await expect(page.locator('#panel-editor')).toBeVisible();
    if (!snap) {
      await page.locator('#ed-snap-grid').uncheck();
      await page.locator('#ed-snap-gauges').uncheck();
    }
    const v = await view(page);
    const zoom = (await page.locator('#panel').boundingBox()).width / v.width;
    // The editor's controls are below the panel: the panel is scrolled back first.
    const at = async (x, y) => {
      await page.evaluate(() => scrollTo(0, 0));
      const box = await page.locator('#panel').boundingBox();
      return { x: box.x + x * zoom, y: box.y + y * zoom };
    };
    return { zoom, at };
  }

  async function dragBy(page, from, dx, dy) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 3 });
    await page.mouse.move(from.x + dx, from.y + dy, { steps: 3 });
    await page.mouse.up();
  }

  test('a gauge dragged 20 pixels and saved changes only its line; undo brings it back', async ({ page }) => {
    const { at, zoom } = await edit(page);
    const before = (await view(page)).gauges[0];
    const [px, py, pw, ph] = before.picture;
    await dragBy(page, await at(px + pw / 2, py + ph / 2), 20 * zoom, 20 * zoom);
    await poll(async () => (await view(page)).gauges[0]).toMatchObject({ x: 40, y: 50 });
    await expect(page.locator('#ed-line')).toHaveText('gauge00=Pelk.Ostrel_MPH, 40, 50 // airspeed');
    await expect(page.locator('#ed-x')).toHaveValue('40');
    // The page's own picture of the gauge went with it, laid out afresh.
    const drawnAt = (await (await page.request.get(bench.base + 'api/layout')).json()).gauges[0];
    expect(drawnAt.originX).toBe(40);
    await poll(() => page.evaluate(() => {
      const c = window.bench.canvases[0];
      return [c.style.left, c.style.top, c.style.transform];
    })).toEqual([`${drawnAt.x}px`, `${drawnAt.y}px`, '']);

    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(file()).toBe(original.replace('gauge00=Pelk.Ostrel_MPH, 20, 30', 'gauge00=Pelk.Ostrel_MPH, 40, 50'));
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg.bak'), 'latin1')).toBe(original);

    await page.locator('#ed-undo').click();
    await poll(async () => (await view(page)).gauges[0]).toMatchObject({ x: 20, y: 30 });
    await expect(page.locator('#ed-line')).toHaveText('gauge00=Pelk.Ostrel_MPH, 20, 30 // airspeed');
    await page.locator('#ed-redo').click();
    await poll(async () => (await view(page)).gauges[0]).toMatchObject({ x: 40, y: 50 });
    // Undone past the save and saved again: the file as it first was.
    await page.locator('#ed-undo').click();
    await poll(async () => (await view(page)).gauges[0].x).toBe(20);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(file()).toBe(original);
  });

  test('a file changed on disk since it was read: the save is refused, and reloading takes the new file', async ({ page }) => {
    await edit(page);
    // Arrow keys: one pixel, ten with Shift.
    const box = page.locator('#editor-layer .ed-gauge').nth(2);
    await box.focus();
    await box.press('ArrowRight');
    await box.press('Shift+ArrowDown');
    await poll(async () => (await view(page)).gauges[2]).toMatchObject({ x: 421, y: 210 });
    const theirs = original.replace('420,200', '400,100');
    fs.writeFileSync(path.join(bench.home, 'panel.cfg'), theirs);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-conflict')).toBeVisible();
    await expect(page.locator('#ed-conflict')).toContainText('changed on disk');
    expect(file()).toBe(theirs);
    expect(fs.existsSync(path.join(bench.home, 'panel.cfg.bak'))).toBe(false);
    await page.locator('#ed-reload').click();
    await expect(page.locator('#ed-conflict')).toBeHidden();
    await poll(async () => (await view(page)).gauges[2]).toMatchObject({ x: 400, y: 100 });
    await expect(page.locator('#ed-undo')).toBeDisabled();
  });

  test('size, add, reorder, remove, align and snap, with the checks following', async ({ page }) => {
    const { at, zoom } = await edit(page);
    const checks = page.locator('#ed-checks');
    // The airspeed's corner: wider, its height following its proportions.
    const [px, py, pw, ph] = (await view(page)).gauges[0].picture;
    await page.locator('#editor-layer .ed-gauge').first().click({ position: { x: 5, y: 5 } });
    await dragBy(page, await at(px + pw, py + ph / 2), 50 * zoom, 0);
    await poll(async () => (await view(page)).gauges[0].picture[2]).toBeGreaterThan(pw + 40);
    const sized = (await view(page)).gauges[0];
    expect(sized.text).toMatch(/^gauge00=Pelk\.Ostrel_MPH, 20, 30, \d+ \/\/ airspeed$/);
    expect(Math.abs(sized.picture[3] / sized.picture[2] - ph / pw)).toBeLessThan(0.02);
    // A width the bench could not draw is refused on the page, not sent.
    await page.locator('#ed-width').fill('4000');
    await page.locator('#ed-width').press('Enter');
    await expect(page.locator('#ed-message')).toContainText('over the limit');
    await expect(page.locator('#ed-width')).toHaveValue(String(sized.width));
    expect((await view(page)).gauges[0].width).toBe(sized.width);

    // The crank added after its knob: the order check; moved before it: gone.
    await page.locator('#ed-module').selectOption('Pelk.Ostrel_ADF_Crank');
    await page.locator('#ed-add').click();
    await expect(checks.locator('[data-kind="order"]')).toHaveCount(1);
    await page.getByRole('button', { name: 'Move Pelk.Ostrel_ADF_Crank up' }).click();
    await page.getByRole('button', { name: 'Move Pelk.Ostrel_ADF_Crank up' }).click();
    await expect(checks.locator('[data-kind="order"]')).toHaveCount(0);
    expect((await view(page)).gauges.map((g) => g.name)).toEqual(
      ['Pelk.Ostrel_MPH', 'Pelk.Ostrel_ADF_Crank', 'Pelk.Ostrel_ADF_Knob2', 'Pelk.Ostrel_EGT']);
    // Outside the window, then removed.
    await page.locator('#ed-list li').nth(3).locator('.ed-pick').click();
    await page.locator('#ed-x').fill('650');
    await page.locator('#ed-x').press('Enter');
    await expect(checks.locator('[data-kind="outside"]')).toHaveCount(1);
    await page.getByRole('button', { name: 'Remove Pelk.Ostrel_EGT' }).click();
    await expect(checks.locator('[data-kind="outside"]')).toHaveCount(0);

    // Two gauges aligned by their left edges.
    await page.locator('#ed-list li').nth(1).locator('.ed-pick').click();
    await page.locator('#ed-list li').nth(2).locator('.ed-pick').click({ modifiers: ['Shift'] });
    await page.getByRole('button', { name: 'Left edges' }).click();
    await poll(async () => { const g = (await view(page)).gauges; return g[1].picture[0] - g[2].picture[0]; }).toBe(0);

    // Snapping: the knob dragged near the airspeed's right edge lands on it, with a guide.
    await page.locator('#ed-snap-gauges').check();
    const v = await view(page);
    const [ax, , aw] = v.gauges[0].picture, [kx, ky, kw, kh] = v.gauges[2].picture;
    const from = await at(kx + kw / 2, ky + kh / 2);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    const to = await at(kx + kw / 2 + (ax + aw - kx) + 2, ky + kh / 2);
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await expect(page.locator('#editor-layer .ed-guide.v')).toHaveCount(1);
    await page.mouse.up();
    await poll(async () => (await view(page)).gauges[2].picture[0]).toBe(ax + aw);
    await expect(page.locator('#editor-layer .ed-guide')).toHaveCount(0);

    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    const saved = file();
    // Renumbered in the new order; the comments and the other window as they were.
    expect(saved).toMatch(/\r\ngauge00=Pelk\.Ostrel_MPH, 20, 30, \d+ \/\/ airspeed\r\n\/\/ the radio\r\n/);
    // The knob keeps its line's place and width, the crank's new line follows the window's last.
    expect(saved).toMatch(/\r\ngauge02=Pelk\.Ostrel_ADF_Knob2,-?\d+,-?\d+,90\r\ngauge01=Pelk\.Ostrel_ADF_Crank,-?\d+,-?\d+\r\n\r\n\[Window01\]/);
    expect(saved.endsWith('\r\n[Window01]\r\nsize_mm=200\r\ngauge00=Pelk.Ostrel_ADF_Ident,0,0\r\n')).toBe(true);
    expect(saved).not.toContain('EGT');
    // The history outlives the save, which numbered the lines afresh: the
    // snap undone moves the knob back, and nothing else changes.
    await page.locator('#ed-undo').click();
    await poll(async () => (await view(page)).gauges[2].picture[0]).toBe(kx);
    expect((await view(page)).gauges.map((g) => [g.source, g.name])).toEqual(
      [[0, 'Pelk.Ostrel_MPH'], [1, 'Pelk.Ostrel_ADF_Crank'], [2, 'Pelk.Ostrel_ADF_Knob2']]);
  });

  test('the sample panel in edit mode passes its checks; a gauge dragged near another shows the guide it snaps to', async ({ page }, info) => {
    const root = path.join(__dirname, '..', '..');
    const sample = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--panel', 'panel.cfg'], {
      'panel.cfg': fs.readFileSync(path.join(root, 'panel.cfg.sample')),
      'panel.bmp': fs.readFileSync(path.join(root, 'resources', 'panel', 'panel.bmp')),
    });
    await page.setViewportSize({ width: 1100, height: 1500 });
    try {
      await page.goto(sample.base);
      await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
      await page.locator('#edit-layout').click();
      await expect(page.locator('#ed-checks li')).toHaveText(['None: the layout passes.']);
      const v = await (await page.request.get(sample.base + 'api/panel')).json();
      const egt = v.gauges.findIndex((g) => g.name === 'Pelk.Ostrel_EGT');
      const [ex, ey, ew, eh] = v.gauges[egt].picture, top = v.gauges[0].picture[1];
      const box = await page.locator('#panel').boundingBox(), zoom = box.width / v.width;
      await page.locator('#editor-layer .ed-gauge').nth(egt).click();
      await page.mouse.move(box.x + (ex + ew / 2) * zoom, box.y + (ey + eh / 2) * zoom);
      await page.mouse.down();
      await page.mouse.move(box.x + (ex + ew / 2 + 17) * zoom, box.y + (ey + eh / 2 + top - ey + 3) * zoom, { steps: 4 });
      await expect(page.locator('#editor-layer .ed-guide.h')).toHaveCount(1);
      await page.screenshot({ path: info.outputPath('gaugebench-editor.png') });
      // GAUGEBENCH_EDITOR_SCREENSHOT=docs/gaugebench-editor.png renews the manual's picture.
      if (process.env.GAUGEBENCH_EDITOR_SCREENSHOT)
        await page.screenshot({ path: process.env.GAUGEBENCH_EDITOR_SCREENSHOT, clip: { x: 0, y: 0, width: 1100, height: 1180 } });
      await page.mouse.up();
      await poll(async () => (await (await page.request.get(sample.base + 'api/panel')).json()).gauges[egt].picture[1])
        .toBe(top);
    } finally {
      await page.setViewportSize(test.info().project.use.viewport);
      await page.goto('about:blank');
      await sample.stop();
    }
  });

  test('at 390 pixels the editor fits and axe finds no serious fault', async ({ page }) => {
    const { AxeBuilder } = require('@axe-core/playwright');
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await edit(page);
      await page.locator('#editor-layer .ed-gauge').first().focus();
      await page.keyboard.press('Enter');
      const out = await page.evaluate(() => {
        const w = document.documentElement.clientWidth;
        const over = [...document.querySelectorAll('#panel-editor *')]
          .filter((e) => e.getClientRects().length)
          .filter((e) => { const r = e.getBoundingClientRect(); return r.left < -0.5 || r.right > w + 0.5; })
          .map((e) => e.id || e.className || e.textContent.trim().slice(0, 30));
        return { page: document.documentElement.scrollWidth - w, over };
      });
      expect(out).toEqual({ page: 0, over: [] });
      const results = await new AxeBuilder({ page }).setLegacyMode(true).analyze();
      const serious = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join(', ')}`);
      expect(serious).toEqual([]);
    } finally {
      await page.setViewportSize(test.info().project.use.viewport);
    }
  });
});

test('a panel file yet to be made: a new window of a chosen bitmap and size, written whole at the first save', async ({ page }) => {
  const bench = await startBench(['--modules', process.env.GAUGEBENCH_MODULES, '--panel', 'new.cfg', '--window', '02']);
  try {
    fs.copyFileSync(path.join(__dirname, '..', '..', 'resources', 'panel', 'panel.bmp'), path.join(bench.home, 'main.bmp'));
    await page.goto(bench.base);
    await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
    await page.locator('#edit-layout').click();
    await expect(page.locator('#ed-new')).toBeVisible();
    await page.getByLabel('Title', { exact: true }).fill('Main panel');
    await page.getByLabel('Background bitmap', { exact: true }).fill('main.bmp');
    await page.getByLabel('size_mm', { exact: true }).fill('512');
    await page.locator('#ed-new-make').click();
    // The page comes back in edit mode, the window at its bitmap's size.
    await expect(page.locator('#panel-editor')).toBeVisible();
    await expect(page.getByLabel('Background bitmap', { exact: true })).toHaveValue('main.bmp');
    const layout = await (await page.request.get(bench.base + 'api/layout')).json();
    expect([layout.width, layout.height]).toEqual([1024, 640]);
    await page.locator('#ed-module').selectOption('Pelk.Ostrel_EGT');
    await page.locator('#ed-add').click();
    await expect(page.locator('#ed-list li')).toHaveCount(1);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(fs.readFileSync(path.join(bench.home, 'new.cfg'), 'latin1')).toBe(
      '[Window Titles]\r\nWindow02=Main panel\r\n\r\n[Window02]\r\nfile=main.bmp\r\nsize_mm=512\r\n' +
      'gauge00=Pelk.Ostrel_EGT,452,260\r\n');
    expect(fs.existsSync(path.join(bench.home, 'new.cfg.bak'))).toBe(false);
    await expect(page.locator('#ed-new')).toBeHidden();
  } finally {
    await page.goto('about:blank');
    await bench.stop();
  }
});
