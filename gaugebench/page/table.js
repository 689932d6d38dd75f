// The boost table editor: turvane.cfg as the gauge reads it, its lines
// numbered and marked with the checker's warnings as typed, saved (and the
// gauge reloaded) only when the file is still the one the page read.
import { $ } from './bench.js';
import { get, post, say } from './transport.js';

export const table = { version: null, dirty: false, warnings: [], checking: 0, checkTimer: 0 };
let afterSave = () => {};

// `saved` runs after each save the bench took.
export function buildTable(place, saved) {
  afterSave = saved;
  const text = $('#table-text');
  text.addEventListener('input', () => {
    table.dirty = true;
    $('#table-save').disabled = false;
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
      // A save is held to the file the text was typed over, not to the one read now.
      if ('tableVersion' in place) table.version = place.tableVersion;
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
  // What was typed while the save was on its way is not saved yet.
  table.dirty = $('#table-text').value !== text;
  if (!table.dirty) {
    // A check of the text as typed, still on its way, is older than the save.
    clearTimeout(table.checkTimer);
    ++table.checking;
  }
  await loadTable(false);
  // Saved, until the next change: then Save has something to save again.
  $('#table-check').textContent = `saved at ${new Date().toLocaleTimeString('en-GB')}` +
                                  (table.dirty ? ': changed since' : table.warnings.length ? '' : ': no warning');
  $('#table-save').disabled = !table.dirty;
  afterSave();
}

// Reads the file as the gauge reads it; `text` false keeps the editor's
// text (after a save it is the same) and renews the rest.
export async function loadTable(text) {
  const t = await get('/api/table');
  if (!t) return;
  table.version = t.version ?? null;
  if (text || !table.dirty) {
    $('#table-text').value = t.text;
    table.dirty = false;
    $('#table-conflict').hidden = true;
  }
  // A file the bench cannot read takes no edit: a save would be refused.
  $('#table-text').readOnly = !!t.error;
  if (t.error) $('#table-save').disabled = true;
  $('#table-report').textContent = t.report || '(no report yet)';
  $('#table-hint').textContent = t.hint || '';
  $('#table-path').textContent = t.error ? `${t.error}: it cannot be edited here`
    : t.path ? (t.exists ? t.path : t.path + ' is not there: the gauge uses its built-in table (Save makes the file)') : '';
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
