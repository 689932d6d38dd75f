// A scene on the bench's panel: see panel_pictures.h.
#include "gaugeview/panel_pictures.h"

#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gaugebench/bench.h"

namespace gaugeview {
namespace {

// What the bench says of a panel's layout (the bitmap not found, overlaps,
// a module not there, a knob before its crank), on standard error as it
// does, once a run however often the scene is played.
std::set<std::string> told;   // what was said already, in any play of the run

void Say(const char* kind, const std::string& text) {
  if (told.insert(text).second) cli::Print(stderr, "gaugeview: %s: %s\n", kind, text.c_str());
}

void Warn(const bench::Bench& bench) {
  std::vector<std::string> said;
  if (!bench.warning().empty()) said.push_back(bench.warning());
  const std::string& file = bench.panel_file().path;
  for (const formats::PanelNote& n : bench.window().notes) said.push_back(cli::At(file, n.line, n.text));
  for (const formats::PanelCheck& c : bench.layout_checks()) said.push_back(cli::At(file, c.line, c.text));
  for (const std::string& text : said) Say("warning", text);
}

}  // namespace

std::vector<Shot> RunOnPanel(const std::string& file, const std::string& module_dir, const PanelOptions& options,
                             const FrameSink& on_frame) {
  bench::Bench::Options o;
  o.module_dir = module_dir;
  o.panel_file = options.panel_file;
  o.window = options.window;
  o.repeat_frames = options.repeat_frames;
  o.scenes = {file};
  bench::Bench bench(o);
  if (!options.panel_file.empty()) Warn(bench);
  const bench::Scene& s = bench.scenes()[0];
  std::vector<Shot> shots;
  host::Image before = bench::PanelPicture(bench);
  bench.RunScene(0, "run");
  while (s.running) {
    const size_t from = s.next;
    bench.Step();
    // A shot runs before the frame of its step: it shows the panel as the
    // step before left it.
    for (size_t i = from; i < s.next; ++i)
      if (std::string(s.script.lines[i].command->name) == "shot") shots.push_back({before, s.caption});
    if (!s.error.empty()) throw cli::Error(s.error);
    for (const bench::Gauge& g : bench.gauges())
      if (g.module && !g.error.empty()) throw cli::Error(file + ": " + g.name + " stopped: " + g.error);
    before = bench::PanelPicture(bench);
    if (on_frame) on_frame(before, 1);
  }
  // The lines the bench skips (only pictures need them), as its page notes
  // them: the pictures show the panel without what they would have done.
  for (std::string skipped : s.skipped) {
    const std::string bench_words = "skipped: only for pictures";
    if (size_t at = skipped.find(bench_words); at != std::string::npos)
      skipped.replace(at, bench_words.size(), "skipped on the bench's panel");
    Say("note", file + ": " + skipped);
  }
  if (!s.error.empty()) throw cli::Error(s.error);
  if (shots.empty()) throw cli::Error(file + ": the scene takes no shot");
  return shots;
}

}  // namespace gaugeview
