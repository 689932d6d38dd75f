// The gauge bench's page: draws the frames the bench pushes, hands the mouse
// (and the keyboard, area by area) to the bench, which asks the gauges' own
// mouse areas, and sets the simulator side.  Every change is a POST with the
// page's token; while the bench is away the page says so, takes no change,
// and reloads itself (with the new bench's token) once it answers again.
'use strict';

const token = document.querySelector('meta[name="bench-token"]').content;
const $ = (selector) => document.querySelector(selector);
const bench = {
  layout: null, state: null, logNext: 0, chart: null, strip: null, details: [],
};
window.bench = bench;   // for a look from the console, and for the browser test

function hex(n) { return '0x' + n.toString(16); }
function say(text) { $('#message').textContent = text || ''; }
const round = (v, digits) => +(+v).toFixed(digits);

// ---- talking to the bench -----------------------------------------------------------

let away = false, probing = false;

// The bench stopped answering: changes go off until it is back.  Its
// successor has a new token, which only its page holds: once anything
// answers again, the page reloads itself where the user was.
function benchAway() {
  if (away) return;
  away = true;
  document.body.classList.add('away');
  $('#away').hidden = false;
  $('#status').textContent = 'disconnected: waiting for gaugebench';
  for (const c of document.querySelectorAll('main input, main select, main textarea, main button'))
    if (!c.closest('#view-controls')) { c.dataset.wasDisabled = c.disabled ? '1' : ''; c.disabled = true; }
  probe();
}

async function probe() {
  if (probing) return;
  probing = true;
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 400));
    try {
      const response = await fetch('/api/layout', { cache: 'no-store' });
      if (response.ok) break;
    } catch { /* still away */ }
  }
  savePlace();
  location.reload();
}

// The bench's answer, or null: an answer that is not JSON is said (it is
// the bench's fault, not its absence); no answer at all means it is away.
async function get(path) {
  try {
    const response = await fetch(path, { cache: 'no-store' });
    return response.ok ? await response.json() : null;
  } catch (e) {
    if (e instanceof SyntaxError) say(`The bench's answer to ${path.split('?')[0]} could not be read: ${e.message}`);
    else benchAway();
    return null;
  }
}

async function post(path, body) {
  if (away) {
    say('The bench is not answering: nothing was changed.');
    return { ok: false, status: 0, answer: {} };
  }
  let response;
  try {
    response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Bench-Token': token },
      body: JSON.stringify(body),
    });
  } catch {
    say('The bench did not answer: the change was not made.');
    benchAway();
    return { ok: false, status: 0, answer: {} };
  }
  const answer = await response.json().catch(() => ({}));
  say(response.ok ? '' : (answer.error || response.statusText));
  return { ok: response.ok, status: response.status, answer };
}

// A change the user made on the simulator side: what it did is fetched and
// shown at once, not at the pace the page keeps for the bench's own changes.
// A state asked for before the bench answered a change to a control may not
// hold it yet; shown, it would undo the user's change on the page until the
// next state.  So each ask for a state and each answered change take a
// number from one count, and a state leaves alone the controls changed since
// it was asked for (the next state sets them).
let asks = 0;
async function change(path, body, control) {
  if (control) control.changing = (control.changing || 0) + 1;
  let result;
  try {
    result = await post(path, body);
  } finally {
    if (control) { control.changing--; control.changedAt = ++asks; }
  }
  if (result.ok) fetchState(true);
  return result;
}
// Whether a state asked for at number `asked` may set this control.
const knowsOf = (control, asked) => !control.changing && !(control.changedAt > asked);

// Mouse actions go out one after another, in the order they happened: a
// press never overtakes the release before it.
let mouseQueue = Promise.resolve();
function mouse(body) {
  mouseQueue = mouseQueue.then(() => change('/api/mouse', body)).catch(() => {});
  return mouseQueue;
}
bench.mouseSent = () => mouseQueue;   // settles once every mouse action has been answered

// ---- the user's place, kept across the reload that follows a restart -------------------

const placeKey = 'gaugebench-place';
function savePlace() {
  const place = {
    x: scrollX, y: scrollY, zoom: view.mode,
    open: [...document.querySelectorAll('details')].map((d) => d.open),
    strip: $('#strip-source').value,
    climb: ['#climb-from', '#climb-to', '#climb-step'].map((s) => $(s).value),
  };
  if (table.dirty) place.table = $('#table-text').value;
  sessionStorage.setItem(placeKey, JSON.stringify(place));
}

function restorePlace() {
  let place;
  try { place = JSON.parse(sessionStorage.getItem(placeKey) || 'null'); } catch { place = null; }
  sessionStorage.removeItem(placeKey);
  if (!place) return null;
  document.querySelectorAll('details').forEach((d, i) => { if (i in place.open) d.open = place.open[i]; });
  ['#climb-from', '#climb-to', '#climb-step'].forEach((s, i) => { if (place.climb[i]) $(s).value = place.climb[i]; });
  if (place.zoom !== undefined) view.mode = place.zoom;
  return place;
}

// ---- the panel: size, zoom ---------------------------------------------------------------

const zoomSteps = [0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1, 1.25, 1.5, 2, 3, 4];
const view = { mode: 'fit', scale: 1 };   // mode: 'fit', 'pixels' or a zoom factor

function applyZoom() {
  const L = bench.layout;
  if (!L) return;
  const sizer = $('#panel-sizer'), panel = $('#panel');
  sizer.style.setProperty('--panel-width', L.width);
  sizer.style.setProperty('--panel-height', L.height);
  if (view.mode === 'fit') {
    sizer.style.width = '';
    view.scale = sizer.clientWidth / L.width;
  } else {
    view.scale = view.mode === 'pixels' ? 1 / devicePixelRatio : view.mode;
    sizer.style.width = `${L.width * view.scale}px`;
  }
  panel.style.width = `${L.width}px`;
  panel.style.height = `${L.height}px`;
  panel.style.transform = `scale(${view.scale})`;
  panel.classList.toggle('pixels', view.mode === 'pixels');
  panel.classList.toggle('smooth', view.mode !== 'pixels');
  $('#zoom-fit').setAttribute('aria-pressed', String(view.mode === 'fit'));
  $('#zoom-pixels').setAttribute('aria-pressed', String(view.mode === 'pixels'));
  $('#zoom-value').textContent = `${Math.round(view.scale * devicePixelRatio * 100)} %`;
  $('#zoom-value').title = "of the panel's pixels";
}

function buildZoom() {
  const step = (direction) => {
    const now = view.scale;
    const next = direction > 0 ? zoomSteps.find((z) => z > now * 1.01) : [...zoomSteps].reverse().find((z) => z < now * 0.99);
    view.mode = next || (direction > 0 ? zoomSteps[zoomSteps.length - 1] : zoomSteps[0]);
    applyZoom();
  };
  $('#zoom-in').addEventListener('click', () => step(1));
  $('#zoom-out').addEventListener('click', () => step(-1));
  $('#zoom-fit').addEventListener('click', () => { view.mode = 'fit'; applyZoom(); });
  $('#zoom-pixels').addEventListener('click', () => { view.mode = 'pixels'; applyZoom(); });
  new ResizeObserver(() => { if (view.mode === 'fit') applyZoom(); }).observe($('#panel-view'));
  matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', applyZoom, { once: true });
}

// ---- the panel: gauges, mouse, keyboard ------------------------------------------------------

const cursorClass = { 1: 'cursor-up', 2: 'cursor-down', 5: 'cursor-hand' };
const cursorName = { 1: 'step up', 2: 'step down', 5: 'hand' };
const titleOf = (name) => (bench.layout.groups.find((g) => g.gauge === name) || { title: name }).title;

function buildPanel() {
  const L = bench.layout;
  const panel = $('#panel');
  const background = document.createElement('img');
  background.src = '/background.png';
  Object.assign(background.style, { left: '0px', top: '0px', width: `${L.width}px`, height: `${L.height}px` });
  background.alt = '';
  panel.appendChild(background);
  placeGauges();
  buildPointer();
}

function placeGauges() {
  const L = bench.layout;
  const panel = $('#panel');
  bench.canvases = L.gauges.map((g) => {
    const canvas = document.createElement('canvas');
    canvas.className = 'gauge';
    canvas.dataset.gauge = g.name;
    Object.assign(canvas, { width: g.width, height: g.height });
    Object.assign(canvas.style, { left: `${g.x}px`, top: `${g.y}px`, width: `${g.width}px`, height: `${g.height}px` });
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', titleOf(g.name));
    panel.appendChild(canvas);
    return canvas;
  });
  L.gauges.forEach((g) => {
    const note = document.createElement('div');
    note.className = 'gauge-error' + (g.missing ? ' missing' : '');
    note.dataset.gauge = g.name;
    Object.assign(note.style, { left: `${g.x}px`, top: `${g.y}px`, width: `${g.width}px`, height: `${g.height}px`,
                                display: 'none' });
    panel.appendChild(note);
  });
}

// The panel editor (editor.js) changed the window's gauges: they are laid
// out afresh, and a new socket brings every picture whole.
bench.relayout = async () => {
  const layout = await get('/api/layout');
  if (!layout) return;
  bench.layout = layout;
  for (const el of $('#panel').querySelectorAll('canvas.gauge, .gauge-error, .area')) el.remove();
  placeGauges();
  $('#layout-notices').textContent = '';
  showLayoutNotices();
  connect();
  bench.details = [];
  await buildAreas();
};

function buildPointer() {
  const L = bench.layout;
  const panel = $('#panel');
  let hovering = false, next = null;
  const point = (e) => {
    const r = panel.getBoundingClientRect();
    return { x: (e.clientX - r.left) * L.width / r.width, y: (e.clientY - r.top) * L.height / r.height };
  };
  const hover = async (p) => {
    if (hovering) { next = p; return; }
    hovering = true;
    try {
      const hit = await get(`/api/hit?x=${p.x.toFixed(1)}&y=${p.y.toFixed(1)}`);
      if (hit) showHit(hit);
    } finally {
      hovering = false;
      if (next) { const q = next; next = null; hover(q); }
    }
  };
  let pressed = false;
  panel.addEventListener('mousemove', (e) => hover(point(e)));
  // Where the gauges are is the layout's; what a press there does is theirs.
  const onGauge = (p) => bench.layout.gauges.some((g) => !g.missing && p.x >= g.x && p.y >= g.y &&
                                             p.x < g.x + g.width && p.y < g.y + g.height);
  panel.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || away) return;
    e.preventDefault();
    const p = point(e);
    if (!onGauge(p)) return;
    pressed = true;
    mouse({ action: 'press', ...p });
  });
  // A button let go anywhere, or held while the pointer leaves the panel,
  // ends the press: a repeating area stops repeating.
  const release = () => {
    if (!pressed) return;
    pressed = false;
    mouse({ action: 'release' });
  };
  panel.addEventListener('mouseup', release);
  panel.addEventListener('mouseleave', release);
  window.addEventListener('mouseup', release);
  window.addEventListener('blur', release);
}

function showHit(hit) {
  const panel = $('#panel');
  panel.className = `${cursorClass[hit.cursor] || ''} ${view.mode === 'pixels' ? 'pixels' : 'smooth'}`;
  $('#pointer').textContent = hit.gauge < 0 ? 'Not over a gauge.'
    : `${titleOf(hit.name)}: ${hit.area >= 0 ? 'mouse area ' + hit.area : 'no mouse area'}, ` +
      `cursor ${cursorName[hit.cursor] || 'none'}` + (hit.help ? `, help number ${hit.help}` : '');
  $('#pointer').dataset.help = hit.help;
  $('#pointer').dataset.cursor = hit.cursor;
}

// Each mouse area with a cursor is a button over the panel: Tab reaches
// it, focus shows what hovering shows, Enter or Space clicks it (held keys
// hold the button, as the mouse does).
async function buildAreas() {
  const L = bench.layout;
  const panel = $('#panel');
  for (let i = 0; i < L.gauges.length; ++i) {
    const g = L.gauges[i];
    if (g.missing) continue;
    const detail = await get(`/api/gauge/${i}`);
    if (!detail) return;
    bench.details[i] = detail;
    const ox = g.originX ?? g.x, oy = g.originY ?? g.y;
    detail.areas.forEach((a, n) => {
      if (a.cursor < 0 || a.width <= 0 || a.height <= 0) return;
      const x = ox + a.x * g.scale, y = oy + a.y * g.scale, w = a.width * g.scale, h = a.height * g.scale;
      const center = { x: x + w / 2, y: y + h / 2 };
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'area';
      button.dataset.gauge = g.name;
      button.dataset.area = n;
      button.setAttribute('aria-label',
        `${titleOf(g.name)}: ${cursorName[a.cursor] || 'click'} area${a.help && a.help !== '0x0' ? ', help number ' + a.help : ''}`);
      Object.assign(button.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` });
      button.addEventListener('focus', async () => {
        const hit = await get(`/api/hit?x=${center.x.toFixed(1)}&y=${center.y.toFixed(1)}`);
        if (hit) showHit(hit);
      });
      // Enter or Space clicks the area: pressed and let go in one request,
      // so that an area that repeats while held sends its event once,
      // however late a separate release would reach the bench.
      const keyed = (e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return false;
        e.preventDefault();
        return true;
      };
      button.addEventListener('keydown', (e) => {
        if (keyed(e) && !e.repeat && !away) mouse({ action: 'click', ...center });
      });
      button.addEventListener('keyup', keyed);
      // The mouse goes to the panel underneath.
      button.style.pointerEvents = 'none';
      panel.appendChild(button);
    });
  }
}

// ---- frames ---------------------------------------------------------------------------------

// The pictures are drawn by a worker (frames.js), which holds the socket
// and the canvases, so a frame costs the page's main thread nothing; the
// text notices come from it.
let frames = null, asked = 0;
const answers = new Map();
function ask(question) {
  const id = ++asked;
  return new Promise((resolve) => { answers.set(id, resolve); frames.postMessage({ ...question, id }); });
}
// The pictures drawn per gauge since the socket opened and the bytes that
// came over the sockets, and a gauge's canvas as RGBA bytes: for a look
// from the console, the browser test and the wire benchmark.
bench.counts = async () => { const { drawn, received, messages } = await ask({ ask: 'counts' }); return { drawn, received, messages }; };
bench.pixels = async (index) => (await ask({ ask: 'pixels', index })).pixels;

function onFrames({ data }) {
  if (data.answer) { answers.get(data.answer)(data); answers.delete(data.answer); return; }
  // Until the first frame count: the counter, once shown, stays.
  if (data.open) { if (!away && !bench.state) $('#status').textContent = 'connected'; return; }
  if (data.closed) { benchAway(); return; }
  const notice = JSON.parse(data.notice);
  if (notice.frame !== undefined) showFrame(notice.frame);
  if (notice.needles) { bench.needles = notice.needles; showSoon('needles', () => showNeedles(notice.needles)); }
  if (notice.revision !== undefined && notice.revision !== stateWanted) { stateWanted = notice.revision; fetchState(); }
}

// What the notices and the state change in the page's text is shown in one
// go, at most about twice a second: each change of text costs the page a
// layout, a paint and a frame of its own, however small it is.
const pending = new Map();
let pendingTimer = 0, pendingShown = 0;
function showSoon(what, show) {
  pending.set(what, show);
  if (!pendingTimer) {
    pendingTimer = setTimeout(showPending, Math.max(100, pendingShown + 450 - performance.now()));
  }
}
function showPending() {
  pendingTimer = 0;
  pendingShown = performance.now();
  const shows = [...pending.values()];
  pending.clear();
  for (const show of shows) show();
}

// ---- the simulator side ---------------------------------------------------------------------

// What each gauge's needle value reads on its scale.
const needleReading = {
  'Pelk.Ostrel_MPH': (v) => `${v.toFixed(1)} mph`,
  'Pelk.Ostrel_EGT': (v) => `${(v * 0.6).toFixed(0)} °F`,
  'Pelk.Ostrel_Dial': (v) => `${v.toFixed(1)} kHz`,
};
const reading = (name, v) => (needleReading[name] ? needleReading[name](v) : String(round(v, 2)));

// The radio's digits as the gauges read them: without the extension switch,
// only hundreds, tens and ones.
function frequencyShown(khz, extension) {
  const t = Math.round(khz * 10), d = [1e4, 1e3, 1e2, 10, 1].map((p) => Math.floor(t / p) % 10);
  const main = (d[1] << 8) | (d[2] << 4) | d[3], ext = (d[0] << 8) | d[4];
  const shown = extension ? d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3] + d[4] / 10 : d[1] * 100 + d[2] * 10 + d[3];
  return { main, ext, shown, ignored: !extension && (d[0] !== 0 || d[4] !== 0) };
}

// What a control means beside its number: the raw variable, and what the
// gauge will show for it.
function shows(c, values, gauge) {
  const v = values[c.id];
  if (v === undefined) return '';
  const factor = c.factor ?? 1;
  switch (c.id) {
    case 'var-0x90': return `${c.token} = ${round(v * factor, 2)}: needle term ${(v).toFixed(0)} °F`;
    case 'var-0x15e': return `${c.token} = ${round(v * factor, 4)}: needle term ${(v).toFixed(0)} °F`;
    case 'var-0x83':
      return gauge === 'boostgauge' ? 'while on, the boost peak follows the scale value N'
        : "while on, the needle's warm-up term climbs one scale unit a frame to 593 (356 °F); off, it sinks to 0";
    case 'adf-frequency': {
      const f = frequencyShown(v, values['var-0x11']);
      const words = `0x10 = 0x${f.main.toString(16).padStart(4, '0')}, 0x12 = 0x${f.ext.toString(16).padStart(4, '0')}`;
      return { text: `${words}: the dial and readout show ${f.shown} kHz`,
               note: f.ignored ? 'The thousands and tenths count only with the extension switch on.' : '' };
    }
    default:
      if (c.kind === 'number' && factor !== 1) return `${c.token} = ${round(v * factor, 3)}`;
      return '';
  }
}

const labelOf = {};   // one label per variable, however many gauges read it
function buildControls() {
  const box = $('#controls');
  for (const group of bench.layout.groups)
    for (const c of group.controls) if (!labelOf[c.id]) labelOf[c.id] = c.label;
  for (const group of bench.layout.groups) {
    const set = document.createElement('fieldset');
    set.dataset.gauge = group.gauge;
    const legend = document.createElement('legend');
    legend.textContent = group.title;
    legend.insertAdjacentHTML('beforeend', ' <small></small>');
    legend.querySelector('small').textContent = `(${group.gauge})`;
    set.appendChild(legend);
    if (needleReading[group.gauge]) {
      const needle = document.createElement('div');
      needle.className = 'needle';
      needle.dataset.needle = group.gauge;
      set.appendChild(needle);
    }
    for (const c of group.controls) set.appendChild(controlRow(group, c));
    box.appendChild(set);
  }
  const failures = $('#failures');
  if (!bench.layout.failures.length) failures.append('No loaded gauge has a failure list.');
  for (const { key, gauges } of bench.layout.failures) {
    const label = document.createElement('label');
    label.innerHTML = `<input type="checkbox" data-failure="${key}"> <span></span> <small></small>`;
    label.querySelector('span').textContent = `${[...new Set(gauges.map(titleOf))].join(', ')} failed`;
    label.querySelector('small').textContent = `(failure key ${key})`;
    label.querySelector('input').addEventListener('change', async (e) => {
      const { ok } = await change('/api/failure', { key, active: e.target.checked }, e.target);
      if (!ok) e.target.checked = !e.target.checked;
    });
    failures.appendChild(label);
  }
  $('#log-clear').addEventListener('click', () => { $('#log tbody').textContent = ''; });
}

function controlRow(group, c) {
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  const name = labelOf[c.id] + (c.unit ? ` (${c.unit})` : '');
  label.textContent = name + (c.kind === 'engine' ? '' : ` [${c.token}]`);
  row.appendChild(label);
  const error = document.createElement('div');
  error.className = 'error';
  error.setAttribute('role', 'alert');
  let input;
  if (c.kind === 'switch') {
    input = document.createElement('input');
    input.type = 'checkbox';
    input.addEventListener('change', async () => {
      const { ok } = await setControl(c.id, input.checked ? 1 : 0, input);
      if (!ok) input.checked = !input.checked;
    });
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
    range.setAttribute('aria-label', name);
    input = document.createElement('input');
    input.type = 'number';
    Object.assign(input, { min: c.min, max: c.max, step: 'any' });
    const refuse = (text) => {
      input.setAttribute('aria-invalid', 'true');
      error.textContent = text;
    };
    const accept = () => { input.removeAttribute('aria-invalid'); error.textContent = ''; };
    range.addEventListener('input', () => { input.value = range.value; accept(); setControl(c.id, +range.value, input); });
    input.addEventListener('change', async () => {
      const text = input.value.trim(), value = Number(text);
      if (text === '' || !Number.isFinite(value)) return refuse(`Not set: give a number from ${c.min} to ${c.max}.`);
      if (value < c.min || value > c.max) return refuse(`Not set: ${value} is outside ${c.min} to ${c.max}.`);
      accept();
      const { ok, answer } = await setControl(c.id, value, input);
      if (!ok) refuse(`Not set: ${answer.error || 'the bench did not answer'}.`);
    });
    row.appendChild(range);
    row.appendChild(input);
    input.range = range;
  }
  input.dataset.control = c.id;
  input.id = `${group.gauge}/${c.id}`;
  label.htmlFor = input.id;
  input.control = c;
  const note = document.createElement('div');
  note.className = 'shows';
  note.dataset.shows = c.id;
  note.dataset.gauge = group.gauge;
  note.control = c;
  row.appendChild(note);
  row.appendChild(error);
  return row;
}

function setControl(id, value, input) { return change('/api/set', { id, value }, input); }

function showValues(values, asked) {
  for (const input of document.querySelectorAll('[data-control]')) {
    const v = values[input.dataset.control];
    if (v === undefined || !knowsOf(input, asked)) continue;
    if (input.shown === v) continue;
    input.shown = v;
    if (input.type === 'checkbox') input.checked = v !== 0;
    else if (input.tagName === 'OUTPUT') input.value = `${v} (${(v / 1024).toFixed(2)} inHg)`;
    else {
      if (input !== document.activeElement && input.getAttribute('aria-invalid') !== 'true') input.value = round(v, 3);
      else input.shown = undefined;   // shown once the user is done with it
      if (input.range && input.range !== document.activeElement) input.range.value = v;
    }
  }
  for (const box of document.querySelectorAll('[data-shows]')) {
    const s = shows(box.control, values, box.dataset.gauge);
    const text = typeof s === 'string' ? s : s.text, note = typeof s === 'string' ? '' : s.note;
    if (box.dataset.text === text + note) continue;
    box.dataset.text = text + note;
    box.textContent = text;
    if (note) box.insertAdjacentHTML('beforeend', ' <span class="note"></span>'), box.lastChild.textContent = note;
  }
}

// The needle values come with the bench's notices, several times a second.
function showNeedles(needles) {
  for (const box of document.querySelectorAll('[data-needle]')) {
    const i = bench.layout.gauges.findIndex((g) => g.name === box.dataset.needle);
    const values = needles[i] || [];
    setText(box, values.length ? `The needle reads ${values.map((v) => reading(box.dataset.needle, v)).join(', ')}` : '');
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

// The counter goes with the rest of the text, however fast the frames come;
// not before the first state is shown: a counter says the page is current.
let frameToShow = 0;
function showFrame(frame) {
  frameToShow = Math.max(frameToShow, frame);
  if (bench.state) showSoon('frame', showCounter);
}
function showCounter() { if (!away) setText($('#status'), `frame ${frameToShow}`); }

// Sets an element's text only when it changes: a state comes several times
// a second, and each change costs the page a layout.
function setText(element, text) { if (element.textContent !== text) element.textContent = text; }

let namedShown = '';
function showState(s, asked) {
  bench.state = s;
  frameToShow = Math.max(frameToShow, s.frame);
  showCounter();
  s.gauges.forEach((g, i) => {
    const note = document.querySelectorAll('#panel .gauge-error')[i];
    const L = bench.layout.gauges[i];
    if (!L || !note) return;   // laid out afresh meanwhile
    const text = L.missing ? `${L.name}: missing. ${g.error}` : g.error ? `${L.name} stopped: ${g.error}` : '';
    setText(note, text);
    const display = text ? 'block' : 'none';
    if (note.style.display !== display) note.style.display = display;
  });
  showValues(s.values, asked);
  showLog(s.log);
  for (const box of document.querySelectorAll('[data-failure]')) {
    if (!knowsOf(box, asked)) continue;
    const on = !!s.failures[box.dataset.failure];
    if (box.checked !== on) box.checked = on;
  }
  const named = JSON.stringify(s.named);
  if (named !== namedShown) {
    namedShown = named;
    const body = $('#named tbody');
    body.textContent = '';
    for (const [name, text] of Object.entries(s.named))
      body.insertAdjacentHTML('beforeend', '<tr><td></td><td></td></tr>'),
      body.lastChild.cells[0].textContent = name, body.lastChild.cells[1].textContent = text;
    if (!Object.keys(s.named).length) body.innerHTML = '<tr><td>none registered</td></tr>';
  }
  showScenes(s.scenes);
  showClimb(s);
}

// ---- the strip chart: one value over the last minute ---------------------------------------------

const strip = { source: '', times: [], values: [], started: performance.now() };

function buildStrip(place) {
  const select = $('#strip-source');
  select.add(new Option('(choose a value)', ''));
  const seen = new Set();
  for (const group of bench.layout.groups)
    for (const c of group.controls) {
      if (seen.has(c.id)) continue;
      seen.add(c.id);
      select.add(new Option(`${labelOf[c.id]}${c.unit ? ' (' + c.unit + ')' : ''}`, `value:${c.id}`));
    }
  bench.layout.gauges.forEach((g, i) => {
    if (!g.missing && needleReading[g.name]) select.add(new Option(`${titleOf(g.name)}: needle value`, `needle:${i}`));
  });
  if (place && place.strip) select.value = place.strip;
  const reset = () => {
    strip.source = select.value;
    // Sampled while a value is chosen only.
    clearInterval(strip.timer);
    strip.timer = strip.source ? setInterval(sampleStrip, 200) : 0;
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

function sampleStrip() {
  if (!strip.source || !bench.state) return;
  let v;
  if (strip.source.startsWith('value:')) v = bench.state.values[strip.source.slice(6)];
  else v = ((bench.needles || [])[+strip.source.split(':')[1]] || [])[0];
  if (v === undefined) return;
  const now = (performance.now() - strip.started) / 1000;
  strip.times.push(now);
  strip.values.push(v);
  while (strip.times.length && strip.times[0] < now - 60) strip.times.shift(), strip.values.shift();
  bench.strip.setData([strip.times.map((t) => t - now), strip.values], false);
  bench.strip.setScale('x', { min: -60, max: 0 });
}

// ---- scenes ------------------------------------------------------------------------------------

function buildScenes() {
  const box = $('#scenes');
  if (!bench.layout.scenes.length) box.textContent = 'No scene given (gaugebench --scene FILE).';
  bench.layout.scenes.forEach((name, index) => {
    const row = document.createElement('div');
    row.className = 'scene';
    row.dataset.scene = name;
    row.innerHTML = `<b></b> <button type="button" data-action="step">Step</button> <button type="button" data-action="run">Run</button>` +
                    ` <button type="button" data-action="pause">Pause</button><span class="where"></span>`;
    row.querySelector('b').textContent = name;
    for (const b of row.querySelectorAll('button'))
      b.addEventListener('click', () => change('/api/scene', { index, action: b.dataset.action }));
    box.appendChild(row);
  });
}

function showScenes(scenes) {
  scenes.forEach((s, i) => {
    const where = document.querySelectorAll('#scenes .where')[i];
    if (!where) return;
    setText(where, `${s.running ? 'running' : 'paused'} at command ${s.next} of ${s.length}` +
                   (s.gauge ? `, ${s.gauge}` : '') + (s.caption ? `: "${s.caption}"` : '') + (s.error ? ' ' + s.error : ''));
    where.classList.toggle('error', !!s.error);
  });
}

// ---- the climb ---------------------------------------------------------------------------------

let lastClimb = null;
function buildBoost(place) {
  const present = bench.layout.gauges.some((g) => g.name === 'boostgauge' && !g.missing);
  if (!present) { $('#boost').style.display = 'none'; return; }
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
  buildTable(place);
}

let climbShown = '', wasClimbing = false;
function showClimb(s) {
  if (!bench.chart) return;
  setText($('#climb-status'), s.climbing ? `climbing: ${s.climb.length} points` : s.climb.length ? `${s.climb.length} points` : '');
  const key = `${s.climb.length}/${s.climb.length ? s.climb[0].altitude + ':' + s.climb[s.climb.length - 1].altitude : ''}`;
  if (key !== climbShown) {
    climbShown = key;
    // Every altitude climbed is on the axis; where the gauge wrote nothing
    // the line has a gap, and the gaps are listed with the reason.
    bench.chart.setData([s.climb.map((p) => p.altitude), s.climb.map((p) => (p.written ? p.word / 1024 : null))]);
    const gaps = [];
    for (const p of s.climb) {
      if (p.written) continue;
      const last = gaps[gaps.length - 1];
      if (last && last.next === s.climb.indexOf(p)) { last.to = p.altitude; last.next += 1; }
      else gaps.push({ from: p.altitude, to: p.altitude, next: s.climb.indexOf(p) + 1 });
    }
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

// ---- the table editor ------------------------------------------------------------------------

const table = { version: null, dirty: false, warnings: [], checking: 0, checkTimer: 0 };

function buildTable(place) {
  const text = $('#table-text');
  text.addEventListener('input', () => {
    table.dirty = true;
    numberLines();
    clearTimeout(table.checkTimer);
    table.checkTimer = setTimeout(checkTable, 250);
  });
  text.addEventListener('scroll', () => { $('#table-lines').scrollTop = text.scrollTop; });
  $('#table-save').addEventListener('click', saveTable);
  $('#table-revert').addEventListener('click', () => {
    if (!table.dirty) { loadTable(true); return; }
    $('#table-ask').hidden = false;
    $('#table-revert-no').focus();
  });
  $('#table-revert-yes').addEventListener('click', () => { $('#table-ask').hidden = true; loadTable(true); });
  $('#table-revert-no').addEventListener('click', () => { $('#table-ask').hidden = true; text.focus(); });
  $('#table-reload').addEventListener('click', () => { $('#table-conflict').hidden = true; loadTable(true); });
  loadTable(true).then(() => {
    if (place && place.table !== undefined) {
      text.value = place.table;
      table.dirty = true;
      numberLines();
      checkTable();
    }
  });
}

async function saveTable() {
  const text = $('#table-text').value;
  const { ok, answer } = await post('/api/table', { text, version: table.version });
  if (ok && answer.changed) {
    $('#table-conflict').hidden = false;
    say(answer.error);
    return;
  }
  if (!ok) return;
  table.dirty = false;
  await loadTable(false);
  // The climb shown was made with the old table: climb again with this one.
  if (lastClimb && bench.state && bench.state.climb.length) post('/api/climb', lastClimb);
}

// Reads the file as the gauge reads it; `text` false keeps the editor's
// text (after a save it is the same) and renews the rest.
async function loadTable(text) {
  const t = await get('/api/table');
  if (!t) return;
  table.version = t.version ?? null;
  if (text || !table.dirty) {
    $('#table-text').value = t.text;
    table.dirty = false;
    $('#table-conflict').hidden = true;
  }
  $('#table-report').textContent = t.report || '(no report yet)';
  $('#table-hint').textContent = t.hint || '';
  $('#table-path').textContent = t.path ? (t.exists ? t.path
    : t.path + ' is not there: the gauge uses its built-in table (Save makes the file)') : '';
  $('#table-hint').hidden = !t.hint;
  showWarnings(t.warnings);
  numberLines();
}

async function checkTable() {
  const n = ++table.checking;
  $('#table-check').textContent = 'checking…';
  const { ok, answer } = await post('/api/table/check', { text: $('#table-text').value });
  if (n !== table.checking) return;
  if (ok) {
    showWarnings(answer.warnings);
    $('#table-check').textContent = answer.warnings.length ? 'checked as typed (not saved)' : 'checked as typed: no warning (not saved)';
  } else {
    $('#table-check').textContent = 'not checked';
  }
}

function showWarnings(warnings) {
  table.warnings = [...warnings].sort((a, b) => (a.line || 1e9) - (b.line || 1e9) || (a.column || 0) - (b.column || 0));
  const list = $('#table-warnings');
  list.textContent = '';
  for (const w of table.warnings) {
    const item = document.createElement('li');
    const where = w.line ? `line ${w.line}${w.column ? ':' + w.column : ''}: ` : '';
    const text = where + (w.table >= 0 ? `table ${w.table}: ` : '') + w.text;
    if (w.line) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.addEventListener('click', () => goTo(w.line, w.column || 1));
      item.appendChild(button);
    } else item.textContent = text;
    list.appendChild(item);
  }
  numberLines();
}

function goTo(line, column) {
  const text = $('#table-text');
  const lines = text.value.split('\n');
  let at = 0;
  for (let i = 0; i < line - 1 && i < lines.length; ++i) at += lines[i].length + 1;
  at += Math.min(column - 1, (lines[line - 1] || '').length);
  text.focus();
  text.setSelectionRange(at, at);
  text.scrollTop = Math.max(0, (line - 4) * 16);
}

function numberLines() {
  const gutter = $('#table-lines');
  const count = $('#table-text').value.split('\n').length;
  const marked = new Map();
  for (const w of table.warnings)
    if (w.line) marked.set(w.line, (marked.get(w.line) ? marked.get(w.line) + '\n' : '') +
                                  `${w.column ? 'column ' + w.column + ': ' : ''}${w.text}`);
  gutter.textContent = '';
  for (let i = 1; i <= count; ++i) {
    const n = document.createElement('span');
    n.textContent = String(i);
    n.dataset.line = i;
    if (marked.has(i)) { n.className = 'warned'; n.title = marked.get(i); }
    gutter.append(n, '\n');
  }
  gutter.scrollTop = $('#table-text').scrollTop;
}

// ---- layout notices ----------------------------------------------------------------------------

function showLayoutNotices() {
  const L = bench.layout;
  const box = $('#layout-notices');
  const where = (line) => (line ? `${L.panelFile || 'panel.cfg'}, line ${line}: ` : '');
  const add = (text, kind) => {
    const line = document.createElement('div');
    line.textContent = text;
    if (kind) line.dataset.kind = kind;
    box.appendChild(line);
  };
  if (L.warning) add(L.warning, 'notice');
  for (const c of L.checks || []) add(where(c.line) + c.text, c.kind);
  for (const n of L.notes || []) add(where(n.line) + n.text, 'note');
}

// ---- the push ----------------------------------------------------------------------------------

// The state is fetched when the bench says it changed, one fetch at a time
// and at most about two and a half a second (as often as it is shown),
// however fast it changes; after a change of the user's, at once (at most
// ten a second, while a slider is dragged), and shown at once.
let fetchingState = false, stateWanted = 0, stateSeen = -1, stateAt = -Infinity, stateNow = false;
async function fetchState(now = false) {
  if (now) stateNow = true;
  if (fetchingState) return;
  fetchingState = true;
  try {
    const wait = stateAt + (stateNow ? 100 : 400) - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const prompt = stateNow;
    stateNow = false;
    stateAt = performance.now();
    const wanted = stateWanted, asked = ++asks;
    const s = await get(`/api/state?log=${bench.logNext}`);
    if (s) {
      // The first state shows at once: the page is filled in with it.
      if (bench.state && !prompt) {
        bench.state = s;
        showSoon('state', () => showState(s, asked));
      } else {
        pending.delete('state');   // older than this one
        showState(s, asked);
      }
      stateSeen = wanted;
    }
  } finally {
    fetchingState = false;
    if ((stateWanted !== stateSeen || stateNow) && !away) fetchState();
  }
}

// Hands the canvases laid out to the worker, which opens a new socket for
// them: the bench sends every picture whole to a new one.
function connect() {
  if (!frames) {
    frames = new Worker('/assets/frames.js');
    frames.addEventListener('message', onFrames);
  }
  const offscreen = bench.canvases.map((c) => c.transferControlToOffscreen());
  frames.postMessage({ url: `ws://${location.host}/ws?token=${token}`, canvases: offscreen,
                       names: bench.canvases.map((c) => c.dataset.gauge) }, offscreen);
}

async function start() {
  const place = restorePlace();
  const layout = await get('/api/layout');
  if (!layout) return;
  bench.layout = layout;
  $('#title').textContent = `Gauge bench: ${layout.title}`;
  document.title = `Gauge bench: ${layout.title}`;
  showLayoutNotices();
  buildZoom();
  applyZoom();
  buildPanel();
  buildControls();
  buildScenes();
  buildBoost(place);
  buildStrip(place);
  connect();
  await fetchState();
  document.body.classList.remove('loading');
  bench.post = post;
  document.dispatchEvent(new Event('bench:ready'));   // the panel editor (editor.js) starts
  // The state comes when the bench says it changed; this catches anything
  // that changed without a word (the frame counter on a quiet panel).
  setInterval(() => { if (!away && !fetchingState) fetchState(); }, 1000);
  if (place) scrollTo(place.x, place.y);
  buildAreas();
}

start();
