// The scenes the bench was started with: a row each, to step, run and
// pause it, and where it stands.
import { bench, $, setText } from './bench.js';
import { change } from './transport.js';

export function buildScenes() {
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

export function showScenes(scenes) {
  const wheres = document.querySelectorAll('#scenes .where');
  scenes.forEach((s, i) => {
    const where = wheres[i];
    if (!where) return;
    // Commands only pictures take are passed over by the bench, with a note.
    setText(where, `${s.running ? 'running' : 'paused'} at command ${s.next} of ${s.length}` +
                   (s.gauge ? `, ${s.gauge}` : '') + (s.caption ? `: "${s.caption}"` : '') + (s.error ? ' ' + s.error : '') +
                   (s.skipped?.length ? ` (passed over, for pictures only: ${s.skipped.join('; ')})` : ''));
    where.classList.toggle('error', !!s.error);
  });
}
