// The panel editor's offer when its layout was refused as changed: the file
// on disk changed, or another page changed the layout.  It says so, lists
// the gauges both sides changed (each with its line as read, as the page
// has it and as the other side has it, and a choice of which to keep), and
// offers to put the page's edits onto what is there now, or to take that.
import { $ } from './bench.js';

// { text, conflicts: [{ key, read, mine, other }], other: what the other
// side is called, take: the label of taking it; merge(choices), takeIt() }.
let offer = null;

export function showConflict(o) {
  offer = o;
  const box = $('#ed-conflict');
  box.querySelector('.ed-why').textContent = o.text;
  const list = box.querySelector('.ed-conflicts');
  list.textContent = '';
  o.conflicts.forEach((c, i) => {
    const item = document.createElement('li');
    item.dataset.key = c.key;
    item.innerHTML = '<b></b> changed on both sides: <span class="ed-read"></span>' +
      '<label><input type="radio" value="mine" checked> mine: <code></code></label>' +
      '<label><input type="radio" value="other"> <span class="ed-other"></span>: <code></code></label>';
    item.querySelector('b').textContent = c.key;
    item.querySelector('.ed-read').textContent = c.read ? `read as "${c.read}";` : 'not in the file as read;';
    const [mine, other] = item.querySelectorAll('code');
    mine.textContent = c.mine ?? '(removed)';
    other.textContent = c.other ?? '(removed)';
    item.querySelector('.ed-other').textContent = o.other;
    for (const r of item.querySelectorAll('input')) r.name = `ed-choice-${i}`;
    list.appendChild(item);
  });
  $('#ed-merge').textContent = o.conflicts.length ? 'Put my edits onto it, with these choices' : 'Put my edits onto it';
  $('#ed-take').textContent = o.take;
  box.hidden = false;
}

export function hideConflict() {
  offer = null;
  $('#ed-conflict').hidden = true;
}

// The choices made: for each conflict, "mine" or "other".
function choices() {
  const chosen = {};
  for (const item of $('#ed-conflict').querySelectorAll('.ed-conflicts li'))
    chosen[item.dataset.key] = item.querySelector('input:checked').value;
  return chosen;
}

export function buildConflict() {
  $('#ed-merge').addEventListener('click', () => { const o = offer, c = choices(); hideConflict(); o?.merge(c); });
  $('#ed-take').addEventListener('click', () => { const o = offer; hideConflict(); o?.takeIt(); });
}
