// A scene as an animated picture: every frame it runs (or a range of them),
// at the panel's pace, each shot held for a second, optionally scaled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gaugeview/panel_pictures.h"
#include "gaugeview/pictures.h"
#include "host/apng.h"

namespace gaugeview {

struct AnimationOptions {
  int64_t first = 1, last = INT64_MAX;   // the frames drawn, 1-based, both ends in
  double scale = 1;                      // the pictures' size, times this
  host::ApngWriter::Pixels pixels = host::ApngWriter::Pixels::kRgba;
  bool on_panel = false;                 // played on the bench's panel (RunOnPanel)
  PanelOptions panel;
};

// The scene run by gaugeview's pictures or on the bench's panel, as the
// options say.
std::vector<Shot> Play(const std::string& scene_file, const std::string& module_dir, const AnimationOptions& options,
                       const FrameSink& on_frame = nullptr);

struct Animation {
  std::string png;                       // the animated PNG file
  host::ApngWriter::Counts counts;
  std::vector<Shot> shots;               // the scene's shots, as RunScene gives them
  int width = 0, height = 0;
};

// Runs the scene twice: once to learn the size of the largest picture it
// draws (the animation's size: a smaller one, another gauge's or at another
// zoom, is centred on the contact sheet's ground), then to draw it.  A
// frame is drawn when its number lies in the range; a shot's held second
// when the frame before it does (or, before any frame, the first).  Errors
// as RunScene's; a range with no frame of the scene in it is a cli::Error.
Animation Animate(const std::string& scene_file, const std::string& module_dir, const AnimationOptions& options);

}  // namespace gaugeview
