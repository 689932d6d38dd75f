// The panel editor's answers: the window as it stands, a new list of its
// gauges, a save into the panel configuration, and reading it again.
//
//   GET  /api/panel          the editor's view (below)
//   POST /api/panel/layout   {"gauges": [{"source": N or -1, "name": S, "x": X, "y": Y, "width": W or null}]}
//   POST /api/panel/save     {"version": V}: "ok": false, "changed": true when the file is not what was read
//   POST /api/panel/reload   {}
//   POST /api/panel/window   {"title": T, "bitmap": B, "sizeMm": N}: a window the file does not hold yet
//
// The view: the file's path, the window's number, the version of the file as
// read (a save names it), the modules of the module folder, the gauges with
// where each came from, its line as a save writes it and its picture on the
// panel (with its scale and its own width, 0 when not known), the layout
// checks and what the reader kept unread; for a window the file does not hold yet,
// its title, bitmap and size_mm as a save writes them, and the version of
// the background picture (/background.png changes with its bitmap).  Every change needs the page's token, as
// all changes do (routes.cpp).  A refused save is an answer, not an error,
// so that the page can offer to read the file again.
#include <cmath>
#include <string>
#include <vector>

#include "gaugebench/routes.h"
#include "gaugebench/views.h"

namespace bench {

namespace json = boost::json;

namespace {

int WholeField(const json::object& o, const char* name, int min, int max) {
  const json::value* v = o.if_contains(name);
  if (!v || !v->is_number()) throw BadRequest(std::string("\"") + name + "\" must be a number");
  double d = v->to_number<double>();
  if (!(d >= min && d <= max) || d != std::floor(d))
    throw BadRequest(std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  return int(d);
}

std::vector<formats::PanelGaugeEdit> GaugeList(const json::object& body, size_t sources) {
  const json::value* list = body.if_contains("gauges");
  if (!list || !list->is_array()) throw BadRequest("\"gauges\" must be a list");
  if (list->as_array().size() > size_t(formats::kPanelMaxGauges))
    throw BadRequest("a window holds at most " + std::to_string(formats::kPanelMaxGauges) + " gauges");
  std::vector<formats::PanelGaugeEdit> out;
  for (const json::value& item : list->as_array()) {
    if (!item.is_object()) throw BadRequest("each gauge must be an object");
    const json::object& o = item.as_object();
    formats::PanelGaugeEdit e;
    e.source = WholeField(o, "source", -1, int(sources) - 1);
    const json::value* name = o.if_contains("name");
    if (!name || !name->is_string()) throw BadRequest("\"name\" must be a string");
    e.name = std::string(name->as_string());
    e.x = WholeField(o, "x", -formats::kPanelMaxCoordinate, formats::kPanelMaxCoordinate);
    e.y = WholeField(o, "y", -formats::kPanelMaxCoordinate, formats::kPanelMaxCoordinate);
    const json::value* width = o.if_contains("width");
    if (width && !width->is_null()) e.width = WholeField(o, "width", 1, formats::kPanelMaxSide);
    out.push_back(std::move(e));
  }
  return out;
}

json::object PanelView(const Bench& b) {
  json::array gauges;
  const auto& edits = b.panel_edits();
  const formats::PanelWindow& shown = b.panel_shown();
  for (size_t i = 0; i < edits.size() && i < shown.gauges.size(); ++i) {
    const formats::PanelGauge& g = shown.gauges[i];
    json::value width = nullptr;
    if (g.width > 0) width = g.width;
    json::object o{{"source", edits[i].source},
                   {"name", g.name},
                   {"x", g.x},
                   {"y", g.y},
                   {"width", width},
                   {"line", g.line + 1},
                   {"text", std::string(b.panel_written().Text(g.line))}};
    if (i < b.gauges().size()) {
      const Gauge& live = b.gauges()[i];
      bool known = live.module && live.module->installed() && live.bounds.width > 0 && live.error.empty();
      o["picture"] = json::array{live.px, live.py, live.pw, live.ph};
      o["scale"] = live.scale;
      o["ownWidth"] = known ? live.module->width() : 0;
      o["missing"] = live.missing;
    }
    gauges.push_back(std::move(o));
  }
  json::array modules;
  for (const std::string& m : ModuleNames(b.module_folder())) modules.push_back(json::string(m));
  json::value fresh = nullptr;
  if (b.window().section < 0)
    fresh = json::object{{"title", b.new_window().title}, {"bitmap", b.new_window().bitmap},
                         {"sizeMm", b.new_window().size_mm}};
  return json::object{{"file", b.panel_file().path}, {"window", b.window().number},
                      {"newWindow", fresh}, {"backgroundVersion", b.background_version()},
                      {"notice", b.warning()},
                      {"exists", b.panel_file().exists}, {"version", b.PanelVersion()},
                      {"width", b.width()},           {"height", b.height()},
                      {"gauges", gauges},             {"checks", LayoutChecksView(b)},
                      {"notes", PanelNotesView(b)},   {"modules", modules}};
}

void RequirePanel(const Bench& b) {
  if (!b.editing_panel()) throw BadRequest("no panel configuration: the bench was started without --panel");
}

}  // namespace

Reply Routes::Panel(const Call&) {
  RequirePanel(bench_);
  return Json(PanelView(bench_));
}

Reply Routes::PanelLayout(const Call& c) {
  RequirePanel(bench_);
  bench_.EditPanel(GaugeList(*c.body, bench_.window().gauges.size()));
  return Json(PanelView(bench_));
}

Reply Routes::PanelSave(const Call& c) {
  RequirePanel(bench_);
  const json::value* version = c.body->if_contains("version");
  if (!version || !version->is_string()) throw BadRequest("\"version\" must be the version the page read");
  try {
    std::string saved = bench_.SavePanel(std::string(version->as_string()));
    return Json(json::object{{"ok", true}, {"version", saved}, {"backup", bench_.panel_file().path + ".bak"}});
  } catch (const Conflict& e) {
    return Json(json::object{{"ok", false}, {"error", e.what()}, {"changed", true}});
  }
}

Reply Routes::PanelNewWindow(const Call& c) {
  RequirePanel(bench_);
  formats::PanelNewWindow w;
  auto text = [&](const char* name) {
    const json::value* v = c.body->if_contains(name);
    if (!v || !v->is_string()) throw BadRequest(std::string("\"") + name + "\" must be a string");
    return std::string(v->as_string());
  };
  w.title = text("title");
  w.bitmap = text("bitmap");
  const json::value* mm = c.body->if_contains("sizeMm");
  if (!mm || !mm->is_number()) throw BadRequest("\"sizeMm\" must be a number");
  w.size_mm = mm->to_number<double>();
  bench_.SetNewWindow(w);
  return Json(PanelView(bench_));
}

Reply Routes::PanelReload(const Call&) {
  RequirePanel(bench_);
  bench_.ReloadPanel();
  return Json(PanelView(bench_));
}

}  // namespace bench
