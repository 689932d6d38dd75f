/*
 * Builds the JSON that describes the bench to a page, and turns it into text. The view functions
 * read the panel, its scenes, log and boost table afresh at each call and keep nothing between
 * calls. LayoutView gives the gauges and controls with their places and limits, StateView their
 * present values, and NoticeView the short form that the server broadcasts while the panel runs.
 * The views fit together by the gauge's position in the bench's list and by the control's id, so
 * both must mean the same in each of them. Serialize comes last and sees to it that the text is
 * UTF-8.
 */
#include "gaugebench/views.h"

#include <zlib.h>

#include <cstdio>

#include "formats/text_file.h"
#include "ostrel/version.h"

namespace bench {

namespace json = boost::json;

namespace {

const char* KindName(ControlKind k) {
  switch (k) {
    case ControlKind::kNumber: return "number";
    case ControlKind::kSwitch: return "switch";
    case ControlKind::kFrequency: return "frequency";
    case ControlKind::kEngineWord: return "engine";
  }
  // Reached only by a value outside the cases above. With no default case, a compiler that warns
  // about switches can point out a kind added later.
  return "";
}

// What the bench knows of a module (gauge_table.h), or null.
json::value DescriptionView(const std::string& name) {
  const GaugeDescription* d = DescribeGauge(name);
  if (!d) return nullptr;
  // A gauge that is described but has no needle entry keeps the "needle" key, with null as its
  // value.
  json::value needle = nullptr;
  if (d->needle)
    needle = json::object{{"unit", d->needle->unit}, {"factor", d->needle->factor}, {"digits", d->needle->digits}};
  return json::object{{"title", d->title},
                      {"size", json::object{{"width", d->width}, {"height", d->height}}},
                      {"needle", needle},
                      {"climb", d->climb}};
}

// Every string of a view that is not UTF-8 read as Windows-1252, in place.
void MendStrings(json::value& v) {
  // Each string is judged by itself, so in a view that mixes both encodings the strings that are
  // already UTF-8 stay as they are.
  if (v.is_string()) {
    json::string& s = v.as_string();
    if (!formats::IsUtf8(s)) s = formats::DecodeText(s, formats::TextEncoding::kWindows1252);
  } else if (v.is_array()) {
    for (json::value& item : v.as_array()) MendStrings(item);
  } else if (v.is_object()) {
    // A key cannot be changed inside a json::object, so the object is built anew in the same
    // order. Should two keys become equal once decoded, the later value replaces the earlier one.
    json::object mended;
    for (json::key_value_pair& kv : v.as_object()) {
      json::value item = std::move(kv.value());
      MendStrings(item);
      const std::string_view key = kv.key();
      mended[formats::IsUtf8(key) ? std::string(key) : formats::DecodeText(key, formats::TextEncoding::kWindows1252)] =
          std::move(item);
    }
    v = std::move(mended);
  }
}

}  // namespace

std::string Serialize(const json::value& view) {
  std::string text = json::serialize(view);
  // One check of the whole text is enough: strings stand between ASCII quotes, so a sequence cut
  // off in one string cannot be completed by the next. The copy and the walk through the view are
  // paid for only when this check fails.
  if (formats::IsUtf8(text)) return text;
  json::value mended = view;
  MendStrings(mended);
  return json::serialize(mended);
}

json::array LayoutChecksView(const Bench& b) {
  json::array checks;
  for (const formats::PanelCheck& c : b.layout_checks()) {
    json::array which;
    // Gauges are given as numbers here, not by name.
    for (int i : c.gauges) which.push_back(i);
    checks.push_back(json::object{{"kind", c.kind}, {"gauges", which}, {"line", c.line}, {"text", c.text}});
  }
  return checks;
}

json::array PanelNotesView(const Bench& b) {
  json::array notes;
  for (const formats::PanelNote& n : b.window().notes) notes.push_back(json::object{{"line", n.line}, {"text", n.text}});
  return notes;
}

// The order of "gauges" is the bench's own, which StateView and NoticeView follow too. They also
// repeat "layoutRevision", so a layout fetched earlier can be recognised as out of date.
json::object LayoutView(const Bench& b) {
  json::array gauges;
  for (const Gauge& g : b.gauges()) {
    gauges.push_back(json::object{{"name", b.ShownText(g.name)},
                                  {"x", g.px},
                                  {"y", g.py},
                                  {"width", g.pw},
                                  {"height", g.ph},
                                  {"scale", g.scale},
                                  // where the gauge's own pixel (0, 0) is on the panel
                                  {"originX", g.x},
                                  {"originY", g.y},
                                  {"missing", g.missing},
                                  {"bench", DescriptionView(g.name)}});
  }
  json::array groups;
  for (const ControlGroup& group : b.groups()) {
    json::array controls;
    // The id given here is the key under which StateView files the control's value.
    for (const Control& c : group.controls)
      controls.push_back(json::object{{"id", c.id},       {"kind", KindName(c.kind)}, {"token", Hex(c.token)},
                                      {"label", c.label}, {"unit", c.unit},           {"min", c.min},
                                      {"max", c.max},     {"step", c.step},           {"readOnly", c.read_only},
                                      {"factor", c.factor}, {"note", c.note}});
    groups.push_back(json::object{{"gauge", b.ShownText(group.gauge)}, {"title", group.title}, {"controls", controls}});
  }
  json::array failures;
  for (uint32_t key : b.failure_keys()) {
    json::array names;
    for (const Gauge& g : b.gauges()) {
      // A gauge without an installed module is not asked for its elements. A key that no gauge
      // lists still gets its entry, with an empty list of names.
      if (!g.module || !g.module->installed()) continue;
      bool lists = false;
      for (const host::Element* e : g.module->elements())
        for (const frame::FailureRecord& f : e->failures()) lists = lists || f.key == key;
      // Added after all elements are searched, so a gauge with several elements that list the key
      // is named once.
      if (lists) names.push_back(json::string(b.ShownText(g.name)));
    }
    failures.push_back(json::object{{"key", key}, {"gauges", names}});
  }
  json::array scenes;
  for (const Scene& s : b.scenes()) scenes.push_back(json::string(s.name));
  return json::object{{"title", b.panel_title()}, {"warning", b.warning()}, {"notice", b.warning()},
                      {"panelFile", b.panel_file().path}, {"checks", LayoutChecksView(b)}, {"notes", PanelNotesView(b)},
                      {"width", b.width()},
                      {"height", b.height()},
                      {"gauges", gauges},         {"groups", groups},        {"failures", failures},
                      {"scenes", scenes},         {"version", OSTREL_VERSION},
                      {"layoutRevision", b.layout_revision()}, {"newFile", b.new_file()},
                      {"backgroundVersion", b.background_version()}};
}

// Only log events numbered log_since or higher are included. Passing the "logTotal" of one answer
// as the next log_since therefore gets just the events logged in between, as far as the log still
// holds them.
json::object StateView(Bench& b, uint64_t log_since) {
  json::array gauges;
  for (const Gauge& g : b.gauges())
    gauges.push_back(json::object{{"version", g.version}, {"error", g.error}});
  json::object values;
  for (const ControlGroup& group : b.groups())
    for (const Control& c : group.controls) values[c.id] = b.ControlValue(c);
  json::array log;
  // The number of the oldest event still held. With 120 events logged and the last 100 kept, first
  // is 20; a log_since of 115 then yields events 115 to 119, and one of 5 starts at 20.
  uint64_t first = b.log_total() - b.log().size();
  for (size_t i = 0; i < b.log().size(); ++i) {
    if (first + i < log_since) continue;
    const LoggedEvent& e = b.log()[i];
    log.push_back(json::object{{"n", first + i},
                               {"time", e.seconds},
                               {"frame", e.frame},
                               {"event", Hex(e.event)},
                               {"argument", e.argument},
                               {"name", Bench::EventName(e.event)},
                               {"fromArea", e.from_area},
                               {"gauge", e.gauge}});
  }
  json::object failures;
  // JSON object keys are strings, so the failure key is written in decimal here, while LayoutView
  // gives it as a number.
  for (uint32_t key : b.failure_keys()) failures[std::to_string(key)] = b.FailureActive(key);
  json::object named;
  for (const auto& [name, text] : b.NamedVariables()) named[name] = text;
  json::array climb;
  for (const ClimbPoint& p : b.climb())
    climb.push_back(json::object{{"altitude", p.altitude}, {"word", p.word}, {"written", p.written}});
  json::array scenes;
  for (const Scene& s : b.scenes())
    scenes.push_back(json::object{{"name", s.name},
                                  {"next", s.next},
                                  {"length", s.script.lines.size()},
                                  {"running", s.running},
                                  {"gauge", s.current_gauge},
                                  {"caption", s.caption},
                                  {"error", s.error},
                                  {"skipped", [&] {
                                     // Built in a lambda called on the spot, so that the list can
                                     // stand inside the object's initialiser. The "line" below it
                                     // is the script line that runs next, or 0 once the scene has
                                     // played to its end.
                                     json::array notes;
                                     for (const std::string& n : s.skipped) notes.push_back(json::string(n));
                                     return notes;
                                   }()},
                                  {"line", s.next < s.script.lines.size() ? s.script.lines[s.next].number : 0}});
  return json::object{{"frame", b.frame()},     {"revision", b.revision()}, {"gauges", gauges},
                      {"values", values},       {"log", log},               {"logTotal", b.log_total()},
                      {"failures", failures},   {"named", named},           {"climb", climb},
                      {"climbing", b.climbing()}, {"scenes", scenes}, {"layoutRevision", b.layout_revision()}};
}

json::object GaugeView(const Bench& b, size_t index) {
  // at() throws std::out_of_range for an index past the last gauge, so a caller's number needs no
  // check before this.
  const Gauge& g = b.gauges().at(index);
  json::array elements;
  json::array areas;
  // Without an installed module both lists stay empty, and the name, path and error are still
  // reported.
  if (g.module && g.module->installed()) {
    static const char* kKinds[] = {"static image", "needle", "string", "?", "icon"};
    for (const host::Element* e : g.module->elements()) {
      // Kinds above 4 share the "?" of entry 3, which keeps the index inside the five names: a
      // kind of 7 reads entry 3.
      json::object o{{"kind", kKinds[e->kind() <= 4 ? int(e->kind()) : 3]},
                     {"bitmap", e->record->bitmap},
                     {"hidden", e->hidden()}};
      if (e->kind() == frame::kNeedle) {
        o["value"] = e->value;
        o["target"] = e->target;
        o["direction"] = e->direction;
      } else if (e->kind() == frame::kIcon) {
        o["icon"] = e->icon_index;
      } else if (e->kind() == frame::kString) {
        o["text"] = e->text;
      }
      elements.push_back(o);
    }
    for (const host::Area& a : g.module->areas())
      areas.push_back(json::object{{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height},
                                   {"cursor", a.record->cursor}, {"help", Hex(a.record->help)}});
  }
  return json::object{{"name", b.ShownText(g.name)}, {"path", g.path},   {"error", g.error}, {"missing", g.missing},
                      {"gaugeName", g.module ? g.module->gauge_name() : ""},
                      {"elements", elements},   {"areas", areas}};
}

json::object HitView(const Bench& b, const Bench::Hit& h) {
  // A negative gauge means that no gauge was hit, and it must be tested before the list is
  // indexed.
  return json::object{{"gauge", h.gauge},
                      {"name", h.gauge >= 0 ? b.ShownText(b.gauges()[h.gauge].name) : ""},
                      {"area", h.area},
                      {"cursor", h.cursor},
                      {"help", h.help ? Hex(h.help) : ""}};
}

json::array WarningsView(const std::vector<TableWarning>& warnings) {
  json::array out;
  // A table of -1 marks a warning about the file as a whole, such as one that could not be read or
  // decoded.
  for (const TableWarning& w : warnings)
    out.push_back(json::object{{"table", w.table}, {"line", w.line}, {"column", w.column}, {"text", w.text}});
  return out;
}

// The length and the CRC-32 of the bytes, joined by a dash: the same bytes give the same version
// at every call. The table's 64 KiB limit keeps the length well within uInt.
std::string TableVersion(const std::string& text) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
  return std::to_string(text.size()) + "-" + Hex(uint32_t(crc));
}

json::object TableView(const Bench& b) {
  json::object view{{"report", b.TableReport()}, {"hint", b.TableHint()}, {"path", b.TablePath()},
                    {"exists", b.TableExists()}, {"warnings", WarningsView(b.TableWarnings())}};
  std::string text;
  try {
    // A missing file is no error here: it reads as empty and gets the version of an empty file, so
    // only "exists" tells the two apart.
    text = b.TableText();
  } catch (const std::exception& e) {
    // A file the bench cannot read (too large, a folder, refused): why, and
    // nothing to edit; a save is refused for the same reason.
    view["text"] = "";
    view["version"] = "";
    view["error"] = e.what();
    return view;
  }
  // Shown as UTF-8 whatever the file's encoding (formats/text_file.h); the
  // version is of the bytes.
  view["text"] = formats::TextFile::Read(text).Shown();
  // Taken from the bytes and not from the text shown, so that files which look alike but are
  // encoded differently can be told apart.
  view["version"] = TableVersion(text);
  return view;
}

json::object NoticeView(const Bench& b) {
  json::array needles;
  for (const Gauge& g : b.gauges()) {
    // One list for each gauge, left empty when the gauge has no installed module or has an error,
    // so that positions still match the layout. Three gauges, of which the second failed, might
    // give [[1.5, 2], [], [7]].
    json::array values;
    if (g.module && g.module->installed() && g.error.empty())
      for (const host::Element* e : g.module->elements())
        if (e->kind() == frame::kNeedle) values.push_back(e->value);
    needles.push_back(std::move(values));
  }
  return json::object{{"frame", b.frame()}, {"revision", b.revision()}, {"needles", needles},
                      {"layoutRevision", b.layout_revision()}};
}

}  // namespace bench
