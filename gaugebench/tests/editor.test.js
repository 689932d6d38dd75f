// The panel editor on the bench page: gauges dragged, sized, added,
// reordered, removed, aligned and snapped, by the mouse and the keyboard;
// saved into the panel file, which changes only in the lines moved; a new
// file; a window without a bitmap; the page keeping to the layout it shows
// (its asks for a gauge, clicks and readings) while the bench moves on.
const fs = require('fs');
const path = require('path');
const { test, expect, poll, startBench, withPanelBench } = require('./fixture');
const { describeEditor } = require('./editor_fixture');

describeEditor('the panel editor', (editor) => {
  const { original, file, view, edit, dragBy, settled, focused } = editor;

  test('the keyboard goes on working after each change: focus stays on the gauge, Tab goes on from it', async ({ page }) => {
    const { at, zoom } = await edit(page);
    const x = async (i) => (await view(page)).gauges[i]?.x;
    const knob = 'Pelk.Ostrel_ADF_Knob2', egt = 'Pelk.Ostrel_EGT';
    // Not even for a moment does the focus go to nothing.
    await page.evaluate(() => {
      window.focusLost = 0;
      document.addEventListener('focusout', (e) => { if (!e.relatedTarget) window.focusLost += 1; });
    });
    // Dropped, undone and redone by the keys.
    const [px, py, pw, ph] = (await view(page)).gauges[1].picture;
    await dragBy(page, await at(px + pw / 2, py + ph / 2), 10 * zoom, 0);
    await settled(page);
    expect([await x(1), await focused(page)]).toEqual([310, knob]);
    for (const [key, to] of [['Control+z', 300], ['Control+y', 310], ['ArrowRight', 311], ['Shift+ArrowDown', 311]]) {
      await page.keyboard.press(key);
      await settled(page);
      expect([await x(1), await focused(page)], key).toEqual([to, knob]);
    }
    expect((await view(page)).gauges[1].y).toBe(50);
    expect(await page.evaluate(() => window.focusLost)).toBe(0);
    // Tab goes on from it, in the panel's order, and back.
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe(egt);
    await page.keyboard.press('Shift+Tab');
    expect(await focused(page)).toBe(knob);
    // Removed: the next gauge takes the focus; undone, the knob is back, selected and focused.
    await page.keyboard.press('Delete');
    await settled(page);
    expect([(await view(page)).gauges.length, await focused(page)]).toEqual([2, egt]);
    await page.keyboard.press('Control+z');
    await settled(page);
    expect([(await view(page)).gauges.length, await focused(page)]).toEqual([3, knob]);
    await expect(page.locator(`#editor-layer .ed-gauge[data-gauge="${knob}"]`)).toHaveAttribute('aria-pressed', 'true');
    // Sized by its corner: still there.
    await page.locator('#editor-layer .ed-gauge').first().click({ position: { x: 5, y: 5 } });
    const [ax, ay, aw, ah] = (await view(page)).gauges[0].picture;
    await dragBy(page, await at(ax + aw - 1, ay + ah - 1), 30 * zoom, 30 * zoom);
    await settled(page);
    expect(await focused(page)).toBe('Pelk.Ostrel_MPH');
    await page.keyboard.press('Control+z');
    await settled(page);
    expect([(await view(page)).gauges[0].picture[2], await focused(page)]).toEqual([aw, 'Pelk.Ostrel_MPH']);
    // The last gauge removed: the one before it takes the focus.
    await page.locator(`#editor-layer .ed-gauge[data-gauge="${egt}"]`).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Delete');
    await settled(page);
    expect([(await view(page)).gauges.length, await focused(page)]).toEqual([2, knob]);
  });

  test('edits faster than the page lays out: no ask for a gauge reaches a layout it was not made for', async ({ page }) => {
    await edit(page);
    // The page's changes of layout and its asks for a gauge's areas, each
    // held until the case lets it go, so that a removal lands on the bench
    // while the page lays out the move before it.
    const held = { change: [], gauge: [] };
    let holding = true;
    const hold = (list) => async (route) => {
      if (holding) await new Promise((go) => list.push(go));
      await route.continue();
    };
    await page.route('**/api/panel/layout', hold(held.change));
    await page.route('**/api/gauge/*', hold(held.gauge));
    const egt = page.locator('#editor-layer .ed-gauge').nth(2);
    await egt.focus();
    await egt.press('ArrowRight');
    await poll(() => held.change.length).toBe(1);
    // The removal waits for the move's answer, then goes out at once.
    await egt.press('Delete');
    held.change.shift()();
    await poll(() => held.gauge.length).toBe(1);
    await poll(() => held.change.length).toBe(1);
    held.change.shift()();
    await poll(async () => (await view(page)).gauges.length).toBe(2);
    holding = false;
    for (const go of held.gauge.splice(0)) go();
    await settled(page);
    // Laid out for the layout now: each gauge's details its own, each area
    // button on a gauge still there.
    const shown = await page.evaluate(async () => {
      const { bench } = await import('/assets/bench.js');
      return { details: bench.details.map((d) => d.name), areas: [...document.querySelectorAll('#panel .area')].map((b) => b.dataset.gauge) };
    });
    expect(shown.details).toEqual(['Pelk.Ostrel_MPH', 'Pelk.Ostrel_ADF_Knob2']);
    expect(shown.areas.length).toBeGreaterThan(0);
    expect(shown.areas.filter((name) => !shown.details.includes(name))).toEqual([]);
  });

  test('a mouse area focused or clicked on a layout another page has changed since reaches no gauge', async ({ page }) => {
    const base = editor.bench.base;
    await page.goto(base);
    await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
    const area = page.locator('#panel .area[data-gauge="Pelk.Ostrel_ADF_Knob2"]').first();
    await area.focus();
    await expect(page.locator('#pointer')).toContainText('Radio compass knob');
    const pointed = await page.locator('#pointer').textContent();
    // The page learns of the next layout only when the case lets it.
    let learn;
    const learnt = new Promise((go) => { learn = go; });
    await page.route('**/api/layout', async (route) => { await learnt; await route.continue(); });
    // Another page swaps the knob and the exhaust gauge.
    const v = await view(page);
    const gauges = v.gauges.map(({ source, name, x, y, width }) => ({ source, name, x, y, width }));
    [gauges[1].x, gauges[1].y, gauges[2].x, gauges[2].y] = [gauges[2].x, gauges[2].y, gauges[1].x, gauges[1].y];
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    const swapped = await page.request.post(base + 'api/panel/layout',
                                            { data: { gauges, revision: v.layoutRevision }, headers: { 'X-Bench-Token': token } });
    expect((await swapped.json()).changed).toBeFalsy();
    // Focused afresh: what lies there now is not said as the knob's.
    await area.blur();
    const hit = page.waitForResponse('**/api/hit*');
    await area.focus();
    expect(await (await hit).json()).toMatchObject({ stale: true });
    await expect(page.locator('#pointer')).toHaveText(pointed);
    const since = (await (await page.request.get(base + 'api/state')).json()).logTotal;
    const answer = page.waitForResponse('**/api/mouse');
    await page.keyboard.press('Enter');
    expect(await (await answer).json()).toMatchObject({ stale: true });
    await page.evaluate(async () => (await import('/assets/bench.js')).bench.mouseSent());
    expect((await (await page.request.get(base + `api/state?log=${since}`)).json()).log).toEqual([]);
    learn();
    await poll(() => page.evaluate(async () => (await import('/assets/bench.js')).bench.layout.gauges[2].x)).toBe(gauges[2].x);
  });

  test('areas the page asked for on a layout it has since left are not made', async ({ page }) => {
    const base = editor.bench.base;
    // The knob's areas, asked for on the first layout, come only once the
    // page has laid out the next.
    let first = null, late = null;
    await page.route('**/api/gauge/*', async (route) => {
      const url = new URL(route.request().url()), layout = url.searchParams.get('layout');
      first ??= layout;
      if (layout !== first || !url.pathname.endsWith('/1')) return route.continue();
      const response = await route.fetch();
      await new Promise((go) => { late = go; });
      await route.fulfill({ response });
    });
    await page.goto(base);
    await poll(() => late !== null).toBe(true);
    // Another page moves the knob 100 pixels right.
    const v = await view(page);
    const gauges = v.gauges.map(({ source, name, x, y, width }) => ({ source, name, x, y, width }));
    gauges[1].x += 100;
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    await page.request.post(base + 'api/panel/layout', { data: { gauges, revision: v.layoutRevision }, headers: { 'X-Bench-Token': token } });
    const knob = page.locator('#panel .area[data-gauge="Pelk.Ostrel_ADF_Knob2"]');
    const lefts = () => knob.evaluateAll((buttons) => buttons.map((b) => parseFloat(b.style.left)));
    const to = (await (await page.request.get(base + 'api/layout')).json()).gauges[1].originX;
    await poll(async () => (await lefts()).length).toBeGreaterThan(0);
    const laidOut = await lefts();
    // The late answer taken in, and a turn of the page's tasks after it.
    const answered = page.waitForEvent('requestfinished', (r) => r.url().includes(`layout=${first}`) && r.url().includes('/1?'));
    late();
    await answered;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(laidOut.every((x) => x >= to)).toBe(true);
    expect(await lefts()).toEqual(laidOut);
  });

  test('a gauge dragged 20 pixels and saved changes only its line; undo brings it back', async ({ page }) => {
    const { at, zoom } = await edit(page);
    const before = (await view(page)).gauges[0];
    const [px, py, pw, ph] = before.picture;
    await dragBy(page, await at(px + pw / 2, py + ph / 2), 20 * zoom, 20 * zoom);
    await poll(async () => (await view(page)).gauges[0]).toMatchObject({ x: 40, y: 50 });
    await expect(page.locator('#ed-line')).toHaveText('gauge00=Pelk.Ostrel_MPH, 40, 50 // airspeed');
    await expect(page.locator('#ed-x')).toHaveValue('40');
    // The page's own picture of the gauge went with it, laid out afresh.
    const drawnAt = (await (await page.request.get(editor.bench.base + 'api/layout')).json()).gauges[0];
    expect(drawnAt.originX).toBe(40);
    await poll(() => page.evaluate(async () => {
      const c = (await import('/assets/bench.js')).bench.canvases[0];
      return [c.style.left, c.style.top, c.style.transform];
    })).toEqual([`${drawnAt.x}px`, `${drawnAt.y}px`, '']);

    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(file()).toBe(original.replace('gauge00=Pelk.Ostrel_MPH, 20, 30', 'gauge00=Pelk.Ostrel_MPH, 40, 50'));
    expect(fs.readFileSync(path.join(editor.bench.home, 'panel.cfg.bak'), 'latin1')).toBe(original);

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
    fs.writeFileSync(path.join(editor.bench.home, 'panel.cfg'), theirs);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-conflict')).toBeVisible();
    await expect(page.locator('#ed-conflict')).toContainText('changed on disk');
    expect(file()).toBe(theirs);
    expect(fs.existsSync(path.join(editor.bench.home, 'panel.cfg.bak'))).toBe(false);
    await page.locator('#ed-take').click();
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

  test('added gauges: their controls and failure switches at once, only modules not on the panel offered, each in free space in view', async ({ page }) => {
    await edit(page);
    const offered = () => page.locator('#ed-module option').allTextContents();
    expect(await offered()).not.toContain('Pelk.Ostrel_MPH');
    const added = [];
    for (const name of ['Pelk.Ostrel_Autopilot', 'Pelk.Ostrel_ADF_Crank', 'Pelk.Ostrel_ADF_Ident']) {
      await page.locator('#ed-module').selectOption(name);
      await page.locator('#ed-add').click();
      await settled(page);
      expect(await offered()).not.toContain(name);
      added.push(name);
    }
    // What the bench lays out now has its controls and failure switches on the page.
    const layout = await (await page.request.get(editor.bench.base + 'api/layout')).json();
    expect(layout.groups.map((g) => g.gauge)).toContain('Pelk.Ostrel_Autopilot');
    await expect(page.locator('#controls fieldset')).toHaveCount(layout.groups.length);
    expect(await page.locator('#controls fieldset').evaluateAll((sets) => sets.map((f) => f.dataset.gauge)))
      .toEqual(layout.groups.map((g) => g.gauge));
    await expect(page.locator('#failures input[data-failure]')).toHaveCount(layout.failures.length);
    await expect(page.locator('input[type=checkbox][data-control="var-0x67"]')).toHaveCount(1);
    // None over another gauge, and each inside the window.
    const v = await view(page);
    const boxes = v.gauges.map((g) => g.picture);
    for (const name of added) {
      const [x, y, w, h] = v.gauges.find((g) => g.name === name).picture;
      expect(x >= 0 && y >= 0 && x + w <= v.width && y + h <= v.height, `${name} in the window`).toBe(true);
      const over = boxes.filter(([bx, by, bw, bh]) => !(bx === x && by === y) && x < bx + bw && bx < x + w && y < by + bh && by < y + h);
      expect(over, `${name} over another`).toEqual([]);
    }
    // Removed again: its controls go.
    await page.getByRole('button', { name: 'Remove Pelk.Ostrel_Autopilot' }).click();
    await settled(page);
    await expect(page.locator('input[type=checkbox][data-control="var-0x67"]')).toHaveCount(0);
    // The boost gauge added: its climb and table editor with it; removed, they go.
    await expect(page.locator('#boost')).toBeHidden();
    await page.locator('#ed-module').selectOption('boostgauge');
    await page.locator('#ed-add').click();
    await settled(page);
    await expect(page.locator('#table-text')).toHaveValue(/\[maptable0\]/);
    await expect(page.locator('#climb')).toBeVisible();
    await page.getByRole('button', { name: 'Remove boostgauge' }).click();
    await settled(page);
    await expect(page.locator('#boost')).toBeHidden();
  });

  test('the sample panel in edit mode passes its checks; a gauge dragged near another shows the guide it snaps to', async ({ page }, info) => {
    const root = path.join(__dirname, '..', '..');
    const files = {
      'panel.cfg': fs.readFileSync(path.join(root, 'panel.cfg.sample')),
      'panel.bmp': fs.readFileSync(path.join(root, 'resources', 'panel', 'panel.bmp')),
    };
    await page.setViewportSize({ width: 1100, height: 1500 });
    try {
      await withPanelBench(page, files, async (sample) => {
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
      });
    } finally {
      await page.setViewportSize(test.info().project.use.viewport);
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

test('a window without a bitmap is given its size in the editor, and the save writes it', async ({ page }) => {
  await withPanelBench(page, {
    'panel.cfg': '[Window00]\nsize_mm=500,200\ngauge00=Pelk.Ostrel_ADF_Knob2,10,10\n',
  }, async (bench) => {
    await page.locator('#edit-layout').click();
    await expect(page.getByLabel('width, mm')).toHaveValue('500');
    await expect(page.getByLabel('height, mm')).toHaveValue('200');
    await page.getByLabel('height, mm').fill('320');
    await page.locator('#ed-size-set').click();
    const layout = async () => (await page.request.get(bench.base + 'api/layout')).json();
    await poll(async () => (await layout()).height).toBe(320);
    // The page laid out for it: the panel as tall as the window.
    await poll(() => page.evaluate(async () => (await import('/assets/bench.js')).bench.layout.height)).toBe(320);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1')).toMatch(/size_mm=500,320\r?\n/);
  });
});

test('readings of a layout the page is yet to lay out are not shown on its gauges', async ({ page }) => {
  await withPanelBench(page, {
    'panel.cfg': '[Window00]\nsize_mm=800,420\ngauge00=Pelk.Ostrel_MPH,20,30\ngauge01=Pelk.Ostrel_EGT,420,200\n' +
                 'gauge02=Pelk.Ostrel_ADF_Knob2,300,40\ngauge03=Pelk.Nothing,600,10\n',
  }, async (bench) => {
    const needle = page.locator('[data-needle="Pelk.Ostrel_MPH"]');
    await expect(needle).toHaveText('The needle reads 0.0 mph');
    // The page learns of the next layout only when the case lets it.
    let learn;
    const learnt = new Promise((go) => { learn = go; });
    await page.route('**/api/layout', async (route) => { await learnt; await route.continue(); });
    // Another page takes the airspeed off: every gauge after it moves up one.
    const v = await (await page.request.get(bench.base + 'api/panel')).json();
    const gauges = v.gauges.slice(1).map(({ source, name, x, y, width }) => ({ source, name, x, y, width }));
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    const headers = { 'X-Bench-Token': token };
    await page.request.post(bench.base + 'api/panel/layout', { data: { gauges, revision: v.layoutRevision }, headers });
    // The radio tuned: shown once a state of the new layout is.
    await page.request.post(bench.base + 'api/set', { data: { id: 'adf-frequency', value: 1234 }, headers });
    await expect(page.locator('input[data-control="adf-frequency"]').first()).toHaveValue('1234');
    // The exhaust gauge's needle is not the airspeed's, nor the missing module's fault the knob's.
    await expect(needle).toHaveText('The needle reads 0.0 mph');
    await expect(page.locator('.gauge-error[data-gauge="Pelk.Ostrel_ADF_Knob2"]')).toBeHidden();
    learn();
    await expect(needle).toHaveCount(0);
  });
});

test('the pointer over a window given a new size finds the gauge under it', async ({ page }) => {
  await withPanelBench(page, { 'panel.cfg': '[Window00]\nsize_mm=500,200\ngauge00=Pelk.Ostrel_ADF_Knob2,10,140\n' }, async (bench) => {
    const token = await page.locator('meta[name="bench-token"]').getAttribute('content');
    await page.request.post(bench.base + 'api/panel/window', { data: { sizeMm: 500, heightMm: 400 }, headers: { 'X-Bench-Token': token } });
    await poll(() => page.evaluate(async () => (await import('/assets/bench.js')).bench.layout.height)).toBe(400);
    const layout = await (await page.request.get(bench.base + 'api/layout')).json();
    const knob = layout.gauges[0], box = await page.locator('#panel').boundingBox(), zoom = box.width / layout.width;
    await poll(async () => (await page.locator('#panel').boundingBox()).height).toBeCloseTo(400 * zoom, 0);
    await page.mouse.move(box.x + (knob.x + knob.width / 2) * zoom, box.y + (knob.y + knob.height / 2) * zoom);
    await expect(page.locator('#pointer')).toContainText('Radio compass knob');
  });
});
