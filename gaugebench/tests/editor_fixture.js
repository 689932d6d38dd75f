// What the panel editor's browser cases share: a bench on a panel
// builder's file for each case, fresh, and the looks and moves the cases
// make (editor.test.js, editor_saves.test.js).
const fs = require('fs');
const path = require('path');
const { test, expect, poll, startBench } = require('./fixture');

// Cases of the panel editor, each with its own bench on `original`: `body`
// gets the helpers below; `editor.bench` is the case's bench.
function describeEditor(title, body) {
  test.describe(title, () => {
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

    // Every change the page made has been answered and drawn.
    const settled = (page) => page.evaluate(async () => (await import('/assets/editor_edits.js')).settle());
    // The gauge the focus is on (its box's data-gauge), or the focused element's tag.
    const focused = (page) => page.evaluate(() => document.activeElement.dataset.gauge || document.activeElement.tagName);

    const editor = { original, file, view, edit, dragBy, settled, focused, get bench() { return bench; } };
    body(editor);
  });
}

module.exports = { describeEditor };
