// The panel editor's layer over the panel: a box for each gauge, to select,
// drag, size (its edge and corner handles) and move with the arrow keys;
// the guides a move snaps to; the page's own pictures following the boxes
// until the bench has laid the panel out again.  The layer is in the
// panel's pixels (it zooms with the panel): only the pointer is converted.
import { $ } from './bench.js';
import { ed, render, onRender, screenScale, snapSettings } from './editor_state.js';
import { change, nudgeBy, endNudge, removeSelected } from './editor_edits.js';
import { clone, moveItem, sizeItem, drawnWidth, snapMove, snapRight } from './editor_geometry.js';

export function layer() {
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
    // Whether the keyboard is on the layer: it stays there through every
    // change, though a change may take away the box it was on.  Only a move
    // of the focus to something else takes it off.
    el.addEventListener('focusin', () => { ed.layerFocused = true; });
    el.addEventListener('focusout', (e) => { if (e.relatedTarget && !el.contains(e.relatedTarget)) ed.layerFocused = false; });
    // Everything else on the panel goes under it (addToPanel): moved, it would lose the focus.
    $('#panel').appendChild(el);
  }
  return el;
}

// ---- the pointer ------------------------------------------------------------------------------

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
  ed.drag = { how, uid: g.uid, x: e.clientX, y: e.clientY, before: clone(ed.items), scale: screenScale(), moved: false };
  e.target.setPointerCapture?.(e.pointerId);
  render();
  layer().querySelectorAll('.ed-gauge')[index]?.focus({ preventScroll: true });
}

export function pointerMove(e) {
  const drag = ed.drag;
  if (!drag) return;
  const dx = (e.clientX - drag.x) / drag.scale, dy = (e.clientY - drag.y) / drag.scale;
  if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 1 / drag.scale) return;
  drag.moved = true;
  ed.items = clone(drag.before);
  const lead = ed.items.find((g) => g.uid === drag.uid);
  if (drag.how === 'move') {
    const moving = ed.items.filter((g) => ed.selected.has(g.uid));
    const s = snapMove(ed.items, moving, lead, dx, dy, snapSettings());
    ed.guides = s.guides;
    for (const g of moving) moveItem(g, s.dx, s.dy);
  } else {
    const [x, y, w, h] = lead.picture;
    // The corner follows whichever way the pointer pulls further; the
    // height always follows the gauge's own proportions.
    let k = (w + dx) / w;
    if (drag.how === 'corner') k = Math.max(k, (h + dy) / h);
    const s = snapRight(ed.items, lead, x + Math.max(1, w * k), snapSettings());
    ed.guides = s.guides;
    sizeItem(lead, drawnWidth(lead) * ((s.right - x) / w));
  }
  render();
}

export function pointerUp() {
  if (!ed.drag) return;
  const { before, moved } = ed.drag;
  ed.drag = null;
  ed.guides = [];
  if (moved) change(() => {}, before);
  else render();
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

// ---- drawing ----------------------------------------------------------------------------------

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
  // The keyboard's gauge keeps the focus.
  const focusBox = el.querySelectorAll('.ed-gauge')[ed.focus];
  if (ed.layerFocused && focusBox && document.activeElement !== focusBox) focusBox.focus({ preventScroll: true });
  previewGauges();
}
onRender(renderLayer);

// The page's own gauge pictures follow the layer until the bench has
// laid the panel out again.
export function previewGauges() {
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
