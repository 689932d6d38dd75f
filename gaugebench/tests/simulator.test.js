// The simulator side on the bench page: the controls in the instrument's
// terms, the climb's chart, the scenes, and the requests the bench refuses.
const http = require('http');
const {
  test, testEngineOff, expect, poll, here, openPage, hex, state, gauge, post, loggedEvents,
} = require('./fixture');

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
  const egt = (await (await page.request.get(here.base + 'api/layout')).json()).gauges.findIndex((g) => g.name === 'Pelk.Ostrel_EGT');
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
  await poll(() => page.evaluate(async () => { const d = (await import('/assets/bench.js')).bench.strip.data; return d[1][d[1].length - 1]; })).toBe(120);
  await page.locator('#strip-source').selectOption('needle:Pelk.Ostrel_MPH');
  await poll(() => page.evaluate(async () => { const d = (await import('/assets/bench.js')).bench.strip.data; return +(d[1][d[1].length - 1] || 0).toFixed(1); }))
    .toBe(138.1);   // 120 knots in miles per hour
  await page.locator('#strip-source').selectOption('');
});

test('the climb charts the manifold pressure the boost gauge writes; the page as a picture', async ({ page, server }, info) => {
  await openPage(page);
  // The engine switch says what each gauge makes of it, as the bench describes the gauge.
  await expect(page.locator('[data-gauge="boostgauge"] [data-shows="var-0x83"]'))
    .toHaveText('while on, the boost peak follows the scale value N');
  await expect(page.locator('[data-gauge="Pelk.Ostrel_EGT"] [data-shows="var-0x83"]')).toContainText('warm-up term');
  await page.locator('#climb-from').fill('0');
  await page.locator('#climb-to').fill('20000');
  await page.locator('#climb-step').fill('1000');
  await page.locator('#climb').click();
  await poll(async () => { const s = await state(page); return !s.climbing && s.climb.length; }).toBe(21);
  await poll(() => page.evaluate(async () => (await import('/assets/bench.js')).bench.chart.data[0].length)).toBe(21);
  const chart = await page.evaluate(async () => (await import('/assets/bench.js')).bench.chart.data.map((series) => Array.from(series)));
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

test('foreign hosts, missing tokens and bad requests change nothing', async ({ page, server }) => {
  await openPage(page);
  const foreign = await new Promise((resolve) => {
    http.get({ host: '127.0.0.1', port: here.port, path: '/api/state', headers: { Host: `attacker.example:${here.port}` } },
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
  expect((await page.request.get(here.base + 'frame/99.png', { failOnStatusCode: false })).status()).toBe(400);
  const after = await state(page);
  expect(after.values).toEqual(before.values);
  expect(after.logTotal).toBe(before.logTotal);
  expect(after.failures).toEqual(before.failures);
});
