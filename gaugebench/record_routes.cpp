// The recording's answers: a session recorded as a scene (recorder.h).
//
//   GET  /api/record   {"recording", "frames", "unsaid": [...], "folder", "scene": the last one or null}
//   POST /api/record   {"action": "start"}: the panel starts afresh and the bench records
//                      {"action": "stop"}: the scene, as "scene", with a name to give it
//                      {"action": "save", "name": N, "overwrite": false}: the last scene into
//                        the panel's folder as N (a plain file name ending in .scene); a file
//                        there already is refused ("exists": true) unless overwrite is true
//
// The folder is the --panel file's, or the bench's own (the simulator's).
// The scene is saved whole or not at all (cli::SaveFile), with the
// platform's line ends.
#include <string>

#include "cli/cli.h"
#include "cli/files.h"
#include "gaugebench/routes.h"

namespace bench {

namespace json = boost::json;

namespace {

std::filesystem::path RecordFolder(const Bench& b) {
  if (b.editing_panel()) return cli::Path(b.panel_file().path).parent_path();
  return cli::Path(b.TablePath()).parent_path().parent_path();   // <folder>/gauges/turvane.cfg
}

// Why a name is not a plain scene file name ("" when it is).
std::string RecordNameProblem(const std::string& name) {
  if (name.size() < 7 || name.size() > 120 || name.compare(name.size() - 6, 6, ".scene") != 0)
    return "a scene's name ends in .scene";
  if (name[0] == '.' || name[0] == ' ') return "a name starts with a letter or a digit";
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == ' '))
      return "letters, digits, - _ . and spaces only";
  if (cli::IsDeviceName(name)) return "names a device";
  return "";
}

json::object RecordView(const Bench& b, const std::string& last) {
  json::array unsaid;
  for (const std::string& u : b.recorder.unsaid()) unsaid.push_back(json::string(u));
  return json::object{{"recording", b.recorder.active()},
                      {"frames", b.recorder.frames(b)},
                      {"unsaid", unsaid},
                      {"folder", cli::NativePath(RecordFolder(b))},
                      {"scene", last.empty() ? json::value(nullptr) : json::value(json::string(last))}};
}

}  // namespace

Reply Routes::RecordState(const Call&) { return Json(RecordView(bench_, recorded_)); }

Reply Routes::Record(const Call& c) {
  const json::value* action = c.body->if_contains("action");
  if (!action || !action->is_string()) throw BadRequest("\"action\" must be start, stop or save");
  const std::string what(action->as_string());
  if (what == "start") {
    if (bench_.recorder.active()) throw BadRequest("the bench is recording already");
    const std::string panel = bench_.editing_panel()
                                  ? bench_.panel_file().path + ", window " + std::to_string(bench_.window().number) +
                                        " (gaugeview --bench --panel FILE --window N)"
                                  : "the bench's default panel (gaugeview --bench)";
    bench_.recorder.Begin(bench_, panel);
    return Json(RecordView(bench_, recorded_));
  }
  if (what == "stop") {
    if (!bench_.recorder.active()) throw BadRequest("the bench is not recording");
    recorded_ = bench_.recorder.Finish(bench_);
    return Json(RecordView(bench_, recorded_));
  }
  if (what == "save") {
    if (recorded_.empty()) throw BadRequest("nothing recorded yet");
    const json::value* name = c.body->if_contains("name");
    if (!name || !name->is_string()) throw BadRequest("\"name\" must be the scene's file name");
    const std::string file(name->as_string());
    if (std::string why = RecordNameProblem(file); !why.empty()) throw BadRequest(file + ": " + why);
    const json::value* overwrite = c.body->if_contains("overwrite");
    const std::filesystem::path path = RecordFolder(bench_) / cli::Path(file);
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored)) &&
        !(overwrite && overwrite->is_bool() && overwrite->as_bool()))
      return Json(json::object{{"ok", false}, {"exists", true}, {"path", cli::NativePath(path)}});
    cli::SaveFile(path, cli::PlatformLineEnds(recorded_));
    return Json(json::object{{"ok", true}, {"path", cli::NativePath(path)}});
  }
  throw BadRequest("a recording starts, stops or is saved, not " + what);
}

}  // namespace bench
