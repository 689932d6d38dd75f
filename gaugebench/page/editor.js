// The panel editor: in edit mode the window's gauges are moved, sized,
// added, removed and reordered on the panel itself, and saved into the
// panel.cfg the bench was started with.  The bench holds the layout; the
// page keeps the history (undo and redo send an earlier list again) and
// shows each gauge's line as a save will write it.
//
// Positions and widths are the file's: pixels of the window's background
// bitmap.  The layer drawn over the panel is in those pixels too, so only
// the pointer needs converting from the screen (the page zooms the panel).
'use strict';

(() => {
  const $ = (selector) => document.querySelector(selector);
  const bench = window.bench;
  const token = document.querySelector('meta[name="bench-token"]').content;

  const ed = {
    on: false, view: null, items: [], server: [], selected: new Set(), focus: -1,
    undo: [], redo: [], saved: null, uid: 0, grid: 10, snapGrid: true, snapGauges: true, guides: [],
  };
  bench.editor = ed;   // for a look from the console, and for the browser test

  // ---- talking to the bench ------------------------------------------------------------

  async function getJson(path) {
    try {
      const response = await fetch(path, { cache: 'no-store' });
      return response.ok ? response.json() : null;
    } catch {
      return null;   // the bench is away: the page says so
    }
  }

  async function post(path, body) {
    if (bench.post) return bench.post(path, body);
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Bench-Token': token },
      body: JSON.stringify(body),
    });
    return { ok: response.ok, status: response.status, answer: await response.json().catch(() => ({})) };
  }

  const clone = (items) => items.map((g) => ({ ...g, picture: g.picture.slice() }));
  const listOf = (items) => items.map(({ source, name, x, y, width }) => ({ source, name, x, y, width }));
  const same = (a, b) => JSON.stringify(listOf(a)) === JSON.stringify(listOf(b));

  function fromView(view, uids) {
    return view.gauges.map((g, i) => ({
      uid: uids ? uids[i] : ++ed.uid, source: g.source, name: g.name, x: g.x, y: g.y, width: g.width,
      text: g.text, line: g.line, picture: (g.picture || [g.x, g.y, 120, 120]).slice(), scale: g.scale || 1,
      ownWidth: g.ownWidth || 0, missing: !!g.missing,
    }));
  }

  // The bench's answer to a list: what it wrote and drew for each gauge.
  function takeView(view) {
    ed.view = view;
    const uids = ed.items.map((g) => g.uid);
    if (view.gauges.length !== ed.items.length) ed.items = fromView(view);
    else ed.items = fromView(view, uids);
    ed.server = clone(ed.items);
  }

  // Changes go out one after another; a change made while one is on its way
  // waits, and only the newest waiting list is sent.
  let sending = null, waiting = null;
  function send(items) {
    waiting = listOf(items);
    if (!sending) sending = pump();
    return sending;
  }
  async function pump() {
    while (waiting) {
      const list = waiting;
      waiting = null;
      const { ok, answer } = await post('/api/panel/layout', { gauges: list });
      if (ok && !waiting) {
        // While a gauge is being dragged or nudged, the page's list stays
        // the user's; the next change sends it.
        if (drag || nudge) {
          ed.view = answer;
          ed.server = fromView(answer, answer.gauges.length === ed.items.length ? ed.items.map((g) => g.uid) : null);
        } else {
          takeView(answer);
        }
        await relayout();
      } else if (!ok) {
        tell(answer.error || 'The bench refused the change.', 'bad');
        // The bench stays as it was: so does the page.
        const view = await getJson('/api/panel');
        if (view) takeView(view);
      }
    }
    sending = null;
    render();
  }

  async function relayout() {
    if (bench.relayout) await bench.relayout();
    for (const el of document.querySelectorAll('#panel .gauge, #panel .gauge-error')) el.style.transform = '';
  }

  // ---- changes and their history ---------------------------------------------------------

  // What the bench would refuse to draw, said before it is asked: a gauge
  // over 8192 pixels a side or 2048 x 2048 in all, gauges over 4096 x 4096
  // together.
  function tooLarge(items) {
    let total = 0;
    for (const g of items) {
      const [, , w, h] = g.picture;
      total += w * h;
      if (w > 8192 || h > 8192 || w * h > 1 << 22) return `${g.name} would be drawn ${w} x ${h} pixels, over the limit of 2048 x 2048`;
    }
    return total > 1 << 24 ? 'the gauges together would be drawn over 4096 x 4096 pixels' : '';
  }

  // Every change goes through here: the list before it is kept for undo.
  function change(mutate, before) {
    const old = before || clone(ed.items);
    mutate(ed.items);
    if (same(old, ed.items)) { render(); return; }
    const refused = tooLarge(ed.items);
    if (refused) {
      ed.items = old;
      tell(`Not changed: ${refused}.`, 'bad');
      render();
      return;
    }
    tell('');
    ed.undo.push(old);
    if (ed.undo.length > 500) ed.undo.shift();
    ed.redo = [];
    render();
    send(ed.items);
  }

  // Undo and redo: the layout taken from one history, the one shown kept
  // on the other.
  function travel(from, to) {
    if (!from.length) return;
    to.push(clone(ed.items));
    ed.items = from.pop();
    keepSelection();
    render();
    send(ed.items);
  }
  const undo = () => travel(ed.undo, ed.redo);
  const redo = () => travel(ed.redo, ed.undo);

  function keepSelection() {
    const uids = new Set(ed.items.map((g) => g.uid));
    for (const u of [...ed.selected]) if (!uids.has(u)) ed.selected.delete(u);
  }

  // Arrow keys come in bursts: one burst is one step of the history.
  let nudge = null;
  function nudgeBy(dx, dy) {
    const moving = selectedItems();
    if (!moving.length) return;
    if (!nudge) nudge = { before: clone(ed.items), timer: 0 };
    for (const g of moving) moveItem(g, dx, dy);
    render();
    clearTimeout(nudge.timer);
    nudge.timer = setTimeout(endNudge, 350);
  }
  function endNudge() {
    if (!nudge) return;
    const { before, timer } = nudge;
    clearTimeout(timer);
    nudge = null;
    change(() => {}, before);
  }

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const maxCoordinate = 16384, maxSide = 8192;

  function moveItem(g, dx, dy) {
    const x = clamp(g.x + dx, -maxCoordinate, maxCoordinate), y = clamp(g.y + dy, -maxCoordinate, maxCoordinate);
    g.picture[0] += x - g.x;
    g.picture[1] += y - g.y;
    g.x = x;
    g.y = y;
    g.text = lineText(g);
  }

  // The width a gauge is drawn at now, in the file's terms.
  const drawnWidth = (g) => (g.width ?? (g.ownWidth ? Math.round(g.ownWidth * g.scale) : g.picture[2]));

  function sizeItem(g, width) {
    width = clamp(Math.round(width), 1, maxSide);
    if (g.ownWidth) {
      const k = (width / g.ownWidth) / g.scale;
      g.picture[0] = g.x + Math.floor((g.picture[0] - g.x) * k);
      g.picture[1] = g.y + Math.floor((g.picture[1] - g.y) * k);
      g.picture[2] = Math.max(1, Math.round(g.picture[2] * k));
      g.picture[3] = Math.max(1, Math.round(g.picture[3] * k));
      g.scale *= k;
    }
    g.width = width;
    g.text = lineText(g);
  }

  // The line as a save will write it, while the bench has not answered yet:
  // the numbers put into the text the bench last wrote.
  function lineText(g) {
    const m = /^(\s*[^=]*=\s*[^,]*,\s*)(-?\d+)(\s*,\s*)(-?\d+)(\s*,\s*(-?\d+))?(.*)$/.exec(g.text || '');
    if (!m) return `gauge=${g.name},${g.x},${g.y}${g.width ? ',' + g.width : ''}`;
    let rest = m[7];
    let width = m[5] || '';
    if (g.width != null) width = m[5] ? m[5].replace(/-?\d+$/, String(g.width)) : `,${g.width}`;
    return `${m[1]}${g.x}${m[3]}${g.y}${width}${rest}`;
  }

  const selectedItems = () => ed.items.filter((g) => ed.selected.has(g.uid));

  // ---- snapping ----------------------------------------------------------------------------

  // Lines a moving box snaps to: the other gauges' edges and centres, and the window's.
  function targets(skip) {
    const W = ed.view.width, H = ed.view.height;
    const xs = [0, W / 2, W], ys = [0, H / 2, H];
    for (const g of ed.items) {
      if (skip.has(g.uid)) continue;
      const [x, y, w, h] = g.picture;
      xs.push(x, x + w / 2, x + w);
      ys.push(y, y + h / 2, y + h);
    }
    return { xs, ys };
  }

  function nearest(candidates, lines, reach) {
    let best = null;
    for (const c of candidates)
      for (const t of lines) {
        const d = t - c;
        if (Math.abs(d) <= reach && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, at: t };
      }
    return best;
  }

  const screenScale = () => $('#panel').getBoundingClientRect().width / ed.view.width || 1;

  // Where a move of (dx, dy) panel pixels lands, and the guides it snaps to.
  function snapMove(items, lead, dx, dy) {
    ed.guides = [];
    let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
    for (const g of items) {
      const [x, y, w, h] = g.picture;
      l = Math.min(l, x + dx); t = Math.min(t, y + dy); r = Math.max(r, x + w + dx); b = Math.max(b, y + h + dy);
    }
    const reach = 6 / screenScale();
    let sx = null, sy = null;
    if (ed.snapGauges) {
      const { xs, ys } = targets(new Set(items.map((g) => g.uid)));
      sx = nearest([l, (l + r) / 2, r], xs, reach);
      sy = nearest([t, (t + b) / 2, b], ys, reach);
    }
    if (sx) { dx += sx.d; ed.guides.push({ x: sx.at }); }
    else if (ed.snapGrid) dx = Math.round((lead.x + dx) / ed.grid) * ed.grid - lead.x;
    if (sy) { dy += sy.d; ed.guides.push({ y: sy.at }); }
    else if (ed.snapGrid) dy = Math.round((lead.y + dy) / ed.grid) * ed.grid - lead.y;
    return { dx: Math.round(dx), dy: Math.round(dy) };
  }

  // The right edge of a gauge being sized, snapped as a move is.
  function snapRight(g, right) {
    ed.guides = [];
    if (ed.snapGauges) {
      const s = nearest([right], targets(new Set([g.uid])).xs, 6 / screenScale());
      if (s) { ed.guides.push({ x: s.at }); return s.at; }
    }
    return ed.snapGrid ? Math.round(right / ed.grid) * ed.grid : right;
  }

  // ---- the pointer ------------------------------------------------------------------------------

  let drag = null;

  function pointerDown(e, index, how) {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const g = ed.items[index];
    if (e.shiftKey || e.ctrlKey || e.metaKey) {
      if (ed.selected.has(g.uid)) ed.selected.delete(g.uid);
      else ed.selected.add(g.uid);
      ed.focus = index;
      render();
      if (!ed.selected.has(g.uid)) return;
    } else if (!ed.selected.has(g.uid) || how !== 'move') {
      ed.selected = new Set([g.uid]);
    }
    ed.focus = index;
    endNudge();
    drag = { how, uid: g.uid, x: e.clientX, y: e.clientY, before: clone(ed.items), scale: screenScale(), moved: false };
    e.target.setPointerCapture?.(e.pointerId);
    render();
    layer().querySelectorAll('.ed-gauge')[index]?.focus({ preventScroll: true });
  }

  function pointerMove(e) {
    if (!drag) return;
    const dx = (e.clientX - drag.x) / drag.scale, dy = (e.clientY - drag.y) / drag.scale;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 1 / drag.scale) return;
    drag.moved = true;
    ed.items = clone(drag.before);
    const lead = ed.items.find((g) => g.uid === drag.uid);
    if (drag.how === 'move') {
      const moving = ed.items.filter((g) => ed.selected.has(g.uid));
      const s = snapMove(moving, lead, dx, dy);
      for (const g of moving) moveItem(g, s.dx, s.dy);
    } else {
      const [x, y, w, h] = lead.picture;
      // The corner follows whichever way the pointer pulls further; the
      // height always follows the gauge's own proportions.
      let k = (w + dx) / w;
      if (drag.how === 'corner') k = Math.max(k, (h + dy) / h);
      const right = snapRight(lead, x + Math.max(1, w * k));
      sizeItem(lead, drawnWidth(lead) * ((right - x) / w));
    }
    render();
  }

  function pointerUp() {
    if (!drag) return;
    const { before, moved } = drag;
    drag = null;
    ed.guides = [];
    if (moved) change(() => {}, before);
    else render();
  }

  // ---- the layer over the panel --------------------------------------------------------------

  function layer() {
    let el = $('#editor-layer');
    if (!el) {
      el = document.createElement('div');
      el.id = 'editor-layer';
      el.setAttribute('role', 'group');
      el.setAttribute('aria-label', 'Gauges to lay out: arrow keys move the selected gauges, Shift by ten pixels');
      // The page's own mouse handling (the gauges' mouse areas) stays out of edit mode.
      for (const type of ['mousedown', 'mousemove', 'mouseup', 'click'])
        el.addEventListener(type, (e) => e.stopPropagation());
      el.addEventListener('pointerdown', (e) => {
        if (e.target !== el || e.button !== 0) return;
        ed.selected.clear();
        render();
      });
      $('#panel').appendChild(el);
    }
    if (el.parentNode.lastChild !== el) el.parentNode.appendChild(el);
    return el;
  }

  function renderLayer() {
    const el = layer();
    const v = ed.view;
    Object.assign(el.style, { width: `${v.width}px`, height: `${v.height}px` });
    el.classList.toggle('grid', ed.snapGrid);
    el.style.setProperty('--grid', `${ed.grid}px`);
    const k = screenScale();
    el.style.setProperty('--handle', `${Math.max(6, 12 / k)}px`);
    el.style.setProperty('--line', `${Math.max(1, 1.5 / k)}px`);
    const problems = new Map();
    for (const c of v.checks) for (const i of c.gauges) problems.set(i, c.kind);
    const boxes = el.querySelectorAll('.ed-gauge');
    ed.items.forEach((g, i) => {
      let box = boxes[i];
      if (!box) {
        box = document.createElement('button');
        box.type = 'button';
        box.className = 'ed-gauge';
        box.innerHTML = '<span class="ed-size-e" aria-hidden="true"></span><span class="ed-size-se" aria-hidden="true"></span>';
        box.addEventListener('pointerdown', (e) => {
          const index = [...el.querySelectorAll('.ed-gauge')].indexOf(box);
          const how = e.target.classList.contains('ed-size-e') ? 'edge'
            : e.target.classList.contains('ed-size-se') ? 'corner' : 'move';
          pointerDown(e, index, how);
        });
        box.addEventListener('focus', () => { ed.focus = [...el.querySelectorAll('.ed-gauge')].indexOf(box); });
        box.addEventListener('keydown', keyOnGauge);
        el.appendChild(box);
      }
      const [x, y, w, h] = g.picture;
      Object.assign(box.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` });
      box.dataset.gauge = g.name;
      box.dataset.index = i;
      box.classList.toggle('selected', ed.selected.has(g.uid));
      box.classList.toggle('problem', problems.has(i));
      box.setAttribute('aria-pressed', String(ed.selected.has(g.uid)));
      box.setAttribute('aria-label', `${g.name}, gauge ${i + 1} of ${ed.items.length}, x ${g.x}, y ${g.y}, width ${drawnWidth(g)}` +
                                     (problems.has(i) ? `, ${problems.get(i)}` : ''));
      const sizable = g.ownWidth > 0;
      for (const s of box.querySelectorAll('span')) s.hidden = !sizable || !ed.selected.has(g.uid);
    });
    for (let i = boxes.length - 1; i >= ed.items.length; --i) boxes[i].remove();
    for (const old of el.querySelectorAll('.ed-guide')) old.remove();
    for (const guide of ed.guides) {
      const line = document.createElement('div');
      line.className = 'ed-guide ' + (guide.x !== undefined ? 'v' : 'h');
      line.style[guide.x !== undefined ? 'left' : 'top'] = `${guide.x ?? guide.y}px`;
      el.appendChild(line);
    }
    previewGauges();
  }

  // The page's own gauge pictures follow the layer until the bench has
  // laid the panel out again.
  function previewGauges() {
    const pictures = document.querySelectorAll('#panel .gauge');
    const notes = document.querySelectorAll('#panel .gauge-error');
    ed.items.forEach((g, i) => {
      const s = ed.server[i];
      let transform = '';
      if (s && s.uid === g.uid) {
        const k = g.picture[2] / s.picture[2];
        if (g.picture[0] !== s.picture[0] || g.picture[1] !== s.picture[1] || k !== 1)
          transform = `translate(${g.picture[0] - s.picture[0]}px, ${g.picture[1] - s.picture[1]}px) scale(${k})`;
      }
      for (const el of [pictures[i], notes[i]]) if (el) { el.style.transformOrigin = '0 0'; el.style.transform = transform; }
    });
  }

  function keyOnGauge(e) {
    const step = e.shiftKey ? 10 : 1;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    const index = +e.currentTarget.dataset.index;
    const g = ed.items[index];
    if (moves[e.key]) {
      e.preventDefault();
      e.stopPropagation();
      if (!ed.selected.has(g.uid)) ed.selected = new Set([g.uid]);
      nudgeBy(...moves[e.key]);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (e.shiftKey || e.ctrlKey) { if (ed.selected.has(g.uid)) ed.selected.delete(g.uid); else ed.selected.add(g.uid); }
      else ed.selected = new Set([g.uid]);
      render();
    } else if (e.key === 'Delete') {
      e.preventDefault();
      removeSelected();
    }
  }

  // ---- the side panel -------------------------------------------------------------------------

  const html = `
<h2 id="ed-title">Edit layout</h2>
<p id="ed-file"></p>
<div id="ed-new" hidden>
  <p>The file does not exist yet: give its window a background bitmap (a .bmp beside the file), its width in millimetres and a title. The first save writes them.</p>
  <label>Title <input id="ed-new-title" type="text" maxlength="255"></label>
  <label>Background bitmap <input id="ed-new-bitmap" type="text" maxlength="255" placeholder="panel.bmp"></label>
  <label>size_mm <input id="ed-new-size" type="number" min="1" max="8192" step="any" value="600"></label>
  <button id="ed-new-make" type="button">Set the window</button>
</div>
<div class="ed-row" role="toolbar" aria-label="History and saving">
  <button id="ed-undo" type="button" aria-keyshortcuts="Control+Z">Undo</button>
  <button id="ed-redo" type="button" aria-keyshortcuts="Control+Y">Redo</button>
  <button id="ed-save" type="button">Save into the file</button>
  <span id="ed-state" role="status"></span>
</div>
<div id="ed-conflict" role="alert" hidden><span></span>
  <button id="ed-reload" type="button">Reload the file from disk</button>
  <button id="ed-keep" type="button">Keep my layout</button></div>
<div id="ed-message" role="status"></div>
<fieldset><legend>Snap</legend>
  <label><input id="ed-snap-grid" type="checkbox" checked> to a grid of</label>
  <label><input id="ed-grid" type="number" min="2" max="200" value="10" aria-label="Grid spacing in pixels"> px</label>
  <label><input id="ed-snap-gauges" type="checkbox" checked> to the other gauges and the window</label>
</fieldset>
<fieldset id="ed-selected"><legend>Selected gauge</legend>
  <code id="ed-line" aria-label="Its line as a save writes it"></code>
  <div class="ed-row">
    <label>x <input id="ed-x" type="number" min="-16384" max="16384" step="1"></label>
    <label>y <input id="ed-y" type="number" min="-16384" max="16384" step="1"></label>
    <label>width <input id="ed-width" type="number" min="1" max="8192" step="1"></label>
  </div>
</fieldset>
<fieldset><legend>Align the selected gauges</legend>
  <div class="ed-row" id="ed-align">
    <button type="button" data-align="left">Left edges</button>
    <button type="button" data-align="center">Centres across</button>
    <button type="button" data-align="right">Right edges</button>
    <button type="button" data-align="top">Top edges</button>
    <button type="button" data-align="middle">Centres down</button>
    <button type="button" data-align="bottom">Bottom edges</button>
    <button type="button" data-space="x">Space evenly across</button>
    <button type="button" data-space="y">Space evenly down</button>
  </div>
</fieldset>
<fieldset><legend>Gauges, in the order the simulator starts them</legend>
  <ol id="ed-list"></ol>
  <div class="ed-row">
    <label for="ed-module">Module</label> <select id="ed-module"></select>
    <button id="ed-add" type="button">Add</button>
  </div>
</fieldset>
<fieldset><legend>Layout checks</legend><ul id="ed-checks" aria-live="polite"></ul></fieldset>`;

  function buildSide() {
    const box = document.createElement('section');
    box.id = 'panel-editor';
    box.setAttribute('aria-labelledby', 'ed-title');
    box.hidden = true;
    box.innerHTML = html;
    const after = $('#pointer') || $('#panel-view') || $('#panel');
    after.insertAdjacentElement('afterend', box);
    $('#ed-undo').addEventListener('click', undo);
    $('#ed-redo').addEventListener('click', redo);
    $('#ed-save').addEventListener('click', save);
    $('#ed-reload').addEventListener('click', reloadFile);
    $('#ed-keep').addEventListener('click', () => { $('#ed-conflict').hidden = true; });
    $('#ed-snap-grid').addEventListener('change', (e) => { ed.snapGrid = e.target.checked; render(); });
    $('#ed-snap-gauges').addEventListener('change', (e) => { ed.snapGauges = e.target.checked; });
    $('#ed-grid').addEventListener('change', (e) => {
      ed.grid = clamp(Math.round(+e.target.value) || 10, 2, 200);
      e.target.value = ed.grid;
      render();
    });
    // A number typed: the change made, and the box showing what it made.
    const field = (id, apply, read) => $(id).addEventListener('change', (e) => {
      const g = ed.items[ed.focus];
      const v = Math.round(+e.target.value);
      if (g && e.target.value !== '' && Number.isFinite(v)) change((items) => apply(items[ed.focus], v));
      const now = ed.items[ed.focus];
      e.target.value = now ? read(now) : '';
      render();
    });
    field('#ed-x', (g, v) => moveItem(g, v - g.x, 0), (g) => g.x);
    field('#ed-y', (g, v) => moveItem(g, 0, v - g.y), (g) => g.y);
    field('#ed-width', (g, v) => sizeItem(g, v), drawnWidth);
    for (const b of document.querySelectorAll('#ed-align button'))
      b.addEventListener('click', () => (b.dataset.align ? align(b.dataset.align) : spaceEvenly(b.dataset.space)));
    $('#ed-add').addEventListener('click', addGauge);
    $('#ed-new-make').addEventListener('click', makeWindow);
    box.addEventListener('keydown', (e) => {
      if (!(e.ctrlKey || e.metaKey) || e.target.matches('input[type=text], input[type=number]')) return;
      if (e.key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
      else if (e.key === 'y' || (e.key === 'Z' && e.shiftKey) || (e.key === 'z' && e.shiftKey)) { e.preventDefault(); redo(); }
    });
    layerKeys();
  }

  function layerKeys() {
    document.addEventListener('keydown', (e) => {
      if (!ed.on || !(e.ctrlKey || e.metaKey) || !e.target.closest?.('#editor-layer')) return;
      if (e.key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
      else if (e.key === 'y' || e.key.toLowerCase() === 'z') { e.preventDefault(); redo(); }
    });
  }

  function tell(text, kind) {
    const m = $('#ed-message');
    m.textContent = text || '';
    m.dataset.kind = kind || '';
  }

  function renderSide() {
    const v = ed.view;
    $('#ed-file').textContent = `${v.file}, window ${String(v.window).padStart(2, '0')}` +
                                (v.exists ? '' : ' (a new file: the first save makes it)');
    $('#ed-new').hidden = !v.newWindow;
    if (v.newWindow && !$('#ed-new-title').dataset.filled) {
      $('#ed-new-title').dataset.filled = '1';
      $('#ed-new-title').value = v.newWindow.title || '';
      $('#ed-new-bitmap').value = v.newWindow.bitmap || '';
      if (v.newWindow.sizeMm) $('#ed-new-size').value = v.newWindow.sizeMm;
    }
    $('#ed-undo').disabled = !ed.undo.length;
    $('#ed-redo').disabled = !ed.redo.length;
    const dirty = !ed.saved || !same(ed.saved, ed.items);
    $('#ed-state').textContent = dirty ? 'Changes not saved yet.'
      : ed.savedOnce ? 'Saved: the file holds this layout.' : 'As the file holds it.';

    const g = ed.items[ed.focus];
    const selected = selectedItems();
    $('#ed-selected').disabled = !g;
    $('#ed-line').textContent = g ? g.text : 'Select a gauge on the panel or in the list.';
    for (const [id, value] of [['#ed-x', g?.x], ['#ed-y', g?.y], ['#ed-width', g ? drawnWidth(g) : '']])
      if (document.activeElement !== $(id)) $(id).value = value ?? '';
    $('#ed-width').placeholder = g && g.width == null ? 'its own' : '';
    for (const b of document.querySelectorAll('#ed-align button'))
      b.disabled = selected.length < (b.dataset.space ? 3 : 2);

    const list = $('#ed-list');
    const rows = list.children;
    ed.items.forEach((item, i) => {
      let row = rows[i];
      if (!row) {
        row = document.createElement('li');
        row.innerHTML = '<button type="button" class="ed-pick"></button> <button type="button" class="ed-up">Up</button>' +
                        ' <button type="button" class="ed-down">Down</button> <button type="button" class="ed-remove">Remove</button>';
        const at = () => [...list.children].indexOf(row);
        row.querySelector('.ed-pick').addEventListener('click', (e) => {
          const it = ed.items[at()];
          if (e.shiftKey || e.ctrlKey) { if (ed.selected.has(it.uid)) ed.selected.delete(it.uid); else ed.selected.add(it.uid); }
          else ed.selected = new Set([it.uid]);
          ed.focus = at();
          render();
        });
        row.querySelector('.ed-up').addEventListener('click', () => reorder(at(), -1));
        row.querySelector('.ed-down').addEventListener('click', () => reorder(at(), 1));
        row.querySelector('.ed-remove').addEventListener('click', () => {
          const it = ed.items[at()];
          ed.selected = new Set([it.uid]);
          removeSelected();
        });
        list.appendChild(row);
      }
      row.dataset.gauge = item.name;
      const pick = row.querySelector('.ed-pick');
      pick.textContent = item.name;
      pick.setAttribute('aria-pressed', String(ed.selected.has(item.uid)));
      row.querySelector('.ed-up').disabled = i === 0;
      row.querySelector('.ed-down').disabled = i === ed.items.length - 1;
      row.querySelector('.ed-up').setAttribute('aria-label', `Move ${item.name} up`);
      row.querySelector('.ed-down').setAttribute('aria-label', `Move ${item.name} down`);
      row.querySelector('.ed-remove').setAttribute('aria-label', `Remove ${item.name}`);
    });
    while (rows.length > ed.items.length) list.lastChild.remove();

    const select = $('#ed-module');
    if (select.options.length !== v.modules.length) {
      select.textContent = '';
      for (const m of v.modules) select.add(new Option(m, m));
    }
    const checks = $('#ed-checks');
    checks.textContent = '';
    const where = (line) => (line ? `line ${line}: ` : '');
    for (const c of v.checks) checks.appendChild(Object.assign(document.createElement('li'), { textContent: where(c.line) + c.text }));
    for (const n of v.notes) checks.appendChild(Object.assign(document.createElement('li'), { textContent: where(n.line) + n.text }));
    if (!checks.children.length) checks.appendChild(Object.assign(document.createElement('li'), { textContent: 'None: the layout passes.' }));
    checks.querySelectorAll('li').forEach((li, i) => { li.dataset.kind = i < v.checks.length ? v.checks[i].kind : 'note'; });
  }

  function render() {
    if (!ed.on || !ed.view) return;
    renderLayer();
    renderSide();
  }

  // ---- the list: add, remove, reorder, align -------------------------------------------------

  function addGauge() {
    const name = $('#ed-module').value;
    if (!name) return;
    if (ed.items.some((g) => g.name === name)) {
      tell(`${name} stands on the panel already: a module holds one gauge's state.`, 'bad');
      return;
    }
    if (ed.items.length >= 100) { tell('A window holds at most 100 gauges.', 'bad'); return; }
    tell('');
    const x = Math.round(ed.view.width / 2 - 60), y = Math.round(ed.view.height / 2 - 60);
    const g = { uid: ++ed.uid, source: -1, name, x, y, width: null, text: `gauge=${name},${x},${y}`,
                picture: [x, y, 120, 120], scale: 1, ownWidth: 0, missing: false };
    change((items) => items.push(g));
    ed.selected = new Set([g.uid]);
    ed.focus = ed.items.length - 1;
    render();
  }

  function removeSelected() {
    if (!ed.selected.size) return;
    change((items) => { for (let i = items.length - 1; i >= 0; --i) if (ed.selected.has(items[i].uid)) items.splice(i, 1); });
    ed.selected.clear();
    ed.focus = -1;
    render();
  }

  function reorder(index, by) {
    const to = index + by;
    if (to < 0 || to >= ed.items.length) return;
    change((items) => { const [g] = items.splice(index, 1); items.splice(to, 0, g); });
    ed.focus = to;
    render();
    $('#ed-list').children[to]?.querySelector(by < 0 ? '.ed-up' : '.ed-down')?.focus();
  }

  function align(how) {
    const chosen = selectedItems();
    if (chosen.length < 2) return;
    const box = (g) => { const [x, y, w, h] = g.picture; return { l: x, t: y, r: x + w, b: y + h, cx: x + w / 2, cy: y + h / 2 }; };
    const all = chosen.map(box);
    const target = {
      left: Math.min(...all.map((b) => b.l)), right: Math.max(...all.map((b) => b.r)),
      top: Math.min(...all.map((b) => b.t)), bottom: Math.max(...all.map((b) => b.b)),
      center: (Math.min(...all.map((b) => b.l)) + Math.max(...all.map((b) => b.r))) / 2,
      middle: (Math.min(...all.map((b) => b.t)) + Math.max(...all.map((b) => b.b))) / 2,
    }[how];
    change((items) => {
      for (const g of items.filter((it) => ed.selected.has(it.uid))) {
        const b = box(g);
        const d = Math.round(target - { left: b.l, right: b.r, top: b.t, bottom: b.b, center: b.cx, middle: b.cy }[how]);
        if (how === 'left' || how === 'right' || how === 'center') moveItem(g, d, 0);
        else moveItem(g, 0, d);
      }
    });
  }

  function spaceEvenly(axis) {
    if (selectedItems().length < 3) return;
    const a = axis === 'x' ? 0 : 1;
    change((items) => {
      const chosen = items.filter((g) => ed.selected.has(g.uid)).sort((p, q) => p.picture[a] - q.picture[a]);
      const first = chosen[0].picture[a];
      const last = chosen[chosen.length - 1];
      const span = last.picture[a] + last.picture[a + 2] - first;
      const gap = (span - chosen.reduce((s, g) => s + g.picture[a + 2], 0)) / (chosen.length - 1);
      let at = first;
      for (const g of chosen) {
        const d = Math.round(at) - g.picture[a];
        moveItem(g, a === 0 ? d : 0, a === 1 ? d : 0);
        at += g.picture[a + 2] + gap;
      }
    });
  }

  // ---- saving and reading again ---------------------------------------------------------------

  async function settle() {
    endNudge();
    while (sending) await sending;
  }

  async function save() {
    await settle();
    $('#ed-conflict').hidden = true;
    const v = ed.view;
    const { ok, answer } = await post('/api/panel/save', { version: v.version });
    if (!ok) return;
    if (!answer.ok) {
      $('#ed-conflict').querySelector('span').textContent =
        `Not saved: ${answer.error || 'the file changed on disk since the bench read it.'} `;
      $('#ed-conflict').hidden = false;
      tell('');
      return;
    }
    // The file read again numbers its gauges afresh: the history follows.
    const at = new Map(ed.items.map((g, i) => [g.uid, i]));
    for (const list of [...ed.undo, ...ed.redo])
      for (const g of list) g.source = at.has(g.uid) ? at.get(g.uid) : -1;
    const view = await getJson('/api/panel');
    if (view) takeView(view);
    ed.saved = clone(ed.items);
    ed.savedOnce = true;
    tell(v.exists ? `Saved; the file before is kept as ${answer.backup}.` : 'Saved as a new file.');
    await relayout();
    render();
  }

  async function reloadFile() {
    await settle();
    const { ok, answer } = await post('/api/panel/reload', {});
    if (!ok) return;
    $('#ed-conflict').hidden = true;
    ed.items = [];
    takeView(answer);
    ed.saved = clone(ed.items);
    ed.undo = [];
    ed.redo = [];
    ed.selected.clear();
    ed.focus = -1;
    tell('Read the file again; the history starts afresh.');
    await relayout();
    render();
  }

  async function makeWindow() {
    const title = $('#ed-new-title').value.trim();
    const bitmap = $('#ed-new-bitmap').value.trim(), size = +$('#ed-new-size').value;
    if (!bitmap) { tell('Give the background bitmap, a .bmp file beside the panel.cfg.', 'bad'); return; }
    await settle();
    const { ok } = await post('/api/panel/window', { title, bitmap, sizeMm: size });
    if (!ok) return;
    // The window takes its bitmap's size: the page is drawn again for it.
    sessionStorage.setItem('gaugebench-editing', '1');
    location.reload();
  }

  // ---- edit mode -------------------------------------------------------------------------------

  async function setEditing(on) {
    const toggle = $('#edit-layout');
    if (on) {
      const view = await getJson('/api/panel');
      if (!view) return;
      ed.on = true;
      if (!ed.view) { takeView(view); ed.saved = clone(ed.items); }
      else takeView(view);
    } else {
      await settle();
      ed.on = false;
      $('#editor-layer')?.remove();
      previewGauges();
    }
    document.body.classList.toggle('editing', ed.on);
    toggle.setAttribute('aria-pressed', String(ed.on));
    $('#panel-editor').hidden = !ed.on;
    render();
  }

  function start() {
    const toggle = $('#edit-layout');
    if (!toggle || !bench.layout || $('#panel-editor')) return;
    buildSide();
    if (!bench.layout.panelFile) {
      toggle.disabled = true;
      toggle.title = 'Start the bench with --panel FILE to edit a window of it';
      return;
    }
    toggle.hidden = false;
    toggle.disabled = false;
    toggle.addEventListener('click', () => setEditing(!ed.on));
    window.addEventListener('pointermove', pointerMove);
    window.addEventListener('pointerup', pointerUp);
    window.addEventListener('pointercancel', pointerUp);
    window.addEventListener('resize', render);
    if (sessionStorage.getItem('gaugebench-editing')) {
      sessionStorage.removeItem('gaugebench-editing');
      setEditing(true);
    }
  }

  if (bench.post) start();   // the page is up already
  document.addEventListener('bench:ready', start);
})();
