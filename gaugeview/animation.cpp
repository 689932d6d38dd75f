// A scene as an animated picture: see animation.h.
#include "gaugeview/animation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cli/cli.h"

namespace gaugeview {
namespace {

// Turns a scene into one APNG by playing it through twice with the same options. The first play
// only measures the pictures the range takes and counts the frames; the second draws them. Both go
// through the same dispatcher and the same range filter, so they must pick the same pictures for
// the measured size to hold.
constexpr host::Rgb kGround = {24, 26, 28};   // the contact sheet's

// Which of a scene's pictures the range takes: frames by their number,
// shots by the frame before them.
struct Range {
  const AnimationOptions& options;
  int64_t frame = 0;       // frames run so far
  // Must be called for every picture, taken or not, since the count advances here. With a range of
  // 4 to 6, a shot held after frame 3 is left out and one after frame 6 is kept.
  bool Take(int64_t ticks) {
    if (ticks != kShotHold) ++frame;
    const int64_t at = std::max<int64_t>(frame, 1);
    return at >= options.first && at <= options.last;
  }
};

}  // namespace

std::vector<Shot> Play(const std::string& scene_file, const std::string& module_dir, const AnimationOptions& options,
                       const FrameSink& on_frame) {
  if (options.on_panel) return RunOnPanel(scene_file, module_dir, options.panel, on_frame);
  return RunScene(scene_file, module_dir, on_frame);
}

Animation Animate(const std::string& scene_file, const std::string& module_dir, const AnimationOptions& options) {
  Animation a;
  int64_t taken = 0, frames = 0;
  {
    // Each play needs its own Range, as the count has to start again from 0.
    Range range{options};
    Play(scene_file, module_dir, options, [&](const host::Image& picture, int64_t ticks) {
      if (!range.Take(ticks)) return;
      a.width = std::max(a.width, picture.width), a.height = std::max(a.height, picture.height);
      ++taken;
    });
    frames = range.frame;
  }
  if (taken == 0)
    throw cli::Error(scene_file + ": frames " + std::to_string(options.first) + " to " +
                     std::to_string(options.last) + " are not in the scene, which runs " + std::to_string(frames) +
                     (frames == 1 ? " frame" : " frames"));
  // At least one pixel: 3 pixels at scale 0.1 would round to 0.
  const int width = std::max(1, int(std::lround(a.width * options.scale)));
  const int height = std::max(1, int(std::lround(a.height * options.scale)));
  host::CheckImageSize(width, height, "an animation");
  host::ApngWriter writer(width, height, kFramesPerSecond, options.pixels);
  host::Image canvas(a.width, a.height, kGround);
  Range range{options};
  // The range filters only the drawing; the shots returned are the whole scene's.
  a.shots = Play(scene_file, module_dir, options, [&](const host::Image& picture, int64_t ticks) {
    if (!range.Take(ticks)) return;
    // A smaller picture leaves a border where the previous one would still show, so the canvas
    // starts afresh.
    if (picture.width != a.width || picture.height != a.height) canvas = host::Image(a.width, a.height, kGround);
    host::Blit(canvas, picture, (a.width - picture.width) / 2, (a.height - picture.height) / 2, false);
    writer.Add(options.scale == 1 ? canvas : host::Resized(canvas, width, height), ticks);
  });
  // Only now may the scaled size replace the unscaled one, which the drawing above reads for each
  // picture.
  a.width = width, a.height = height;
  a.png = writer.Finish();
  a.counts = writer.counts();
  if (a.png.empty()) throw cli::Error("cannot encode the animation of " + scene_file);
  return a;
}

}  // namespace gaugeview
