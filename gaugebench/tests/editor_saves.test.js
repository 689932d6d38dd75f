// The panel editor's work kept: a save refused because the file changed
// on disk or another page changed the layout, put onto what is there now;
// changes made while the bench is slow; the layout across a reload.
const fs = require('fs');
const path = require('path');
const { test, expect, poll } = require('./fixture');
const { describeEditor } = require('./editor_fixture');

describeEditor('the panel editor\'s work kept', (editor) => {
  const { original, file, view, edit, settled } = editor;

  test('a refused save puts the page\'s edits onto the file as it is now; where both moved a gauge, the user chooses', async ({ page }) => {
    await edit(page);
    const box = (i) => page.locator('#editor-layer .ed-gauge').nth(i);
    await box(0).focus();
    await box(0).press('ArrowRight');
    await settled(page);
    // Another program moved the EGT and added a comment: no gauge changed on both sides.
    const theirs = original.replace('420,200', '400,100').replace('// the radio', '// the radio, by hand');
    fs.writeFileSync(path.join(editor.bench.home, 'panel.cfg'), theirs);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-conflict')).toContainText('changed on disk');
    await expect(page.locator('#ed-conflict li')).toHaveCount(0);
    await page.locator('#ed-merge').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(file()).toBe(theirs.replace('Pelk.Ostrel_MPH, 20, 30', 'Pelk.Ostrel_MPH, 21, 30'));
    // Later saves go through.
    await box(0).focus();
    await box(0).press('ArrowDown');
    await settled(page);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved/);
    expect(file()).toContain('Pelk.Ostrel_MPH, 21, 31');

    // Both moved the knob: which line is which is shown; the disk's chosen.
    await box(1).focus();
    await box(1).press('ArrowLeft');
    await settled(page);
    fs.writeFileSync(path.join(editor.bench.home, 'panel.cfg'), file().replace('Knob2,300,40,90', 'Knob2,310,40,90'));
    await page.locator('#ed-save').click();
    const item = page.locator('#ed-conflict li[data-key="Pelk.Ostrel_ADF_Knob2"]');
    await expect(item).toContainText('read as "gauge01=Pelk.Ostrel_ADF_Knob2,300,40,90"');
    await expect(item.locator('code')).toHaveText(['gauge01=Pelk.Ostrel_ADF_Knob2,299,40,90', 'gauge01=Pelk.Ostrel_ADF_Knob2,310,40,90']);
    // The offer as a page: axe finds no serious fault in it.
    const { AxeBuilder } = require('@axe-core/playwright');
    const results = await new AxeBuilder({ page }).include('#panel-editor').setLegacyMode(true).analyze();
    expect(results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id)).toEqual([]);
    await item.getByLabel(/on disk/).check();
    await page.locator('#ed-merge').click();
    await expect(page.locator('#ed-state')).toHaveText(/Saved|not saved/);
    await poll(() => file()).toContain('Knob2,310,40,90');
    expect(file()).toContain('Pelk.Ostrel_MPH, 21, 31');
  });

  test('two pages: a move made on each, and the save keeps both', async ({ page }) => {
    await edit(page);
    const other = await page.context().browser().newPage();
    try {
      await other.goto(editor.bench.base);
      await poll(() => other.locator('#status').textContent()).toMatch(/frame \d+/);
      await other.locator('#edit-layout').click();
      await other.locator('#editor-layer .ed-gauge').nth(2).focus();
      await other.keyboard.press('ArrowUp');
      await settled(other);
      // This page's move is put onto the other's, and so is its save.
      const knob = page.locator('#editor-layer .ed-gauge').nth(1);
      await knob.focus();
      await knob.press('ArrowDown');
      await settled(page);
      await poll(async () => (await view(page)).gauges.map((g) => g.y)).toEqual([30, 41, 199]);
      await page.locator('#ed-save').click();
      await expect(page.locator('#ed-state')).toHaveText(/Saved/);
      expect(file()).toContain('Knob2,300,41,90');
      expect(file()).toContain('EGT,420,199');

      // Both move the EGT, this page before it has followed the other's move
      // (its look at the bench's layout held back): it is shown the two
      // lines, and keeps its own.
      const held = [];
      await page.route('**/api/panel', (route) => { held.push(route); });
      const egtOther = other.locator('#editor-layer .ed-gauge').nth(2);
      await egtOther.focus();
      await other.keyboard.press('ArrowLeft');
      await settled(other);
      const egt = page.locator('#editor-layer .ed-gauge').nth(2);
      await egt.focus();
      await page.keyboard.press('ArrowRight');
      await settled(page);
      const item = page.locator('#ed-conflict li[data-key="Pelk.Ostrel_EGT"]');
      await expect(item.locator('code')).toHaveText(['gauge02=Pelk.Ostrel_EGT,421,199', 'gauge02=Pelk.Ostrel_EGT,419,199']);
      await page.unroute('**/api/panel');
      for (const route of held) await route.continue();
      await item.locator('input[value="mine"]').check();
      await page.locator('#ed-merge').click();
      await settled(page);
      await poll(async () => (await view(page)).gauges[2].x).toBe(421);
      await page.locator('#ed-save').click();
      await expect(page.locator('#ed-state')).toHaveText(/Saved/);
      expect(file()).toContain('EGT,421,199');
    } finally {
      await other.close();
    }
  });

  test('changes made while the bench is slow to answer each go through, in order', async ({ page }) => {
    await edit(page);
    await page.route('**/api/panel/layout', async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 150));
      await route.continue();
    });
    try {
      await page.getByRole('button', { name: 'Move Pelk.Ostrel_MPH down' }).click();
      await page.getByRole('button', { name: 'Move Pelk.Ostrel_MPH down' }).click();
      await settled(page);
      expect((await view(page)).gauges.map((g) => g.name)).toEqual(
        ['Pelk.Ostrel_ADF_Knob2', 'Pelk.Ostrel_EGT', 'Pelk.Ostrel_MPH']);
      await expect(page.locator('#ed-conflict')).toBeHidden();
    } finally {
      await page.unroute('**/api/panel/layout');
    }
  });

  // Whether the file holds the layout is the bench's word, not the page's
  // memory: a page opened on a layout another page changed says it is not
  // saved, and says so no more once it is.
  test('a page opened on a layout changed and not saved says so', async ({ page }) => {
    await edit(page);
    const box = page.locator('#editor-layer .ed-gauge').nth(0);
    await box.focus();
    await box.press('ArrowRight');
    await settled(page);
    await expect(page.locator('#ed-state')).toHaveText('Changes not saved yet.');
    const other = await page.context().browser().newPage();
    try {
      await other.goto(editor.bench.base);
      await poll(() => other.locator('#status').textContent()).toMatch(/frame \d+/);
      await other.locator('#edit-layout').click();
      await expect(other.locator('#ed-state')).toHaveText('Changes not saved yet.');
      await other.locator('#ed-save').click();
      await expect(other.locator('#ed-state')).toHaveText(/^Saved/);
      expect(file()).toContain('Pelk.Ostrel_MPH, 21, 30');
      // Moved back: the file no longer holds what the page shows.
      await other.locator('#editor-layer .ed-gauge').nth(0).focus();
      await other.keyboard.press('ArrowLeft');
      await settled(other);
      await expect(other.locator('#ed-state')).toHaveText('Changes not saved yet.');
    } finally {
      await other.close();
    }
  });

  // A save reads the file again and numbers its gauges afresh: a change
  // made while the save is on its way (typed, or a burst of arrow keys) is
  // neither lost nor sent under the old numbers, which would name one
  // gauge's line for another.
  test('changes made while a save is on its way are kept, and saved next', async ({ page }) => {
    await edit(page);
    await page.getByRole('button', { name: 'Move Pelk.Ostrel_MPH down' }).click();
    const mph = page.locator('#editor-layer .ed-gauge').nth(1);
    await settled(page);
    // The save's answer held back until the change below is made.
    let release;
    await page.route('**/api/panel/save', async (route) => {
      const response = await route.fetch();
      await new Promise((resolve) => { release = resolve; });
      await route.fulfill({ response });
    });
    for (const how of ['typed', 'keys']) {
      release = null;
      await page.locator('#ed-save').click();
      await poll(() => file()).toContain(how === 'typed' ? '\r\ngauge00=Pelk.Ostrel_ADF_Knob2' : 'MPH, 25, 30');
      await poll(() => !!release).toBe(true);
      if (how === 'typed') {
        await page.locator('#ed-list .ed-pick', { hasText: 'Pelk.Ostrel_MPH' }).click();
        await page.locator('#ed-x').fill('25');
        await page.locator('#ed-x').press('Enter');
      } else {
        await mph.focus();
        await page.keyboard.press('ArrowDown');
      }
      const read = page.waitForResponse((r) => r.url().endsWith('/api/panel') && r.request().method() === 'GET');
      release();
      await read;
      // Looked at while the burst of keys goes on (it ends 350 ms after its last key).
      await expect(page.locator('#ed-state')).toHaveText('Changes not saved yet.');
      await settled(page);
      await page.evaluate(async () => (await import('/assets/editor_edits.js')).settle());
      await expect(page.locator('#ed-message')).not.toContainText('refused');
      await expect(page.locator('#ed-state')).toHaveText('Changes not saved yet.');
    }
    await page.unroute('**/api/panel/save');
    expect((await view(page)).gauges.map((g) => [g.source, g.name, g.x, g.y])).toEqual(
      [[0, 'Pelk.Ostrel_ADF_Knob2', 300, 40], [1, 'Pelk.Ostrel_MPH', 25, 31], [2, 'Pelk.Ostrel_EGT', 420, 200]]);
    await page.locator('#ed-save').click();
    await expect(page.locator('#ed-state')).toHaveText(/^Saved/);
    expect(file()).toBe(original.replace('gauge00=Pelk.Ostrel_MPH, 20, 30 // airspeed\r\n// the radio\r\ngauge01=Pelk.Ostrel_ADF_Knob2',
                                          'gauge01=Pelk.Ostrel_MPH, 25, 31 // airspeed\r\n// the radio\r\ngauge00=Pelk.Ostrel_ADF_Knob2'));
  });

  test('the layout and its history outlive a reload of the page', async ({ page }) => {
    await edit(page);
    const box = page.locator('#editor-layer .ed-gauge').nth(2);
    await box.focus();
    await box.press('ArrowRight');
    await settled(page);
    await page.reload();
    await expect(page.locator('#panel-editor')).toBeVisible();
    await expect(page.locator('#ed-undo')).toBeEnabled();
    expect((await view(page)).gauges[2].x).toBe(421);
    await page.locator('#ed-undo').click();
    await poll(async () => (await view(page)).gauges[2].x).toBe(420);
  });
});
