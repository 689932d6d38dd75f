// The strip chart's values as a CSV file to download: every variable and
// needle the chart can show (the one it shows first), five times a second
// over the chart's last minute, each row with its time and the bench's
// frame.  UTF-8 with a byte-order mark, so that a spreadsheet reads the
// units' letters (°F), and CR LF line ends on Windows; the header row names
// each column's unit.
import { bench, $, titleOf, needleOf } from './bench.js';
import { controlName } from './controls.js';

const kSpan = 60, kEvery = 200;   // seconds kept, milliseconds between samples
const rows = [];                  // { seconds, frame, raw: the values by column key }, oldest first
// The columns, { key, name, raw(state, needles), show(raw) }, for the layout
// they were built for: the gauges on the panel now, each needle known by
// its gauge's name, so that a row sampled before a layout change is never
// read under another gauge's name.
let columns = null, builtFor = null;

function build() {
  builtFor = bench.layout;
  columns = [];
  const seen = new Set();
  const same = (v) => v;
  for (const group of bench.layout.groups)
    for (const c of group.controls) {
      if (seen.has(c.id)) continue;
      seen.add(c.id);
      columns.push({ key: `value:${c.id}`, name: controlName(c), raw: (s) => s.values[c.id], show: same });
    }
  bench.layout.gauges.forEach((g, i) => {
    if (g.missing || !g.bench?.needle) return;
    const needle = needleOf(g.name), key = `needle:${g.name}`;
    const raw = (s, n) => ((n || [])[i] || [])[0];
    columns.push({ key, name: `${titleOf(g.name)}: needle value`, raw, show: same });
    if (needle?.unit)
      columns.push({ key, name: `${titleOf(g.name)}: needle reads (${needle.unit})`, raw,
                     show: (v) => (v === undefined ? undefined : +(v * needle.factor).toFixed(needle.digits)) });
  });
}

const started = performance.now();
function sample() {
  if (!bench.state || !bench.layout) return;
  if (builtFor !== bench.layout) build();
  const now = (performance.now() - started) / 1000;
  rows.push({ seconds: now, frame: bench.frame || bench.state.frame,
              raw: new Map(columns.map((c) => [c.key, c.raw(bench.state, bench.needles)])) });
  while (rows.length && rows[0].seconds < now - kSpan) rows.shift();
}
setInterval(sample, kEvery);

// A field as CSV writes it: quoted when it holds a comma, a quote or a line end.
const field = (v) => {
  const text = v === undefined || v === null ? '' : String(v);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
};

export function stripCsv() {
  if (builtFor !== bench.layout) build();
  // The chart's own value first.
  const chosen = $('#strip-source').value;
  const order = columns.map((c, i) => i).sort((a, b) => (columns[b].key === chosen) - (columns[a].key === chosen));
  const end = rows.length ? rows[rows.length - 1].seconds : 0;
  const lines = [['time (s)', 'frame', ...order.map((i) => columns[i].name)].map(field).join(',')];
  for (const r of rows)
    lines.push([(r.seconds - end).toFixed(1), r.frame, ...order.map((i) => columns[i].show(r.raw.get(columns[i].key)))]
      .map(field).join(','));
  const eol = navigator.platform.startsWith('Win') ? '\r\n' : '\n';
  return '\ufeff' + lines.join(eol) + eol;
}

const button = Object.assign(document.createElement('button'), { type: 'button', id: 'strip-csv', textContent: 'Download CSV' });
button.title = 'Every value the chart can show, over its last minute, with the time and the frame';
$('#strip').after(button);
button.addEventListener('click', () => {
  const url = URL.createObjectURL(new Blob([stripCsv()], { type: 'text/csv;charset=utf-8' }));
  const a = Object.assign(document.createElement('a'), { href: url, download: 'strip-chart.csv' });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
});
