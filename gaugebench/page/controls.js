// The simulator side's controls: a row for each variable a gauge reads (a
// switch, a slider with its number, or a read-only value), the needle's
// reading of each gauge that has one, and the failure switches.
import { bench, $, round, setText, titleOf, needleOf } from './bench.js';
import { change, knowsOf } from './transport.js';
import { reading, shows } from './readings.js';

const labelOf = {};   // one label per variable, however many gauges read it
export const controlName = (c) => `${labelOf[c.id]}${c.unit ? ' (' + c.unit + ')' : ''}`;

// Built afresh for each layout: a gauge added has its controls and
// failure switches at once, one removed loses them.
export function buildControls() {
  const box = $('#controls');
  box.textContent = '';
  for (const node of [...$('#failures').childNodes]) if (node.nodeName !== 'LEGEND') node.remove();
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
    if (needleOf(group.gauge)) {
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
}

function controlRow(group, c) {
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  const name = controlName(c);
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
  note.control = c;
  row.appendChild(note);
  row.appendChild(error);
  return row;
}

function setControl(id, value, input) { return change('/api/set', { id, value }, input); }

// The state's values in the controls, except those the user changed since
// the state was asked for, and the one being typed into.
export function showValues(values, asked) {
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
    const s = shows(box.control, values);
    const text = typeof s === 'string' ? s : s.text, note = typeof s === 'string' ? '' : s.note;
    if (box.dataset.text === text + note) continue;
    box.dataset.text = text + note;
    box.textContent = text;
    if (note) box.insertAdjacentHTML('beforeend', ' <span class="note"></span>'), box.lastChild.textContent = note;
  }
}

export function showFailures(failures, asked) {
  for (const box of document.querySelectorAll('[data-failure]')) {
    if (!knowsOf(box, asked)) continue;
    const on = !!failures[box.dataset.failure];
    if (box.checked !== on) box.checked = on;
  }
}

// The needle values come with the bench's notices, several times a second.
export function showNeedles(needles) {
  for (const box of document.querySelectorAll('[data-needle]')) {
    const i = bench.layout.gauges.findIndex((g) => g.name === box.dataset.needle);
    const values = needles[i] || [];
    setText(box, values.length ? `The needle reads ${values.map((v) => reading(needleOf(box.dataset.needle), v)).join(', ')}` : '');
  }
}
