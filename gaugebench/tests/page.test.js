// The bench page as a page: the layout's notices, any width, axe's
// accessibility check, its CPU (a figure), and a bench restarted under it.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { browserProcesses, cpuOf } = require('./browser_cpu');
const {
  test, testAtPanelRate, expect, poll, here, startBench, withPanelBench, openPage, state, post,
} = require('./fixture');

test('a window without its bitmap: one pixel a millimetre, and the layout checks stay on the page', async ({ page }) => {
  await withPanelBench(page, {
    'panel.cfg': '[Window00]\nfile=not_drawn_yet.bmp\nsize_mm=500,200\n' +
                 'gauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_ADF_Knob2,200,40\n' +
                 'gauge02=Pelk.Ostrel_ADF_Crank,300,40\n',
  }, async (panel) => {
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
  });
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

  test('a bench restarted in edit mode: the page comes back in edit mode, with the unsaved layout and its history', async ({ page }) => {
    // One panel file for both benches, outside either's folder.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-restart-'));
    const file = path.join(dir, 'panel.cfg');
    fs.writeFileSync(file, '[Window00]\nsize_mm=600,300\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_EGT,300,10\n');
    const args = ['--modules', process.env.GAUGEBENCH_MODULES, '--panel', file];
    const view = async (bench) => (await page.request.get(bench.base + 'api/panel')).json();
    const first = await startBench(args);
    let second, firstRunning = true;
    try {
      await page.goto(first.base);
      await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
      await page.locator('#edit-layout').click();
      await page.locator('#editor-layer .ed-gauge').nth(1).focus();
      await page.keyboard.press('ArrowRight');
      await page.evaluate(async () => (await import('/assets/editor_edits.js')).settle());
      expect((await view(first)).gauges[1].x).toBe(301);
      firstRunning = false;
      await first.stop();
      await expect(page.locator('#away')).toBeVisible();
      second = await startBench(args, {}, { port: first.port });
      await poll(async () => (await view(second)).gauges[1].x, { timeout: 5000 }).toBe(301);
      await expect(page.locator('#panel-editor')).toBeVisible();
      await expect(page.locator('#edit-layout')).toHaveAttribute('aria-pressed', 'true');
      await page.locator('#ed-undo').click();
      await poll(async () => (await view(second)).gauges[1].x).toBe(300);
    } finally {
      await page.goto('about:blank');   // the page would find the bench gone
      if (firstRunning) await first.stop();
      if (second) await second.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a panel file changed while the bench was away: the unsaved layout goes onto it, and where both moved a gauge the user chooses', async ({ page }) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-restart-'));
    const file = path.join(dir, 'panel.cfg');
    const original = '[Window00]\r\nsize_mm=600,300\r\ngauge00=Pelk.Ostrel_MPH,10,10\r\ngauge01=Pelk.Ostrel_EGT,300,10\r\n';
    fs.writeFileSync(file, original);
    const args = ['--modules', process.env.GAUGEBENCH_MODULES, '--panel', file];
    const view = async (bench) => (await page.request.get(bench.base + 'api/panel')).json();
    const places = async (bench) => (await view(bench)).gauges.map((g) => [g.x, g.y]);
    let bench = await startBench(args), running = true;
    // The bench stopped, the file changed meanwhile, the bench started again on its port.
    const restart = async (text) => {
      running = false;
      await bench.stop();
      await expect(page.locator('#away')).toBeVisible();
      fs.writeFileSync(file, text);
      bench = await startBench(args, {}, { port: bench.port });
      running = true;
    };
    try {
      await page.goto(bench.base);
      await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
      await page.locator('#edit-layout').click();
      const egt = page.locator('#editor-layer .ed-gauge').nth(1);
      await egt.focus();
      await page.keyboard.press('ArrowRight');
      await page.evaluate(async () => (await import('/assets/editor_edits.js')).settle());
      // Another program moved the airspeed and added a comment.
      const theirs = original.replace('MPH,10,10', 'MPH,10,20') + '// by hand\r\n';
      await restart(theirs);
      await poll(() => places(bench), { timeout: 5000 }).toEqual([[10, 20], [301, 10]]);
      await expect(page.locator('#panel-editor')).toBeVisible();
      await page.locator('#ed-save').click();
      await expect(page.locator('#ed-state')).toHaveText(/Saved/);
      expect(fs.readFileSync(file, 'latin1')).toBe(theirs.replace('EGT,300,10', 'EGT,301,10'));

      // Both moved the exhaust gauge: the page asks, showing both lines.
      await egt.focus();
      await page.keyboard.press('ArrowDown');
      await page.evaluate(async () => (await import('/assets/editor_edits.js')).settle());
      await restart(fs.readFileSync(file, 'latin1').replace('EGT,301,10', 'EGT,350,10'));
      const item = page.locator('#ed-conflict li[data-key="Pelk.Ostrel_EGT"]');
      await expect(item.locator('code')).toHaveText(['gauge01=Pelk.Ostrel_EGT,301,11', 'gauge01=Pelk.Ostrel_EGT,350,10'],
                                                     { timeout: 5000 });
      await page.locator('#ed-merge').click();
      await poll(() => places(bench)).toEqual([[10, 20], [301, 11]]);
    } finally {
      await page.goto('about:blank');   // the page would find the bench gone
      if (running) await bench.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
