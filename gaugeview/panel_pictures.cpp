// A scene on the bench's panel: see panel_pictures.h.
#include "gaugeview/panel_pictures.h"

#include <cstdio>

#include "cli/cli.h"
#include "cli/files.h"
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
  const std::vector<std::string> text = cli::ReadTextLines(file);
  host::Image before = bench::PanelPicture(bench);
  uint32_t before_checksum = bench::PanelChecksum(bench);
  bench.RunScene(0, "run");
  while (s.running) {
    const size_t from = s.next;
    bench.Step();
    // A shot runs before the frame of its step: it shows the panel as the
    // step before left it.
    for (size_t i = from; i < s.next; ++i) {
      const scene::Line& line = s.script.lines[i];
      if (std::string(line.command->name) != "shot") continue;
      shots.push_back({before, s.caption});
      uint32_t recorded = 0;
      if (size_t(line.number) <= text.size() && bench::RecordedChecksum(text[line.number - 1], recorded) &&
          recorded != before_checksum) {
        char what[160];
        std::snprintf(what, sizeof what, "the panel drawn here (crc32 %08x) is not the one the bench drew "
                      "when it recorded the scene (crc32 %08x)", unsigned(before_checksum), unsigned(recorded));
        throw cli::Error(cli::At(file, line.number, what));
      }
    }
    if (!s.error.empty()) throw cli::Error(s.error);
    for (const bench::Gauge& g : bench.gauges())
      if (g.module && !g.error.empty()) throw cli::Error(file + ": " + g.name + " stopped: " + g.error);
    before = bench::PanelPicture(bench);
    before_checksum = bench::PanelChecksum(bench);
    if (on_frame) on_frame(before, 1);
  }
  if (!s.error.empty()) throw cli::Error(s.error);
  if (shots.empty()) throw cli::Error(file + ": the scene takes no shot");
  return shots;
}

}  // namespace gaugeview
