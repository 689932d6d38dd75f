// What the bench says on its console at start, as a user reads it: a port
// another program holds is named with what to do (exit 1); a --panel file
// that does not exist is said to be new, on the console and on the page; a
// --panel in a folder that does not exist is exit 2.  No browser page.
//
// The same environment as the other cases: GAUGEBENCH and GAUGEBENCH_MODULES.
const { test, expect } = require('@playwright/test');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const launchBench = require('./start_bench');

// Runs the bench to its exit in a fresh folder: its status and standard error.
function runToExit(args) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'gaugebench-console-'));
  return new Promise((resolve) => {
    const proc = spawn(process.env.GAUGEBENCH, ['--modules', process.env.GAUGEBENCH_MODULES, '--no-browser', ...args],
                       { cwd: home, stdio: ['ignore', 'pipe', 'pipe'] });
    let err = '';
    proc.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => proc.kill('SIGKILL'), 20000);
    proc.on('exit', (code) => {
      clearTimeout(timer);
      fs.rmSync(home, { recursive: true, force: true });
      resolve({ code, err });
    });
  });
}

test('a busy port is named, with what to do, exit 1', async () => {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
  const { port } = holder.address();
  try {
    const { code, err } = await runToExit(['--port', String(port)]);
    expect(code).toBe(1);
    expect(err).toContain(`cannot serve on 127.0.0.1:${port}: the port is in use`);
    expect(err).toContain('another gauge bench may be running');
    expect(err).toContain('--port N');
  } finally {
    holder.close();
  }
});

test('a --panel file that does not exist is a new one; a folder that does not is exit 2', async ({ request }) => {
  const bench = await launchBench([process.env.GAUGEBENCH, '--modules', process.env.GAUGEBENCH_MODULES,
                                   '--panel', 'new.cfg', '--port', '0', '--no-browser'], { folder: 'gaugebench-console-' });
  try {
    const layout = await (await request.get(bench.base + 'api/layout')).json();
    expect(layout.newFile).toBe(true);
    expect(layout.warning).toContain(`${path.join(bench.home, 'new.cfg')}: no such file yet: a new file, made by the first save`);
  } finally {
    expect(await bench.stop()).toEqual({ code: 0, signal: null });
  }
  const missing = await runToExit(['--panel', 'nowhere/panel.cfg', '--port', '0']);
  expect(missing.code).toBe(2);
  expect(missing.err).toContain('nowhere/panel.cfg: no such folder');
});
