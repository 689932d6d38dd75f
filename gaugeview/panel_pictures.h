// A scene played as the gauge bench plays it, on the bench's own panel
// (its model, gaugebench/bench.h, without the server): every gauge of the
// panel loaded, started and running every frame, `module` picking the
// gauge the commands act on, a shot a pause of a second while the panel
// runs on.  The pictures are the whole panel as the bench's page shows it:
// so a scene recorded on the bench draws here what the bench drew.
#pragma once

#include <string>
#include <vector>

#include "gaugeview/pictures.h"

namespace bench { class Bench; }

namespace gaugeview {

struct PanelOptions {
  std::string panel_file;   // empty: the bench's default panel, every gauge of the pack side by side
  int window = 0;           // the window of panel_file
  int repeat_frames = 4;    // the bench's --repeat-frames (its default too): frames between a held area's repeats
};

// Runs the scene on a bench of its own: each shot the panel as the shot
// found it, and with on_frame each frame's panel (ticks 1 each: a shot's
// second is the frames the panel runs meanwhile).  Errors, the scene's own
// and a gauge stopped by a fault, are cli::Errors naming the file and line;
// so is a shot of a recorded session where the panel is not the one the
// bench drew when it recorded it (gaugebench/recorder.h checks).  What the
// bench says of a panel file's layout (a module not there, overlaps, no
// bitmap) goes to standard error as warnings, and the lines the bench
// skips (sandbox, copy, backdrop) as notes, each once a run.
std::vector<Shot> RunOnPanel(const std::string& file, const std::string& module_dir, const PanelOptions& options,
                             const FrameSink& on_frame = nullptr);

}  // namespace gaugeview
