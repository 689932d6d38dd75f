// The boost table on the bench page: edited, checked as typed, saved into
// the file the gauge loads, and never over a file changed on disk.
const fs = require('fs');
const path = require('path');
const os = require('os');
const {
  test, expect, poll, here, openPage, state, post, withPanelBench,
} = require('./fixture');

test('the boost table edited on the page is the one the gauge loads', async ({ page, server }) => {
  await openPage(page);
  const text = page.locator('#table-text');
  await expect(text).toHaveValue(/alt0=2000,9\.0,0\.0/);
  await text.fill((await text.inputValue()).replace('alt0=2000,9.0,0.0', 'alt0=2000,4.5,0.0'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-report')).toContainText('alt0 = 2000, lo = 4.5');
  // Saved, and said so with the time; Save waits for the next change.
  await expect(page.locator('#table-check')).toHaveText(/^saved at \d\d:\d\d:\d\d: no warning$/);
  await expect(page.locator('#table-save')).toBeDisabled();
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
  await expect(page.locator('#table-save')).toBeEnabled();
  await page.locator('#table-save').click();
  await expect(page.locator('#table-check')).toHaveText(/^saved at \d\d:\d\d:\d\d$/);
  await expect(page.locator('#table-warnings')).toHaveText(
    /^line 16:1: table 0: '\[MapTable0\]' is not written exactly so .*did you mean \[maptable0\]\?\)$/);
  expect(fs.readdirSync(server.home)).toEqual(['gauges']);
  expect(fs.readdirSync(path.join(server.home, 'gauges')).sort())
    .toEqual(['turvane.cfg', 'turvane.cfg.bak', 'turvane.dat']);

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

// A table saved by Notepad in ANSI with CR LF: shown right, saved with only
// the edited line written anew, the file of before kept once in the .bak.
test('an ANSI table keeps its accents, its line ends and its first backup', async ({ page, server }) => {
  const table = path.join(server.home, 'gauges', 'turvane.cfg');
  const ansi = Buffer.from('// Tables r\xe9gl\xe9es \xe0 la main\r\n[maptable0]\r\nalt0=2000,9.0,0.0\r\n'
    + 'alt1=65535,12.2,0.0\r\n', 'latin1');
  fs.writeFileSync(table, ansi);
  await openPage(page);
  const text = page.locator('#table-text');
  await expect(text).toHaveValue(/^\/\/ Tables réglées à la main\n\[maptable0\]\n/);
  await text.fill((await text.inputValue()).replace('alt0=2000,9.0,0.0', 'alt0=2000,4.5,0.0'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-report')).toContainText('alt0 = 2000, lo = 4.5');
  expect(fs.readFileSync(table).toString('latin1')).toBe(
    '// Tables r\xe9gl\xe9es \xe0 la main\r\n[maptable0]\r\nalt0=2000,4.5,0.0\r\nalt1=65535,12.2,0.0\r\n');
  expect(fs.readFileSync(table + '.bak').equals(ansi)).toBe(true);
  await text.fill((await text.inputValue()).replace('alt0=2000,4.5,0.0', 'alt0=2000,5.0,0.0'));
  await page.locator('#table-save').click();
  await expect(page.locator('#table-report')).toContainText('alt0 = 2000, lo = 5.0');
  expect(fs.readFileSync(table + '.bak').equals(ansi)).toBe(true);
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

// The page's unsaved text outlives a reload (and the reload a restarted
// bench makes), still held to the file it was typed over: a file changed
// on disk meanwhile is not saved over.
test('an unsaved table outlives a reload of the page, and a file changed meanwhile is not overwritten', async ({ page, server }) => {
  await openPage(page);
  const file = path.join(server.home, 'gauges', 'turvane.cfg');
  const original = fs.readFileSync(file, 'utf8');
  const text = page.locator('#table-text');
  const mine = original.replace('alt0=2000,9.0,0.0', 'alt0=2000,8.0,0.0');
  await text.fill(mine);
  const theirs = original.replace('[maptable2]', '// by hand\n[maptable2]');
  fs.writeFileSync(file, theirs);
  await page.reload();
  await poll(() => page.locator('#status').textContent()).toMatch(/frame \d+/);
  await expect(text).toHaveValue(mine);
  await expect(page.locator('#table-save')).toBeEnabled();
  await page.locator('#table-save').click();
  await expect(page.locator('#table-conflict')).toBeVisible();
  expect(fs.readFileSync(file, 'utf8')).toBe(theirs);
});

// A table file the bench cannot read (over its 64 KiB): the editor says why
// it is empty and takes no edit to save over it; once the file is cut down,
// Revert reads it.
test('a table file too large to edit is said so, and never saved over', async ({ page }) => {
  const big = '[maptable0]\nalt0=65535,9.0,0.0\n' + '// a long note\n'.repeat(5000);
  await withPanelBench(page, { 'panel.cfg': '[Window00]\nsize_mm=400\ngauge00=boostgauge,10,10,78\n',
                               'gauges/turvane.cfg': big }, async (bench) => {
    const text = page.locator('#table-text');
    await expect(page.locator('#table-path')).toContainText('turvane.cfg: larger than 64 KiB');
    await expect(text).not.toBeEditable();
    await expect(page.locator('#table-save')).toBeDisabled();
    const file = path.join(bench.home, 'gauges', 'turvane.cfg');
    fs.writeFileSync(file, big.slice(0, 100));
    await page.locator('#table-revert').click();
    await expect(text).toHaveValue(big.slice(0, 100));
    await expect(text).toBeEditable();
    await expect(page.locator('#table-path')).toHaveText(file);
  });
});

// What is typed while a save is on its way (the save itself, or the file
// read after it) stays in the editor, not saved yet: Save stays on for it.
test('text typed while the table saves stays, to be saved after it', async ({ page, server }) => {
  await openPage(page);
  const file = path.join(server.home, 'gauges', 'turvane.cfg');
  const text = page.locator('#table-text');
  const original = await text.inputValue();
  for (const [slow, lo] of [['POST', '8.0'], ['GET', '7.0']]) {
    await page.route('**/api/table', async (route) => {
      if (route.request().method() === slow) await new Promise((resolve) => setTimeout(resolve, 300));
      await route.continue();
    });
    const saved = original.replace('alt0=2000,9.0,0.0', `alt0=2000,${lo},0.0`);
    await text.fill(saved);
    await page.locator('#table-save').click();
    await text.press('Control+End');
    await text.type('// more\n');
    // The report is read again with the file, once the save is done.
    await expect(page.locator('#table-report')).toContainText(`alt0 = 2000, lo = ${lo}`);
    expect(fs.readFileSync(file, 'utf8')).toBe(saved);
    await expect(text).toHaveValue(saved + '// more\n');
    await expect(page.locator('#table-save')).toBeEnabled();
    await page.unroute('**/api/table');
  }
});
