// CPU time of a browser's processes, from /proc: the page's own (its
// renderer processes: script, layout, paint and raster threads, and its
// workers) and the rest of the browser's, by kind of process (the browser
// process, the GPU process with the display compositor, the network
// service).  For the browser test's figure and bench/wire_bench.js.
'use strict';
const fs = require('fs');

const statFields = (file) => fs.readFileSync(file, 'utf8').replace(/^.*\) /, '').split(' ');

// CPU seconds a process (or one of its threads) has used so far, user and
// system.
function cpuSeconds(pid, tid) {
  const fields = statFields(tid ? `/proc/${pid}/task/${tid}/stat` : `/proc/${pid}/stat`);
  return (+fields[11] + +fields[12]) / 100;   // utime, stime in ticks of 1/100 s
}

// The processes started, directly or not, by process `top`: the renderers
// and the rest.
function browserProcesses(top) {
  const parent = {};
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try { parent[pid] = +statFields(`/proc/${pid}/stat`)[1]; } catch { /* gone */ }
  }
  const descends = (pid) => { for (let p = parent[pid]; p > 1; p = parent[p]) if (p === top) return true; return false; };
  const all = Object.keys(parent).map(Number).filter(descends);
  const renderer = all.filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'); } catch { return false; }
  });
  return { renderer, rest: all.filter((pid) => !renderer.includes(pid)) };
}

// The processes of a browser whose browser process is `top`, by kind:
// browser, renderer, gpu, network, utility (the other services) and zygote.
function processKinds(top) {
  const { renderer, rest } = browserProcesses(top);
  const kinds = { browser: [top], renderer, gpu: [], network: [], utility: [], zygote: [] };
  for (const pid of rest) {
    let line = '';
    try { line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { continue; }
    const type = (/--type=([\w-]+)/.exec(line) || [])[1];
    if (type === 'gpu-process') kinds.gpu.push(pid);
    else if (type === 'utility') kinds[/NetworkService/.test(line) ? 'network' : 'utility'].push(pid);
    else if (type === 'zygote') kinds.zygote.push(pid);
    else kinds.utility.push(pid);   // a helper of no type of its own (crashpad)
  }
  return kinds;
}

// CPU seconds so far of the processes that are still there.
const cpuOf = (pids) => pids.reduce((sum, pid) => { try { return sum + cpuSeconds(pid); } catch { return sum; } }, 0);

// CPU seconds so far of the processes' threads, by thread name (threads of
// one name added up).
function threadCpu(pids) {
  const by = {};
  for (const pid of pids) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        by[name] = (by[name] || 0) + cpuSeconds(pid, tid);
      } catch { /* gone */ }
    }
  }
  return by;
}

module.exports = { cpuSeconds, browserProcesses, processKinds, cpuOf, threadCpu };
