// Talking to the bench, for the bench page and the panel editor alike: the
// page's token, GET and POST, a change of the user's, and the bench away.
// Every change is a POST with the page's token; while the bench is away the
// page says so, takes no change, and reloads itself (with the new bench's
// token) once it answers again.
import { $ } from './bench.js';

export const token = document.querySelector('meta[name="bench-token"]').content;

export function say(text) { $('#message').textContent = text || ''; }

let away = false, probing = false;
export const isAway = () => away;

// What runs before the page reloads for a bench that is back (each keeps
// what the user had in sessionStorage), and after a change the bench took.
const beforeReloads = [], afterChanges = [];
export const beforeReload = (fn) => beforeReloads.push(fn);
export const afterChange = (fn) => afterChanges.push(fn);

// The bench stopped answering: changes go off until it is back.  Its
// successor has a new token, which only its page holds: once anything
// answers again, the page reloads itself where the user was.
export function benchAway() {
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
  for (const fn of beforeReloads) fn();
  location.reload();
}

// The bench's answer, or null: an answer that is not JSON is said (it is
// the bench's fault, not its absence); no answer at all means it is away.
export async function get(path) {
  try {
    const response = await fetch(path, { cache: 'no-store' });
    return response.ok ? await response.json() : null;
  } catch (e) {
    if (e instanceof SyntaxError) say(`The bench's answer to ${path.split('?')[0]} could not be read: ${e.message}`);
    else benchAway();
    return null;
  }
}

// { ok, status, answer }: status 0 when the bench did not answer.
export async function post(path, body) {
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
// number from one count (nextAsk), and a state leaves alone the controls
// changed since it was asked for (the next state sets them).
let asks = 0;
export const nextAsk = () => ++asks;
export async function change(path, body, control) {
  if (control) control.changing = (control.changing || 0) + 1;
  let result;
  try {
    result = await post(path, body);
  } finally {
    if (control) { control.changing--; control.changedAt = ++asks; }
  }
  if (result.ok) for (const fn of afterChanges) fn();
  return result;
}
// Whether a state asked for at number `asked` may set this control.
export const knowsOf = (control, asked) => !control.changing && !(control.changedAt > asked);
