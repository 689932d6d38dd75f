// Starts a gauge bench in a fresh folder of its own and resolves once it
// serves, with the port it names when it does.  For the browser tests
// and bench/wire_bench.js.
//
//   command  the program and its arguments, any prefix it runs under first
//            (prlimit ...)
//   table    a boost table file, copied to gauges/turvane.cfg, where the
//            boost gauge looks for it (none: an empty gauges/)
//   files    more files for the folder, name to text
//   folder   how the folder's name begins
//
// Resolves to { proc, pid, port, base, home, stop }; stop() ends the bench
// with SIGTERM, removes its folder and resolves to how it exited,
// { code, signal }.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Benches still running when this process ends (a case that failed before
// it stopped its own) end with it, rather than running on unseen.
const running = new Set();
process.on('exit', () => { for (const proc of running) proc.kill('SIGKILL'); });

async function startBench(command, { table, files = {}, folder = 'gaugebench-' } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), folder));
  fs.mkdirSync(path.join(home, 'gauges'));
  if (table) fs.copyFileSync(table, path.join(home, 'gauges', 'turvane.cfg'));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(home, name), text);
  const proc = spawn(command[0], command.slice(1), { cwd: home, stdio: ['ignore', 'pipe', 'inherit'] });
  running.add(proc);
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => { running.delete(proc); resolve({ code, signal }); }));
  const port = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(+m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`gaugebench exited with ${code}`)));
  });
  return {
    proc, pid: proc.pid, port, home, base: `http://127.0.0.1:${port}/`,
    async stop() {
      proc.kill('SIGTERM');
      const status = await exited;
      fs.rmSync(home, { recursive: true, force: true });
      return status;
    },
  };
}

module.exports = startBench;
