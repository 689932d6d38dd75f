// The layout's notices under the panel: the bench's warning about the
// window, the layout checks and what the file's reader left unread, each
// with its line of the panel file.
import { bench, $ } from './bench.js';

export function showLayoutNotices() {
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
