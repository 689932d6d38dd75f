// A session recorded on the page and replayed in gaugeview: Record, some
// changes of each kind the bench records, Stop; the scene offered as a
// download and saved beside the panel (a second save asks first); then
// gaugeview --bench plays it on a new panel, and every shot's picture is
// the one the bench drew there (gaugeview checks the checksum each shot
// line carries, and exits 1 on the first that differs).  And the strip
// chart's values as a CSV download.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, expect, poll, openPage, state, withPanelBench } = require('./fixture');

test('a recorded session replays in gaugeview to the pictures the bench drew', async ({ page, server }) => {
  test.setTimeout(60000);
  const { at } = await openPage(page);
  const field = (id) => page.locator(`input[type=number][data-control="${id}"]`).first();
  const frames = async (n) => {
    const from = (await state(page)).frame;
    await poll(async () => (await state(page)).frame, { timeout: 10000 }).toBeGreaterThan(from + n);
  };
  // Set before the recording: the scene sets it again first.
  await field('var-0x3d').fill('80');
  await field('var-0x3d').press('Enter');
  await page.locator('#record-start').click();
  await expect(page.locator('#record-status')).toContainText('recording');
  await frames(25);
  await field('var-0x3d').fill('190');
  await field('var-0x3d').press('Enter');
  await frames(25);
  // A mouse area of the knob, clicked; a failure; the scene run.
  await page.evaluate(() => scrollTo(0, 0));   // where openPage measured the panel
  const knob = at('Pelk.Ostrel_ADF_Knob2', 28, 19);
  await page.mouse.click(knob.x, knob.y);
  await page.evaluate(async () => (await import('/assets/bench.js')).bench.mouseSent());
  await frames(25);
  await page.locator('#failures input[type=checkbox]').first().check();
  await page.locator('#scenes button[data-action="run"]').first().click();
  await frames(40);
  // A drag on the panel cannot be said: the page says so.
  await page.locator('#panel').scrollIntoViewIfNeeded();
  const box = await page.locator('#panel').boundingBox();
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x + 40, box.y + 20);
  await page.mouse.up();
  await expect(page.locator('#record-unsaid')).toContainText('a drag on the panel');
  await page.locator('#record-stop').click();
  await expect(page.locator('#record-result')).toBeVisible();

  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#record-download').click()]);
  expect(download.suggestedFilename()).toMatch(/^session-\d{8}-\d{6}\.scene$/);
  const text = fs.readFileSync(await download.path(), 'utf8');
  expect(text).toContain('set 0x3d 190');
  expect(text).toMatch(/module Pelk\.Ostrel_ADF_Knob2\npress \d+ \d+\n(frames \d+\n)?release\n/);
  expect(text).toMatch(/failure \d+ on/);
  expect(text).toContain('# from a scene');

  await page.locator('#record-name').fill('replay.scene');
  await page.locator('#record-save').click();
  await expect(page.locator('#record-saved')).toContainText('replay.scene');
  const saved = path.join(server.home, 'replay.scene');
  expect(fs.readFileSync(saved, 'utf8')).toBe(text);
  // Again: asked first, and kept.
  fs.writeFileSync(saved, '# mine\n');
  await page.locator('#record-save').click();
  await expect(page.locator('#record-ask')).toBeVisible();
  await page.locator('#record-keep').click();
  expect(fs.readFileSync(saved, 'utf8')).toBe('# mine\n');
  fs.writeFileSync(saved, text);

  // The bench goes first: gaugeview loads the same modules.
  const shots = (text.match(/^shot /gm) || []).length;
  expect(shots).toBeGreaterThan(2);
  const out = execFileSync(process.env.GAUGEVIEW,
                           ['--bench', '--modules', process.env.GAUGEBENCH_MODULES, '-o', server.home, saved],
                           { cwd: server.home, encoding: 'utf8' });
  expect(out).toContain('replay.png');
});

// The scene a Stop gave is the bench's until the next recording: a reload
// of the page offers it again.
test('a recorded scene is still offered after a reload of the page', async ({ page, server }) => {
  await openPage(page);
  await page.locator('#record-start').click();
  await expect(page.locator('#record-status')).toContainText('recording');
  await page.locator('#record-stop').click();
  await expect(page.locator('#record-result')).toBeVisible();
  const [first] = await Promise.all([page.waitForEvent('download'), page.locator('#record-download').click()]);
  const text = fs.readFileSync(await first.path(), 'utf8');
  await page.reload();
  await expect(page.locator('#record-result')).toBeVisible();
  await expect(page.locator('#record-start')).toBeEnabled();
  const [again] = await Promise.all([page.waitForEvent('download'), page.locator('#record-download').click()]);
  expect(again.suggestedFilename()).toMatch(/^session-\d{8}-\d{6}\.scene$/);
  expect(fs.readFileSync(await again.path(), 'utf8')).toBe(text);
  await page.locator('#record-save').click();
  await expect(page.locator('#record-saved')).toContainText('.scene');
});

test('the strip chart downloads as a CSV file: time, frame and each value with its unit', async ({ page, server }) => {
  await openPage(page);
  await page.locator('#strip-source').selectOption({ label: 'Airspeed (knots)' });
  await page.locator('input[type=number][data-control="var-0x3d"]').first().fill('120');
  await page.locator('input[type=number][data-control="var-0x3d"]').first().press('Enter');
  await page.waitForTimeout(1500);
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#strip-csv').click()]);
  expect(download.suggestedFilename()).toBe('strip-chart.csv');
  const bytes = fs.readFileSync(await download.path());
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);   // UTF-8, marked
  const lines = bytes.toString('utf8').slice(1).split('\n').filter((l) => l);
  const header = lines[0].split(',');
  expect(header.slice(0, 3)).toEqual(['time (s)', 'frame', 'Airspeed (knots)']);
  expect(header).toContain('Exhaust temperature (°F)');
  expect(header.some((h) => /needle reads \(mph\)/.test(h))).toBe(true);
  const rows = lines.slice(1).map((l) => l.split(','));
  expect(rows.length).toBeGreaterThan(3);
  const frames = rows.map((r) => +r[1]);
  for (let i = 1; i < frames.length; ++i) expect(frames[i]).toBeGreaterThanOrEqual(frames[i - 1]);
  expect(+rows[rows.length - 1][0]).toBe(0);
  expect(+rows[rows.length - 1][2]).toBe(120);
});

// A gauge taken off the panel takes its needle off the strip chart and the
// CSV: no column goes on under its name with another gauge's needle.
test('the strip chart and its CSV follow the gauges when one is taken off the panel', async ({ page }) => {
  await withPanelBench(page, { 'panel.cfg': '[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_EGT,400,10\n' },
                       async () => {
    // The last row of the CSV, by column.
    const last = async () => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#strip-csv').click()]);
      const lines = fs.readFileSync(await download.path(), 'utf8').slice(1).split('\n').filter((l) => l);
      const header = lines[0].split(','), row = (lines[lines.length - 1] || '').split(',');
      return Object.fromEntries(header.map((h, i) => [h, lines.length > 1 ? row[i] : '']));
    };
    const source = page.locator('#strip-source');
    await source.selectOption({ label: 'Airspeed indicator: needle value' });
    await poll(async () => (await last())['Airspeed indicator: needle value'] ?? '').not.toBe('');
    await page.locator('#edit-layout').click();
    await page.getByRole('button', { name: 'Remove Pelk.Ostrel_MPH' }).click();
    await expect(page.locator('#editor-layer .ed-gauge')).toHaveCount(1);
    // The chart's choice is gone with its gauge.
    await expect(source).toHaveValue('');
    // The rows sampled since name only what is on the panel now.
    const frame = await page.evaluate(async () => (await import('/assets/bench.js')).bench.frame);
    await poll(async () => +(await last()).frame).toBeGreaterThan(frame);
    const row = await last();
    expect(row['Exhaust-gas temperature: needle value']).not.toBe('');
    expect(Object.entries(row).filter(([h, v]) => /Airspeed/.test(h) && v !== '')).toEqual([]);
  });
});
