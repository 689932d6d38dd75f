// A scene on the bench's panel: see panel_pictures.h.
#include "gaugeview/panel_pictures.h"

#include "cli/cli.h"
#include "gaugebench/bench.h"

namespace gaugeview {

std::vector<Shot> RunOnPanel(const std::string& file, const std::string& module_dir, const PanelOptions& options,
                             const FrameSink& on_frame) {
  bench::Bench::Options o;
  o.module_dir = module_dir;
  o.panel_file = options.panel_file;
  o.window = options.window;
  o.repeat_frames = options.repeat_frames;
  o.scenes = {file};
  bench::Bench bench(o);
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
  if (!s.error.empty()) throw cli::Error(s.error);
  if (shots.empty()) throw cli::Error(file + ": the scene takes no shot");
  return shots;
}

}  // namespace gaugeview
