// The gauge bench's page: shows the frames the bench pushes, hands the mouse
// to the bench (which asks the gauges' own mouse areas), and sets the
// simulator side.  Every change is a POST with the page's token.
'use strict';

const token = document.querySelector('meta[name="bench-token"]').content;
const $ = (selector) => document.querySelector(selector);
const bench = { layout: null, state: null, shown: [], loading: [], wanted: [], logNext: 0, chart: null };
window.bench = bench;   // for a look from the console

function hex(n) { return '0x' + n.toString(16); }

function say(text) {
  $('#message').textContent = text || '';
}

async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Bench-Token': token },
    body: JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  say(response.ok ? '' : (answer.error || response.statusText));
  return { ok: response.ok, answer };
}

// Mouse actions go out one after another, in the order they happened.
let mouseQueue = Promise.resolve();
function mouse(body) {
  mouseQueue = mouseQueue.then(() => post('/api/mouse', body)).catch(() => {});
  return mouseQueue;
}
bench.mouseSent = () => mouseQueue;   // settles once every mouse action has been answered

// ---- the panel ----------------------------------------------------------------------

function buildPanel() {
  const L = bench.layout;
  const panel = $('#panel');
  panel.style.width = L.width + 'px';
  panel.style.height = L.height + 'px';
  const background = document.createElement('img');
  background.src = '/background.png';
  background.style.left = '0px';
  background.style.top = '0px';
  background.alt = '';
  panel.appendChild(background);
  L.gauges.forEach((g, i) => {
    const img = document.createElement('img');
    img.className = 'gauge';
    img.dataset.gauge = g.name;
    img.alt = g.name;
    Object.assign(img.style, { left: g.x + 'px', top: g.y + 'px', width: g.width + 'px', height: g.height + 'px' });
    img.addEventListener('load', () => frameLoaded(i));
    img.addEventListener('error', () => frameLoaded(i));
    panel.appendChild(img);
    const note = document.createElement('div');
    note.className = 'gauge-error' + (g.missing ? ' missing' : '');
    note.dataset.gauge = g.name;
    Object.assign(note.style, { left: g.x + 'px', top: g.y + 'px', width: g.width + 'px', height: g.height + 'px',
                                display: 'none' });
    panel.appendChild(note);
    bench.shown[i] = 0;
    bench.wanted[i] = 0;
  });

  let hovering = false, next = null;
  const point = (e) => {
    const r = panel.getBoundingClientRect();
    return { x: (e.clientX - r.left) * L.width / r.width, y: (e.clientY - r.top) * L.height / r.height };
  };
  const hover = async (p) => {
    if (hovering) { next = p; return; }
    hovering = true;
    try {
      const response = await fetch(`/api/hit?x=${p.x.toFixed(1)}&y=${p.y.toFixed(1)}`);
      if (response.ok) showHit(await response.json());
    } finally {
      hovering = false;
      if (next) { const q = next; next = null; hover(q); }
    }
  };
  let pressed = false;
  panel.addEventListener('mousemove', (e) => hover(point(e)));
  // Where the gauges are is the layout's; what a press there does is theirs.
  const onGauge = (p) => L.gauges.some((g) => !g.missing && p.x >= g.x && p.y >= g.y &&
                                             p.x < g.x + g.width && p.y < g.y + g.height);
  panel.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const p = point(e);
    if (!onGauge(p)) return;
    pressed = true;
    mouse({ action: 'press', ...p });
  });
  const release = () => {
    if (!pressed) return;
    pressed = false;
    mouse({ action: 'release' });
  };
  panel.addEventListener('mouseup', release);
  panel.addEventListener('mouseleave', release);
}

const cursorClass = { 1: 'cursor-up', 2: 'cursor-down', 5: 'cursor-hand' };
const cursorName = { 1: 'step up', 2: 'step down', 5: 'hand' };

function showHit(hit) {
  const panel = $('#panel');
  panel.className = cursorClass[hit.cursor] || '';
  $('#pointer').textContent = hit.gauge < 0 ? 'Not over a gauge.'
    : `${hit.name}: ${hit.area >= 0 ? 'area ' + hit.area : 'no area'}, cursor ${cursorName[hit.cursor] || 'none'}` +
      (hit.help ? `, help ${hit.help}` : '');
  $('#pointer').dataset.help = hit.help;
  $('#pointer').dataset.cursor = hit.cursor;
}

// A gauge's picture is fetched when the bench says it changed; one fetch per
// gauge at a time, the newest version wins.
function wantFrame(i, version) {
  bench.wanted[i] = version;
  if (bench.loading[i] || bench.shown[i] === version) return;
  bench.loading[i] = version;
  document.querySelectorAll('#panel img.gauge')[i].src = `/frame/${i}.png?v=${version}`;
}

function frameLoaded(i) {
  bench.shown[i] = bench.loading[i];
  bench.loading[i] = 0;
  if (bench.wanted[i] !== bench.shown[i]) wantFrame(i, bench.wanted[i]);
}

// ---- the simulator side ---------------------------------------------------------------

function buildControls() {
  const box = $('#controls');
  for (const group of bench.layout.groups) {
    const set = document.createElement('fieldset');
    set.dataset.gauge = group.gauge;
    set.innerHTML = `<legend>${group.title} <small>(${group.gauge})</small></legend>`;
    for (const c of group.controls) {
      const row = document.createElement('div');
      row.className = 'control';
      const label = document.createElement('label');
      label.textContent = c.label + (c.unit ? ` (${c.unit})` : '') + (c.kind === 'engine' ? '' : ` [${c.token}]`);
      row.appendChild(label);
      let input;
      if (c.kind === 'switch') {
        input = document.createElement('input');
        input.type = 'checkbox';
        input.addEventListener('change', () => setControl(c.id, input.checked ? 1 : 0));
        row.appendChild(input);
        row.appendChild(document.createElement('span'));
      } else if (c.readOnly) {
        input = document.createElement('output');
        row.appendChild(input);
        row.appendChild(document.createElement('span'));
      } else {
        const range = document.createElement('input');
        range.type = 'range';
        Object.assign(range, { min: c.min, max: c.max, step: c.step });
        input = document.createElement('input');
        input.type = 'number';
        Object.assign(input, { min: c.min, max: c.max, step: 'any' });
        range.addEventListener('input', () => { input.value = range.value; setControl(c.id, +range.value); });
        input.addEventListener('change', () => setControl(c.id, +input.value));
        row.appendChild(range);
        row.appendChild(input);
        input.range = range;
      }
      input.dataset.control = c.id;
      input.id = `${group.gauge}/${c.id}`;
      label.htmlFor = input.id;
      if (c.kind === 'frequency') {
        const words = document.createElement('span');
        words.className = 'words';
        words.dataset.words = c.id;
        row.appendChild(words);
      }
      set.appendChild(row);
    }
    box.appendChild(set);
  }
  const failures = $('#failures');
  if (!bench.layout.failures.length) failures.textContent = 'No loaded gauge has a failure list.';
  for (const { key, gauges } of bench.layout.failures) {
    const label = document.createElement('div');
    label.innerHTML = `<label><input type="checkbox" data-failure="${key}"> failure key ${key}</label> <small></small>`;
    label.querySelector('small').textContent = `(${gauges.join(', ')})`;
    label.querySelector('input').addEventListener('change', (e) =>
      post('/api/failure', { key, active: e.target.checked }));
    failures.appendChild(label);
  }
  $('#log-clear').addEventListener('click', () => { $('#log tbody').textContent = ''; });
}

function setControl(id, value) { return post('/api/set', { id, value }); }

function showValues(values) {
  for (const input of document.querySelectorAll('[data-control]')) {
    const v = values[input.dataset.control];
    if (v === undefined || input === document.activeElement) continue;
    if (input.type === 'checkbox') input.checked = v !== 0;
    else if (input.tagName === 'OUTPUT') input.value = `${v} (${(v / 1024).toFixed(2)} inHg)`;
    else {
      input.value = +v.toFixed(3);
      if (input.range && input.range !== document.activeElement) input.range.value = v;
    }
  }
  for (const words of document.querySelectorAll('[data-words]')) {
    const khz = values[words.dataset.words];
    // The two BCD words the radio keeps, as the bench wrote them.
    const t = Math.round(khz * 10), d = [1e4, 1e3, 1e2, 10, 1].map((p) => Math.floor(t / p) % 10);
    const main = (d[1] << 8) | (d[2] << 4) | d[3], extension = (d[0] << 8) | d[4];
    words.textContent = `0x10 = 0x${main.toString(16).padStart(4, '0')}, 0x12 = 0x${extension.toString(16).padStart(4, '0')}`;
  }
}

function showLog(entries) {
  const body = $('#log tbody');
  for (const e of entries) {
    if (e.n < bench.logNext) continue;
    bench.logNext = e.n + 1;
    const row = document.createElement('tr');
    row.dataset.event = e.event;
    row.dataset.gauge = e.gauge;
    for (const text of [e.time.toFixed(2), e.frame, e.event, e.name, e.gauge, e.fromArea ? 'area' : 'gauge'])
      row.appendChild(Object.assign(document.createElement('td'), { textContent: text }));
    body.prepend(row);
  }
  while (body.rows.length > 400) body.deleteRow(body.rows.length - 1);
}

function showState(s) {
  bench.state = s;
  $('#status').textContent = `frame ${s.frame}`;
  s.gauges.forEach((g, i) => {
    const note = document.querySelectorAll('#panel .gauge-error')[i];
    const L = bench.layout.gauges[i];
    const text = L.missing ? `${L.name}: missing. ${g.error}` : g.error ? `${L.name} stopped: ${g.error}` : '';
    note.textContent = text;
    note.style.display = text ? 'block' : 'none';
  });
  showValues(s.values);
  showLog(s.log);
  for (const box of document.querySelectorAll('[data-failure]')) box.checked = !!s.failures[box.dataset.failure];
  const named = $('#named tbody');
  named.textContent = '';
  for (const [name, text] of Object.entries(s.named))
    named.insertAdjacentHTML('beforeend', '<tr><td></td><td></td></tr>'),
    named.lastChild.cells[0].textContent = name, named.lastChild.cells[1].textContent = text;
  if (!Object.keys(s.named).length) named.innerHTML = '<tr><td>none registered</td></tr>';
  showScenes(s.scenes);
  showClimb(s);
}

// ---- scenes ----------------------------------------------------------------------------

function buildScenes() {
  const box = $('#scenes');
  if (!bench.layout.scenes.length) box.textContent = 'No scene given (gaugebench --scene FILE).';
  bench.layout.scenes.forEach((name, index) => {
    const row = document.createElement('div');
    row.className = 'scene';
    row.dataset.scene = name;
    row.innerHTML = `<b></b> <button data-action="step">Step</button> <button data-action="run">Run</button>` +
                    ` <button data-action="pause">Pause</button><span class="where"></span>`;
    row.querySelector('b').textContent = name;
    for (const b of row.querySelectorAll('button'))
      b.addEventListener('click', () => post('/api/scene', { index, action: b.dataset.action }));
    box.appendChild(row);
  });
}

function showScenes(scenes) {
  scenes.forEach((s, i) => {
    const where = document.querySelectorAll('#scenes .where')[i];
    if (!where) return;
    where.textContent = `${s.running ? 'running' : 'paused'} at command ${s.next} of ${s.length}` +
                        (s.gauge ? `, ${s.gauge}` : '') + (s.caption ? `: "${s.caption}"` : '');
    where.classList.toggle('error', !!s.error);
    if (s.error) where.textContent += ' ' + s.error;
  });
}

// ---- the climb and the table -------------------------------------------------------------

function buildBoost() {
  const present = bench.layout.gauges.some((g) => g.name === 'boostgauge' && !g.missing);
  if (!present) { $('#boost').style.display = 'none'; return; }
  bench.chart = new uPlot({
    width: 520, height: 300, title: 'Manifold pressure the gauge writes',
    scales: { x: { time: false } },
    axes: [{ label: 'altitude, feet', stroke: '#ccc' }, { label: 'inches of mercury', stroke: '#ccc' }],
    series: [{ label: 'altitude' }, { label: 'manifold pressure', stroke: '#e8a33c', width: 2, points: { show: true } }],
  }, [[], []], $('#chart'));
  $('#climb').addEventListener('click', () => post('/api/climb', {
    from: +$('#climb-from').value, to: +$('#climb-to').value, step: +$('#climb-step').value,
  }));
  $('#table-save').addEventListener('click', async () => {
    const { ok } = await post('/api/table', { text: $('#table-text').value });
    if (ok) loadTable();
  });
  $('#table-revert').addEventListener('click', loadTable);
  loadTable();
}

async function loadTable() {
  const response = await fetch('/api/table');
  if (!response.ok) return;
  const t = await response.json();
  $('#table-text').value = t.text;
  $('#table-report').textContent = t.report || '(no report yet)';
  $('#table-warnings').textContent = t.warnings.map((w) =>
    (w.line ? `line ${w.line}${w.column ? ':' + w.column : ''}: ` : '') + (w.table >= 0 ? `table ${w.table}: ` : '') + w.text,
  ).join('\n');
}

let climbShown = -1, wasClimbing = false;
function showClimb(s) {
  if (!bench.chart) return;
  $('#climb-status').textContent = s.climbing ? `climbing: ${s.climb.length} points` : s.climb.length ? `${s.climb.length} points` : '';
  if (s.climb.length !== climbShown) {
    climbShown = s.climb.length;
    const points = s.climb.filter((p) => p.written);
    bench.chart.setData([points.map((p) => p.altitude), points.map((p) => p.word / 1024)]);
  }
  // The report is rewritten at every load; the climb is when one looks.
  if (wasClimbing && !s.climbing) loadTable();
  wasClimbing = s.climbing;
}

// ---- the push ------------------------------------------------------------------------------

let fetchingState = false, stateWanted = 0, stateSeen = 0;
async function fetchState() {
  if (fetchingState) return;
  fetchingState = true;
  try {
    const wanted = stateWanted;
    const response = await fetch(`/api/state?log=${bench.logNext}`);
    if (response.ok) showState(await response.json());
    stateSeen = wanted;
  } finally {
    fetchingState = false;
    if (stateWanted !== stateSeen) fetchState();
  }
}

function connect() {
  const socket = new WebSocket(`ws://${location.host}/ws?token=${token}`);
  socket.addEventListener('open', () => { $('#status').textContent = 'connected'; });
  socket.addEventListener('message', (m) => {
    const notice = JSON.parse(m.data);
    notice.versions.forEach((v, i) => wantFrame(i, v));
    if (notice.revision !== stateWanted) { stateWanted = notice.revision; fetchState(); }
  });
  socket.addEventListener('close', () => {
    $('#status').textContent = 'disconnected: is gaugebench still running?';
    setTimeout(connect, 2000);
  });
}

async function start() {
  bench.layout = await (await fetch('/api/layout')).json();
  $('#title').textContent = `Gauge bench: ${bench.layout.title}`;
  document.title = `Gauge bench: ${bench.layout.title}`;
  say(bench.layout.warning);
  buildPanel();
  buildControls();
  buildScenes();
  buildBoost();
  connect();
}

start();
