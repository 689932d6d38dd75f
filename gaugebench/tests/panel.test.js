// The panel editor's routes over HTTP, as the page calls them: a change of
// layout and a save need the page's token, a save writes only the moved
// gauge's line and keeps the old file beside it, and a file changed on disk
// meanwhile is not overwritten.  No browser page: requests only.
//
// The same environment as the page's cases (fixture.js): GAUGEBENCH and GAUGEBENCH_MODULES.
const { test, expect } = require('@playwright/test');
const fs = require('fs');
const path = require('path');
const launchBench = require('./start_bench');

async function startBench(files, args) {
  const bench = await launchBench([process.env.GAUGEBENCH, '--modules', process.env.GAUGEBENCH_MODULES, ...args,
                                   '--port', '0', '--no-browser'], { files, folder: 'gaugebench-panel-' });
  return {
    base: bench.base, home: bench.home,
    async stop() {
      expect(await bench.stop()).toEqual({ code: 0, signal: null });
    },
  };
}

const panel = '// my panel\r\n[Window00]\r\nsize_mm=600\r\n' +
              'gauge00=Pelk.Ostrel_MPH, 10, 10 // airspeed\r\n\tgauge01 = Pelk.Ostrel_EGT,300,10,,later\r\n';

test('the panel editor: moved and saved with its token, refused when the file changed on disk', async ({ request }) => {
  const bench = await startBench({ 'panel.cfg': panel }, ['--panel', 'panel.cfg']);
  try {
    const token = (await (await request.get(bench.base)).text()).match(/[0-9a-f]{32}/)[0];
    const post = (route, data, headers = { 'X-Bench-Token': token }) =>
      request.post(bench.base + 'api/panel/' + route, { data, headers });
    const view = await (await request.get(bench.base + 'api/panel')).json();
    expect(view.gauges.map((g) => [g.source, g.name, g.x, g.y, g.width])).toEqual([
      [0, 'Pelk.Ostrel_MPH', 10, 10, null], [1, 'Pelk.Ostrel_EGT', 300, 10, null]]);
    const moved = { gauges: view.gauges.map((g) => ({ source: g.source, name: g.name, x: g.x, y: g.y })) };
    moved.gauges[0].x += 20;
    moved.gauges[0].y += 20;

    // Without the token, or with a gauge the window does not have: nothing changes.
    expect((await post('layout', moved, {})).status()).toBe(403);
    expect((await post('layout', { gauges: [{ source: 7, name: 'x', x: 0, y: 0 }] })).status()).toBe(400);
    expect((await post('save', { version: view.version }, {})).status()).toBe(403);
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1')).toBe(panel);

    const after = await (await post('layout', moved)).json();
    expect(after.gauges[0].text).toBe('gauge00=Pelk.Ostrel_MPH, 30, 30 // airspeed');
    const saved = await post('save', { version: after.version });
    expect(saved.status()).toBe(200);
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1'))
      .toBe(panel.replace('MPH, 10, 10', 'MPH, 30, 30'));
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg.bak'), 'latin1')).toBe(panel);

    // Another editor writes the file: the save is refused and its bytes stay.
    const other = panel.replace('300,10', '310,10');
    fs.writeFileSync(path.join(bench.home, 'panel.cfg'), other);
    const version = (await (await request.get(bench.base + 'api/panel')).json()).version;
    const refused = await post('save', { version });
    // An answer, not an error, so that the page's console stays clean.
    expect(refused.status()).toBe(200);
    expect(await refused.json()).toMatchObject({ ok: false, changed: true });
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1')).toBe(other);
    const reloaded = await (await post('reload', {})).json();
    expect(reloaded.gauges.map((g) => g.x)).toEqual([10, 310]);
  } finally {
    await bench.stop();
  }
});

test('the layout as the page reads it follows the live panel; a stale change is refused; a changed file merges', async ({ request }) => {
  const file = '[Window00]\r\nsize_mm=800\r\ngauge00=Pelk.Ostrel_MPH,10,10\r\n';
  const bench = await startBench({ 'panel.cfg': file }, ['--panel', 'panel.cfg']);
  try {
    const token = (await (await request.get(bench.base)).text()).match(/[0-9a-f]{32}/)[0];
    const post = async (route, data) =>
      (await request.post(bench.base + 'api/panel/' + route, { data, headers: { 'X-Bench-Token': token } })).json();
    const layout = async () => (await request.get(bench.base + 'api/layout')).json();
    let L = await layout();
    // Each gauge's bench description comes with it.
    expect(L.gauges[0].bench).toEqual({ title: 'Airspeed indicator', size: { width: 302, height: 338 },
                                        needle: { unit: 'mph', factor: 1, digits: 1 }, climb: false });
    expect(L.groups.map((g) => g.gauge)).toEqual(['Pelk.Ostrel_MPH']);
    const read = L.layoutRevision;
    let view = await (await request.get(bench.base + 'api/panel')).json();
    expect(view.layoutRevision).toBe(read);
    expect(view.modules).not.toContain('Pelk.Ostrel_MPH');   // on the panel already
    expect(view.modules).toContain('Pelk.Ostrel_EGT');

    // The EGT added: its controls and failure switch at once, and it is no longer offered.
    const added = [{ source: 0, name: 'Pelk.Ostrel_MPH', x: 20, y: 10 }, { source: -1, name: 'Pelk.Ostrel_EGT', x: 400, y: 10 }];
    view = await post('layout', { gauges: added, revision: read });
    expect(view.layoutRevision).toBeGreaterThan(read);
    expect(view.modules).not.toContain('Pelk.Ostrel_EGT');
    L = await layout();
    expect(L.layoutRevision).toBe(view.layoutRevision);
    expect(L.groups.map((g) => g.gauge)).toEqual(['Pelk.Ostrel_MPH', 'Pelk.Ostrel_EGT']);
    expect(L.failures.some((f) => f.gauges.includes('Pelk.Ostrel_EGT'))).toBe(true);

    // Another page's list, made against the layout before: refused, with the layout as it is.
    const stale = await post('layout', { gauges: [added[0]], revision: read });
    expect(stale).toMatchObject({ ok: false, changed: true, reason: 'layout', layoutRevision: view.layoutRevision });
    expect(stale.panel.gauges.length).toBe(2);
    // Stale whatever its gauges' numbers, which may name lines of another file (before a save).
    expect(await post('layout', { gauges: [added[0], { ...added[1], source: 1 }], revision: read }))
      .toMatchObject({ ok: false, changed: true, reason: 'layout' });

    // Another program moves the airspeed too: the save names that line, and saves with the choice.
    const disk = file.replace('MPH,10,10', 'MPH,10,90') + '// kept\r\n';
    fs.writeFileSync(path.join(bench.home, 'panel.cfg'), disk);
    const refused = await post('save', { version: view.version, revision: view.layoutRevision });
    expect(refused).toMatchObject({ ok: false, changed: true, reason: 'file' });
    expect(refused.conflicts).toEqual([{ key: 'Pelk.Ostrel_MPH', read: 'gauge00=Pelk.Ostrel_MPH,10,10',
                                         mine: 'gauge00=Pelk.Ostrel_MPH,20,10', disk: 'gauge00=Pelk.Ostrel_MPH,10,90' }]);
    const saved = await post('save', { version: view.version, revision: view.layoutRevision,
                                       merge: { 'Pelk.Ostrel_MPH': 'mine' } });
    expect(saved).toMatchObject({ ok: true });
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1'))
      .toBe('[Window00]\r\nsize_mm=800\r\ngauge00=Pelk.Ostrel_MPH,20,10\r\ngauge01=Pelk.Ostrel_EGT,400,10\r\n// kept\r\n');
  } finally {
    await bench.stop();
  }
});

// A panel file saved by Notepad in ANSI, naming a module with an accent: every
// answer is UTF-8 JSON, the names shown as they read, and a name the page
// sends back goes into the file in its own bytes.
test('an ANSI panel: answers in UTF-8, its names saved back as they were', async ({ request }) => {
  const ansi = '// r\xe9glages\r\n[Window Titles]\r\nWindow00=Tableau r\xe9gl\xe9\r\n\r\n[Window00]\r\nsize_mm=600\r\n' +
               'gauge00=Pelk.Ostrel_MPH,10,10\r\ngauge01=Jauge_r\xe9gl\xe9e,400,10\r\n';
  const bench = await startBench({ 'panel.cfg': Buffer.from(ansi, 'latin1') }, ['--panel', 'panel.cfg']);
  try {
    const utf8 = new TextDecoder('utf-8', { fatal: true });
    const text = async (answer) => utf8.decode(await (await answer).body());   // throws on any byte that is not UTF-8
    const read = async (route) => JSON.parse(await text(request.get(bench.base + route)));
    const token = (await (await request.get(bench.base)).text()).match(/[0-9a-f]{32}/)[0];
    const post = async (route, data) =>
      JSON.parse(await text(request.post(bench.base + 'api/panel/' + route, { data, headers: { 'X-Bench-Token': token } })));

    const layout = await read('api/layout');
    expect(layout.title).toBe('Tableau réglé');
    expect(layout.gauges[1].name).toBe('Jauge_réglée');
    await read('api/state');
    await read('api/gauge/1');
    const view = await read('api/panel');
    expect(view.gauges[1]).toMatchObject({ name: 'Jauge_réglée', text: 'gauge01=Jauge_réglée,400,10' });

    const moved = { gauges: view.gauges.map((g) => ({ source: g.source, name: g.name, x: g.x, y: g.y })),
                    revision: view.layoutRevision };
    moved.gauges[0].x = 20;
    const after = await post('layout', moved);
    expect(after.gauges[1].name).toBe('Jauge_réglée');
    const saved = await post('save', { version: after.version, revision: after.layoutRevision });
    expect(saved).toMatchObject({ ok: true });
    expect(fs.readFileSync(path.join(bench.home, 'panel.cfg'), 'latin1')).toBe(ansi.replace('MPH,10,10', 'MPH,20,10'));

    // A letter the file's encoding cannot hold is refused, and nothing changes.
    moved.gauges[1].name = 'Jauge_Ω';
    moved.revision = saved.layoutRevision;
    const refused = await request.post(bench.base + 'api/panel/layout', { data: moved, headers: { 'X-Bench-Token': token } });
    expect(refused.status()).toBe(400);
    expect(JSON.parse(await text(refused)).error).toContain('Windows-1252');
  } finally {
    await bench.stop();
  }
});
