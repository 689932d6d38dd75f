// The gauges on the bench page: a control turns a needle and the page
// shows the picture; the mouse and the keyboard reach the gauges' own mouse
// areas, in order, and a held button is let go; a faulting or missing gauge
// is shown as such while the rest runs.
const fs = require('fs');
const path = require('path');
const os = require('os');
const {
  test, expect, poll, here, startBench, withPanelBench, openPage, state, gauge, loggedEvents, brightPixels, canvasPixels,
  pngPixels, clickSteps, slowPresses, expectNothingHeld,
} = require('./fixture');

test('the airspeed set on the page turns the needle the host places', async ({ page, server }) => {
  const { at } = await openPage(page);
  const mph = at('Pelk.Ostrel_MPH', 0, 0).index;
  const before = await (await page.request.get(here.base + `frame/${mph}.png`)).body();
  await page.locator('input[type=number][data-control="var-0x3d"]').fill('100');
  await page.locator('input[type=number][data-control="var-0x3d"]').press('Enter');
  // The host's needle value, and the needle turned all the way to it.
  await poll(async () => {
    const needle = (await gauge(page, mph)).elements.find((e) => e.kind === 'needle');
    return [+needle.value.toFixed(1), Math.abs(needle.direction - needle.target) < 1e-9];
  }).toEqual([115.1, true]);
  const after = await (await page.request.get(here.base + `frame/${mph}.png`)).body();
  expect(after.equals(before)).toBe(false);
  // The page shows the new picture, on its canvas and on the screen (at one
  // panel pixel a screen pixel, where nothing is resampled).
  await poll(() => canvasPixels(page, mph)).toEqual(await pngPixels(page, mph));
  await page.locator('#zoom-pixels').click();
  await poll(() => screenPixels(page, here.base, mph)).toEqual(await pngPixels(page, mph));
});

test('a gauge laid over another stays on top of it while the one beneath changes', async ({ page }) => {
  // The exhaust gauge's left half over the airspeed indicator's right half,
  // its needle's hub among it.
  await withPanelBench(page, {
    'panel.cfg': '[Window00]\nsize_mm=400\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_EGT,60,10\n',
  }, async (panel) => {
    await page.locator('#zoom-pixels').click();
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    await page.request.post(panel.base + 'api/set', { data: { id: 'var-0x3d', value: 100 }, headers: { 'X-Bench-Token': token } });
    await poll(async () => {
      const needle = (await (await page.request.get(panel.base + 'api/gauge/0')).json()).elements.find((e) => e.kind === 'needle');
      return Math.abs(needle.direction - needle.target) < 1e-9 && needle.value > 100;
    }).toBe(true);
    await poll(() => screenPixels(page, panel.base, 1)).toEqual(await pngPixels(page, 1));
  });
});

// What the screen shows of a gauge: RGB bytes, base64, as canvasPixels.
async function screenPixels(page, base, index) {
  const g = (await (await page.request.get(base + 'api/layout')).json()).gauges[index];
  const panel = await page.locator('#panel').boundingBox();
  const shot = await page.screenshot({ clip: { x: panel.x + g.x, y: panel.y + g.y, width: g.width, height: g.height } });
  return page.evaluate(async (png) => {
    const img = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0))]));
    const c = new OffscreenCanvas(img.width, img.height), g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  }, shot.toString('base64'));
}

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
  await page.evaluate(async () => (await import('/assets/bench.js')).bench.mouseSent());
  const held = await state(page);
  await poll(async () => (await state(page)).frame).toBeGreaterThan(held.frame + 8);
  const sent = await dialEvents();
  expect(new Set(sent)).toEqual(new Set(['0x10157']));
  expect((await state(page)).logTotal).toBe(held.logTotal);
});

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
  // Each area has a name of its own, so that a screen reader tells them apart.
  const names = await page.locator('#panel .area').evaluateAll((areas) => areas.map((a) => a.getAttribute('aria-label')));
  expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([]);
});

// A module folder of its own: the airspeed indicator and the test module
// that misbehaves as its mode (0xF00D) says.
function rogueModules() {
  const modules = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-modules-'));
  const so = (dir, name) => fs.symlinkSync(path.join(dir, name + '.so'), path.join(modules, name + '.so'));
  so(process.env.GAUGEBENCH_MODULES, 'Pelk.Ostrel_MPH');
  so(process.env.GAUGEBENCH_FIXTURES, 'Rogue');
  return modules;
}

test('a panel configuration: a faulting gauge shows its error, a missing one is listed, the rest runs', async ({ page }) => {
  // The test module overruns its text at every update (mode 5).
  const modules = rogueModules();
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
    // The placeholder shows its whole text, and Tab reaches it: axe finds
    // no scrollable region out of the keyboard's reach.
    const missing = page.locator('#panel .gauge-error[data-gauge="Pelk.Ostrel_Nonesuch"]');
    expect(await missing.evaluate((e) => [e.scrollHeight - e.clientHeight, e.scrollWidth - e.clientWidth, e.tabIndex]))
      .toEqual([0, 0, 0]);
    const { AxeBuilder } = require('@axe-core/playwright');
    const results = await new AxeBuilder({ page }).include('#panel').setLegacyMode(true).analyze();
    expect(results.violations.map((v) => v.id)).toEqual([]);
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

test('a gauge whose failure list has no end shows its fault, and the bench reads no record past its list', async ({ page }) => {
  // Mode 15: the needle's failure list runs to the end of its array with no
  // end record; the panel's failures, the layout and every frame's look at
  // the gauge go by the records the host counted (the sanitizers stop any
  // read past them).
  const modules = rogueModules();
  const panel = await startBench(['--modules', modules, '--panel', 'panel.cfg', '--set-int', '0xF00D=15'], {
    'panel.cfg': '[Window00]\nsize_mm=400\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Rogue,250,10,151\n',
  });
  try {
    await page.goto(panel.base);
    await expect(page.locator('#panel .gauge-error[data-gauge="Rogue"]')).toContainText('its failure list has no end record');
    const layout = await (await page.request.get(panel.base + 'api/layout')).json();
    expect(layout.failures.filter((f) => f.gauges.includes('Rogue'))).toEqual([]);
    const s = await (await page.request.get(panel.base + 'api/state')).json();
    await poll(async () => (await (await page.request.get(panel.base + 'api/state')).json()).frame)
      .toBeGreaterThan(s.frame + 2);
  } finally {
    await page.goto('about:blank');
    await panel.stop();
    fs.rmSync(modules, { recursive: true, force: true });
  }
});
