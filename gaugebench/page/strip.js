// The strip chart: one value over the last minute, a variable or a needle,
// sampled five times a second while one is chosen.
import uPlot from './uPlot.esm.js';
import { bench, $, titleOf } from './bench.js';
import { controlName } from './controls.js';

const strip = { source: '', times: [], values: [], started: performance.now(), timer: 0 };

// The values to choose from, for the layout as it is now; the one chosen
// stays chosen while it is there.
export function stripOptions() {
  const select = $('#strip-source');
  const chosen = select.value;
  select.textContent = '';
  select.add(new Option('(choose a value)', ''));
  const seen = new Set();
  for (const group of bench.layout.groups)
    for (const c of group.controls) {
      if (seen.has(c.id)) continue;
      seen.add(c.id);
      select.add(new Option(controlName(c), `value:${c.id}`));
    }
  // A needle by its gauge's name: a gauge taken off the panel takes its choice with it.
  for (const g of bench.layout.gauges)
    if (!g.missing && g.bench?.needle) select.add(new Option(`${titleOf(g.name)}: needle value`, `needle:${g.name}`));
  select.value = chosen;
  if (select.value !== chosen) {
    select.value = '';   // gone with its gauge: nothing chosen
    select.dispatchEvent(new Event('change'));
  }
}

export function buildStrip(place) {
  const select = $('#strip-source');
  stripOptions();
  if (place && place.strip) select.value = place.strip;
  const reset = () => {
    strip.source = select.value;
    // Sampled while a value is chosen only.
    clearInterval(strip.timer);
    strip.timer = strip.source ? setInterval(sample, 200) : 0;
    strip.times = [];
    strip.values = [];
    if (bench.strip) bench.strip.setData([[], []]);
    if (bench.strip) bench.strip.setSeries(1, { label: select.selectedOptions[0].text });
  };
  select.addEventListener('change', reset);
  const box = $('#strip');
  bench.strip = new uPlot({
    width: Math.max(200, box.clientWidth), height: 160,
    scales: { x: { time: false } },
    axes: [{ label: 'seconds ago', stroke: 'currentColor', values: (u, ticks) => ticks.map((t) => (-t).toFixed(0)) },
           { stroke: 'currentColor' }],
    series: [{ label: 's ago', value: (u, v) => (v == null ? '' : (-v).toFixed(1)) },
             { label: 'value', stroke: '#3c8dc4', width: 2 }],
    legend: { live: false },
  }, [[], []], box);
  new ResizeObserver(() => bench.strip.setSize({ width: Math.max(200, box.clientWidth), height: 160 })).observe(box);
  reset();
}

function sample() {
  if (!strip.source || !bench.state) return;
  let v;
  if (strip.source.startsWith('value:')) v = bench.state.values[strip.source.slice(6)];
  else v = ((bench.needles || [])[bench.layout.gauges.findIndex((g) => g.name === strip.source.slice(7))] || [])[0];
  if (v === undefined) return;
  const now = (performance.now() - strip.started) / 1000;
  strip.times.push(now);
  strip.values.push(v);
  while (strip.times.length && strip.times[0] < now - 60) strip.times.shift(), strip.values.shift();
  bench.strip.setData([strip.times.map((t) => t - now), strip.values], false);
  bench.strip.setScale('x', { min: -60, max: 0 });
}
