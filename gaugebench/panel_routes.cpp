// The panel editor's answers: the window as it stands, a new list of its
// gauges, a save into the panel configuration, and reading it again.
//
//   GET  /api/panel          the editor's view (below)
//   POST /api/panel/layout   {"gauges": [{"source": N or -1, "name": S, "x": X, "y": Y, "width": W or null}],
//                             "revision": R}
//   POST /api/panel/save     {"version": V, "revision": R, "merge": {KEY: "mine" or "disk", ...} (optional)}
//   POST /api/panel/reload   {}
//   POST /api/panel/window   {"title": T, "bitmap": B, "sizeMm": N, "heightMm": H}: a window the file
//                            does not hold yet, or the size of one laid out without its bitmap
//
// R is the layoutRevision the page last read: a change made against another
// is refused as changed ("reason": "layout", with the view as it is now).
// A save of a file changed on disk since it was read is refused ("reason":
// "file") with the gauge lines both changed, each with its line as read,
// the page's and the disk's; saved again with "merge", the page's gauge
// edits go onto the file as it is now (bench.h, panel_merge.h).  Refusals
// are answers, not errors, so that the page can offer its choices.
//
// The view: the file's path, the window's number, the layout revision, the
// version of the file as read (a save names it), whether a save would
// change the file (the live layout is not the file's), the names of the
// window's gauges in the file as read (by source), the modules of the module
// folder that can be added, the gauges with where each came from, its line
// as a save writes it and its picture on the panel (with its scale and its
// own width, 0 when not known), the layout checks and what the reader kept
// unread; the window's size; for a window the file does not hold yet, its
// title, bitmap and size_mm as a save writes them, and the version of the
// background picture (/background.png changes with its bitmap or, without
// one, its size).  Every change needs the page's token, as all changes do
// (routes.cpp).
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/text_file.h"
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

// The page's list of gauges; names in the panel file's encoding.
std::vector<formats::PanelGaugeEdit> GaugeList(const Bench& b, const json::object& body, size_t sources) {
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
    try {
      e.name = b.FileText(name->as_string(), 0);
    } catch (const formats::TextError&) {
      throw BadRequest("gauge " + std::to_string(out.size()) + ": its name has a letter that " +
                       formats::EncodingName(formats::EncodingOf(b.panel_file().bytes)) + " cannot hold");
    }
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
  const formats::TextEncoding encoding = formats::EncodingOf(b.panel_written().bytes);
  for (size_t i = 0; i < edits.size() && i < shown.gauges.size(); ++i) {
    const formats::PanelGauge& g = shown.gauges[i];
    json::value width = nullptr;
    if (g.width > 0) width = g.width;
    json::object o{{"source", edits[i].source},
                   {"name", b.ShownText(g.name)},
                   {"x", g.x},
                   {"y", g.y},
                   {"width", width},
                   {"line", g.line + 1},
                   {"text", formats::DecodeText(b.panel_written().lines[i], encoding)}};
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
  // The window's gauges in the file as read, by their number there (a
  // gauge's "source"): a save or a reload numbers them afresh.
  json::array read;
  for (const formats::PanelGauge& g : b.window().gauges) read.push_back(json::string(b.ShownText(g.name)));
  json::array modules;
  // Only what can be added: a module stands on a panel once.
  for (const std::string& m : ModuleNames(b.module_folder())) {
    bool shown = false;
    for (const Gauge& g : b.gauges()) shown = shown || g.name == m;
    if (!shown) modules.push_back(json::string(m));
  }
  json::value fresh = nullptr;
  if (b.window().section < 0)
    fresh = json::object{{"title", b.new_window().title}, {"bitmap", b.new_window().bitmap},
                         {"sizeMm", b.new_window().size_mm}};
  const formats::PanelWindow& window = b.panel_shown();
  json::object size{{"sizeMm", window.size_mm}, {"heightMm", window.height_mm},
                    {"fromBitmap", b.layout().from_bitmap}};
  return json::object{{"file", b.panel_file().path}, {"window", b.window().number},
                      {"layoutRevision", b.layout_revision()}, {"newFile", b.new_file()}, {"size", size},
                      {"newWindow", fresh}, {"backgroundVersion", b.background_version()},
                      {"notice", b.warning()},
                      {"exists", b.panel_file().exists}, {"version", b.PanelVersion()},
                      {"unsaved", b.panel_written().bytes != b.panel_file().bytes},
                      {"width", b.width()},           {"height", b.height()},
                      {"gauges", gauges},             {"read", read},
                      {"checks", LayoutChecksView(b)},
                      {"notes", PanelNotesView(b)},   {"modules", modules}};
}

// The layout revision a change was made against; none given, none checked.
std::optional<uint64_t> RevisionField(const json::object& body) {
  const json::value* v = body.if_contains("revision");
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) throw BadRequest("\"revision\" must be the layoutRevision the page read");
  double d = v->to_number<double>();
  if (!(d >= 0 && d == std::floor(d) && d < 9007199254740992.0))
    throw BadRequest("\"revision\" must be the layoutRevision the page read");
  return uint64_t(d);
}

// A change refused because the layout or the file changed since: an answer
// the page offers a choice for, not an error.
Reply Refused(const Bench& b, const Conflict& e) {
  json::object o{{"ok", false}, {"changed", true}, {"error", e.what()}, {"layoutRevision", b.layout_revision()}};
  if (e.reason == Conflict::kLayout) {
    o["reason"] = "layout";
    o["panel"] = PanelView(b);
  } else {
    o["reason"] = "file";
    json::array conflicts;
    auto line = [&b](const std::optional<std::string>& text) -> json::value {
      if (!text) return nullptr;
      return json::string(b.ShownText(*text));
    };
    for (const PanelMergeConflict& c : e.conflicts)
      conflicts.push_back(json::object{{"key", b.ShownText(c.key)}, {"read", line(c.read)}, {"mine", line(c.mine)}, {"disk", line(c.disk)}});
    o["conflicts"] = std::move(conflicts);
  }
  return Json(o);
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
  try {
    // A list made against another layout is stale before anything else: its
    // sources may number the lines of the file before a save.
    const std::optional<uint64_t> revision = RevisionField(*c.body);
    bench_.RequireLayoutRevision(revision);
    bench_.EditPanel(GaugeList(bench_, *c.body, bench_.window().gauges.size()), revision);
  } catch (const Conflict& e) {
    return Refused(bench_, e);
  }
  return Json(PanelView(bench_));
}

Reply Routes::PanelSave(const Call& c) {
  RequirePanel(bench_);
  const json::value* version = c.body->if_contains("version");
  if (!version || !version->is_string()) throw BadRequest("\"version\" must be the version the page read");
  std::map<std::string, std::string> choices;
  const json::value* merge = c.body->if_contains("merge");
  if (merge && !merge->is_null()) {
    if (!merge->is_object()) throw BadRequest("\"merge\" must be a choice, \"mine\" or \"disk\", for each conflict");
    for (const auto& [key, choice] : merge->as_object()) {
      if (!choice.is_string() || (choice.as_string() != "mine" && choice.as_string() != "disk"))
        throw BadRequest("\"merge\": the choice for " + std::string(key) + " must be \"mine\" or \"disk\"");
      std::string in_file;
      try {
        in_file = bench_.FileText(key, 0);
      } catch (const formats::TextError&) {
        throw BadRequest("\"merge\": no conflict is named " + std::string(key));
      }
      choices[in_file] = std::string(choice.as_string());
    }
  }
  try {
    std::string saved = bench_.SavePanel(std::string(version->as_string()), RevisionField(*c.body),
                                         merge && !merge->is_null() ? &choices : nullptr);
    return Json(json::object{{"ok", true}, {"version", saved}, {"backup", bench_.panel_file().path + ".bak"},
                             {"layoutRevision", bench_.layout_revision()}});
  } catch (const Conflict& e) {
    return Refused(bench_, e);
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
  // The file's own window takes only its size.
  const bool own = bench_.window().section >= 0;
  if (!own || c.body->if_contains("title")) w.title = text("title");
  if (!own || c.body->if_contains("bitmap")) w.bitmap = text("bitmap");
  const json::value* mm = c.body->if_contains("sizeMm");
  if (!mm || !mm->is_number()) throw BadRequest("\"sizeMm\" must be a number");
  w.size_mm = mm->to_number<double>();
  const json::value* height = c.body->if_contains("heightMm");
  if (height && !height->is_null()) {
    if (!height->is_number()) throw BadRequest("\"heightMm\" must be a number, or 0 for as far down as the gauges reach");
    w.height_mm = height->to_number<double>();
  }
  bench_.SetNewWindow(w);
  return Json(PanelView(bench_));
}

Reply Routes::PanelReload(const Call&) {
  RequirePanel(bench_);
  bench_.ReloadPanel();
  return Json(PanelView(bench_));
}

}  // namespace bench
