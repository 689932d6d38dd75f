// The gauge bench's page: draws the frames the bench pushes, hands the mouse
// (and the keyboard, area by area) to the bench, which asks the gauges' own
// mouse areas, and sets the simulator side.  This module starts the page;
// each job is a module of its own:
//
//   bench.js      what the page holds of the bench, and small helpers
//   transport.js  GET, POST and changes with the token; the bench away
//   place.js      the user's place across a reload
//   zoom.js       the panel's zoom
//   panel.js      the gauges' canvases and notes; laying out afresh
//   panel_input.js  the panel's mouse and keyboard
//   pictures.js   the frame worker (frames.js) and its notices
//   controls.js   the simulator side's controls, needles and failures (readings.js: what they mean)
//   strip.js      the strip chart
//   scenes.js     the scenes
//   climb.js      the boost gauge's climb; table.js its table editor
//   notices.js    the layout's notices
//   state.js      the state push and what it shows
//   editor.js     the panel editor (edit mode)
//   record.js     a session recorded as a scene
//   strip_csv.js  the strip chart's values as a CSV download
import { bench, $ } from './bench.js';
import { get, beforeReload } from './transport.js';
import { savePlace, restorePlace } from './place.js';
import { buildZoom, applyZoom } from './zoom.js';
import { buildPanel } from './panel.js';
import { buildAreas } from './panel_input.js';
import { connect } from './pictures.js';
import { buildControls } from './controls.js';
import { buildStrip } from './strip.js';
import { buildScenes } from './scenes.js';
import { buildBoost } from './climb.js';
import { showLayoutNotices } from './notices.js';
import { buildLog, fetchState, keepFetching } from './state.js';
import { startEditor } from './editor.js';
import './record.js';   // Record and Stop: a session as a scene
import './strip_csv.js';   // the strip chart as a CSV download

async function start() {
  const place = restorePlace();
  beforeReload(savePlace);
  addEventListener('pagehide', savePlace);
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
  buildLog();
  buildScenes();
  buildBoost(place);
  buildStrip(place);
  connect();
  await fetchState();
  document.body.classList.remove('loading');
  startEditor();
  keepFetching();
  if (place) scrollTo(place.x, place.y);
  buildAreas();
}

start();
