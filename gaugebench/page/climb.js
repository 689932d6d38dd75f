// The boost gauge's climb: the altitudes climbed in steps, charted with the
// manifold pressure the gauge wrote at each, the gaps said with their reason.
// The section holds the table editor too (table.js).
import uPlot from './uPlot.esm.js';
import { bench, $, setText } from './bench.js';
import { post, say } from './transport.js';
import { buildTable, loadTable } from './table.js';
import { afterRelayout } from './panel.js';

let lastClimb = null, built = false;

// The section shows while a gauge that climbs is on the panel (the panel
// editor adds and removes gauges); it is built the first time it shows.
export function buildBoost(place) {
  afterRelayout(() => followBoost(null));
  followBoost(place);
}

function followBoost(place) {
  const present = bench.layout.gauges.some((g) => g.bench?.climb && !g.missing);
  const shown = $('#boost').style.display !== 'none';
  $('#boost').style.display = present ? '' : 'none';
  if (!present) return;
  if (built) {
    if (!shown) loadTable(false);   // back on the panel: the file as it is now
    return;
  }
  built = true;
  const box = $('#chart');
  const size = () => ({ width: Math.max(240, box.clientWidth), height: 280 });
  bench.chart = new uPlot({
    ...size(), title: 'Manifold pressure the gauge writes',
    scales: { x: { time: false } },
    axes: [{ label: 'altitude, ft', stroke: 'currentColor' }, { label: 'manifold pressure, inHg', stroke: 'currentColor' }],
    series: [{ label: 'altitude (ft)' },
             { label: 'manifold pressure (inHg)', stroke: '#e8a33c', width: 2, points: { show: true }, spanGaps: false }],
  }, [[], []], box);
  new ResizeObserver(() => bench.chart.setSize(size())).observe(box);
  $('#climb').addEventListener('click', () => {
    lastClimb = { from: +$('#climb-from').value, to: +$('#climb-to').value, step: +$('#climb-step').value };
    for (const [k, v] of Object.entries(lastClimb))
      if (!Number.isFinite(v) || $(`#climb-${k}`).value === '') { say(`Not climbing: "${k}" needs a number.`); return; }
    post('/api/climb', lastClimb);
  });
  buildTable(place, climbAgain);
}

// The climb shown was made with the old table: climb again with this one.
function climbAgain() {
  if (lastClimb && bench.state && bench.state.climb.length) post('/api/climb', lastClimb);
}

let climbShown = '', wasClimbing = false;
export function showClimb(s) {
  if (!bench.chart) return;
  setText($('#climb-status'), s.climbing ? `climbing: ${s.climb.length} points` : s.climb.length ? `${s.climb.length} points` : '');
  const key = `${s.climb.length}/${s.climb.length ? s.climb[0].altitude + ':' + s.climb[s.climb.length - 1].altitude : ''}`;
  if (key !== climbShown) {
    climbShown = key;
    // Every altitude climbed is on the axis; where the gauge wrote nothing
    // the line has a gap, and the gaps are listed with the reason.
    bench.chart.setData([s.climb.map((p) => p.altitude), s.climb.map((p) => (p.written ? p.word / 1024 : null))]);
    const gaps = [];
    s.climb.forEach((p, i) => {
      if (p.written) return;
      const last = gaps[gaps.length - 1];
      if (last && last.next === i) { last.to = p.altitude; last.next += 1; }
      else gaps.push({ from: p.altitude, to: p.altitude, next: i + 1 });
    });
    const engine = s.values['engine-12'];
    const why = engine === 0 ? 'the engine running word is 0'
      : 'the selected stage has no boost for that band, or its result did not exceed the check value H (0x98) or the pressure already there';
    $('#climb-gaps').textContent = gaps.length
      ? `Nothing written at ${gaps.map((g) => (g.from === g.to ? `${g.from}` : `${g.from}–${g.to}`)).join(', ')} ft: ${why}.`
      : '';
  }
  // The report is rewritten at every load; the climb is when one looks.
  if (wasClimbing && !s.climbing) loadTable(false);
  wasClimbing = s.climbing;
}
