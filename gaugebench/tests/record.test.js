// A session recorded on the page and replayed in gaugeview: Record, some
// changes of each kind the bench records, Stop; the scene offered as a
// download and saved beside the panel (a second save asks first); then
// gaugeview --bench plays it on a new panel, and every shot's picture is
// the one the bench drew there (gaugeview checks the checksum each shot
// line carries, and exits 1 on the first that differs).
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, expect, poll, openPage, state } = require('./fixture');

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
