// Animated PNG files as a strict decoder reads them (tests/support/
// apng_reader.h): the host's writer, frame by frame exact in both of its
// pixel formats while storing only what changed, and gaugeview's animations
// of scenes, picture for picture what the scene draws.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gaugeview/animation.h"
#include "host/apng.h"
#include "tests/support/apng_reader.h"
#include "tests/support/module_path.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace apng_test {

using Pixels = host::ApngWriter::Pixels;

// Within 7 by 5 no channel wraps: the largest values are 240, 200 and 171. Red and green give the
// column and row, so no two pixels are alike, and blue is at least 3, so blackening a pixel later
// is a real change.
host::Image Pattern(int width, int height) {
  host::Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at(x, y) = {uint8_t(x * 40), uint8_t(y * 50), uint8_t(x * y * 7 + 3)};
  return image;
}

// One call of the writer's Add. Each change works on the picture the step before left, so moving
// or inserting a step alters the rectangles expected after it.
struct Step {
  const char* what;
  void (*change)(host::Image&);
  int64_t ticks;
  int x, y, width, height;   // the rectangle stored; width 0: nothing stored, the last frame lasts longer
};

// The rectangle bounds all the changed pixels: (1,1) and (5,3) give 5 by 3 at (1,1). APNG keeps a
// delay's numerator in 16 bits, at most 65535, so the 70000 ticks added to the frame before need a
// second frame; with nothing changed, one pixel at the corner carries it.
const Step kSteps[] = {
  {"the first picture, whole", [](host::Image&) {}, 2, 0, 0, 7, 5},
  {"the same again", [](host::Image&) {}, 3, 0, 0, 0, 0},
  {"one pixel, top left", [](host::Image& i) { i.at(0, 0) = {1, 2, 3}; }, 1, 0, 0, 1, 1},
  {"one pixel, bottom right", [](host::Image& i) { i.at(6, 4) = {9, 9, 9}; }, 1, 6, 4, 1, 1},
  {"two pixels far apart", [](host::Image& i) { i.at(1, 1) = {7, 0, 0}, i.at(5, 3) = {0, 7, 0}; }, 1, 1, 1, 5, 3},
  {"a pixel back to black", [](host::Image& i) { i.at(3, 2) = {0, 0, 0}; }, 1, 3, 2, 1, 1},
  {"everything", [](host::Image& i) { for (host::Rgb& p : i.pixels) p = {200, 100, 50}; }, 1, 0, 0, 7, 5},
  {"held longer than one frame can say", [](host::Image&) {}, 70000, 0, 0, 1, 1},
  {"and changed after it", [](host::Image& i) { i.at(2, 0) = {0, 0, 255}; }, 4, 2, 0, 1, 1},
};

TEST(Apng, EveryFrameDecodesToThePictureGivenAndOnlyTheChangeIsStored) {
  for (Pixels pixels : {Pixels::kRgba, Pixels::kRgb}) {
    SCOPED_TRACE(pixels == Pixels::kRgba ? "RGBA" : "RGB");
    host::ApngWriter writer(7, 5, 18, pixels);
    host::Image picture = Pattern(7, 5);
    std::vector<host::Image> expected;
    // Steps that should have made a frame of their own, in file order; eight of the nine, as the
    // repeat only lengthens the first.
    std::vector<const Step*> stored;
    uint64_t changed = 0;
    for (const Step& step : kSteps) {
      host::Image before = picture;
      step.change(picture);
      // Three bytes a changed pixel in both formats, alpha not counted. The first picture counts
      // whole, which is why this must run before stored gets its first entry. The sum is 105 + 3 +
      // 3 + 6 + 3 + 105 + 3 = 228; the held frame's repeated pixel adds nothing.
      for (size_t i = 0; i < picture.pixels.size(); ++i) changed += stored.empty() || !(picture.pixels[i] == before.pixels[i]) ? 3 : 0;
      writer.Add(picture, step.ticks);
      if (step.width) stored.push_back(&step);
      // One copy for each tick, so the comparison below checks durations as well as pixels.
      expected.insert(expected.end(), size_t(step.ticks), picture);
    }
    const std::string png = writer.Finish();
    testing_support::ApngFile file = testing_support::ReadApng(png);
    std::vector<host::Image> ticks = file.Ticks(18);
    EXPECT_EQ(file.problems, std::vector<std::string>{});
    // PNG's colour type 6 is truecolour with alpha, 2 is truecolour without.
    EXPECT_EQ(file.colour_type, pixels == Pixels::kRgba ? 6 : 2);
    EXPECT_EQ(file.plays, 0u) << "played for ever";
    // Stops here on a mismatch, since the loop indexes both lists with the same t.
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t t = 0; t < ticks.size(); ++t)
      if (!(ticks[t].pixels == expected[t].pixels)) ADD_FAILURE() << "picture time " << t << " differs";
    ASSERT_EQ(file.frames.size(), stored.size());
    for (size_t f = 0; f < stored.size(); ++f) {
      SCOPED_TRACE(stored[f]->what);
      const testing_support::ApngFrame& frame = file.frames[f];
      EXPECT_EQ(frame.x, stored[f]->x);
      EXPECT_EQ(frame.y, stored[f]->y);
      EXPECT_EQ(frame.width, stored[f]->width);
      EXPECT_EQ(frame.height, stored[f]->height);
      // Clearing the canvas after a frame would lose the pixels outside the next, smaller
      // rectangle.
      EXPECT_EQ(frame.dispose, 0) << "a frame stays as the ground of the next";
    }
    // The sum of the steps' ticks: 2 + 3 + five single ones + 70000 + 4.
    EXPECT_EQ(writer.counts().pictures, 70014);
    EXPECT_EQ(writer.counts().frames, int64_t(stored.size()));
    EXPECT_EQ(writer.counts().changed_bytes, changed);
  }
}

TEST(Apng, RefusesPicturesOfAnotherSizeAndEmptyAnimations) {
  host::ApngWriter writer(4, 4, 18);
  EXPECT_THROW(writer.Add(Pattern(4, 5)), std::invalid_argument);
  EXPECT_THROW(writer.Add(Pattern(4, 4), 0), std::invalid_argument);
  // Both refused pictures must have left nothing behind, or there would be a frame to write.
  EXPECT_EQ(writer.Finish(), "");
  EXPECT_THROW(host::ApngWriter(0, 4, 18), std::invalid_argument);
}

// The pictures a scene draws, as gaugeview's animation shows them: each on
// the animation's ground, centred.
std::vector<host::Image> Drawn(const std::string& scene, const gaugeview::AnimationOptions& options, int width,
                               int height) {
  std::vector<host::Image> out;
  int64_t frame = 0;
  gaugeview::RunScene(scene, testing_support::ModuleDir(), [&](const host::Image& p, int64_t ticks) {
    // A picture of one tick is a frame; a shot is held for 18 and keeps the number of the frame
    // before it. The count runs on across the scene's modules.
    if (ticks == 1) ++frame;
    // A shot before any frame has number 0 and is taken as belonging to frame 1: a range from 1
    // keeps it, a range from 5 drops it.
    if (std::max<int64_t>(frame, 1) < options.first || frame > options.last) return;
    host::Image canvas(width, height, {24, 26, 28});
    host::Blit(canvas, p, (width - p.width) / 2, (height - p.height) / 2, false);
    out.insert(out.end(), size_t(ticks), canvas);
  });
  return out;
}

TEST(Apng, AScenesAnimationIsEveryPictureItDrawsInTurn) {
  testing_support::ScratchDirectory scratch("apng_");
  const std::string scene = (scratch.path() / "two.scene").string();
  // Two gauges of two sizes, one enlarged; needles that move, a failure, a
  // shot before any frame and shots between.
  std::ofstream(scene) << "module Pelk.Ostrel_MPH\nstart\nshot at rest\nset 0x3d 150\nframes 6\nshot 150\n"
                          "failure 6 on\nframes 4\nmodule Pelk.Ostrel_ADF_Ident\nstart\nzoom 2\nset 0x15 1\n"
                          "frames 2\nshot lit\n";
  struct Range { int64_t first, last; size_t ticks; };
  // Frames 5 to 11 are frames 5 and 6, the shot after 6, the four frames under failure, and the
  // second gauge's first frame: 2 + 18 + 4 + 1 = 25 ticks. The last shot follows frame 12 and
  // falls outside.
  for (Range r : {Range{1, INT64_MAX, 18 + 6 + 18 + 4 + 2 + 18}, Range{5, 11, 2 + 18 + 4 + 1}}) {
    SCOPED_TRACE("frames " + std::to_string(r.first) + " to " + std::to_string(r.last));
    gaugeview::AnimationOptions options;
    options.first = r.first, options.last = r.last;
    gaugeview::Animation a = gaugeview::Animate(scene, testing_support::ModuleDir(), options);
    testing_support::ApngFile file = testing_support::ReadApng(a.png);
    EXPECT_EQ(file.problems, std::vector<std::string>{});
    // The canvas takes the animation's own size, since the two gauges' pictures differ in size.
    std::vector<host::Image> ticks = file.Ticks(18), drawn = Drawn(scene, options, a.width, a.height);
    ASSERT_EQ(ticks.size(), r.ticks);
    ASSERT_EQ(drawn.size(), r.ticks);
    for (size_t t = 0; t < ticks.size(); ++t)
      if (!(ticks[t].pixels == drawn[t].pixels)) ADD_FAILURE() << "picture time " << t << " differs";
    // All three, even for the range that shows only one of them: the range cuts the animation, not
    // the sheet.
    EXPECT_EQ(a.shots.size(), 3u) << "the contact sheet's shots come with it";
    EXPECT_LT(a.png.size(), a.counts.changed_bytes) << "more bytes than the changed pixels";
  }
  gaugeview::AnimationOptions beyond;
  // The scene has 6 + 4 + 2 = 12 frames, so this range holds no picture at all.
  beyond.first = 13, beyond.last = 20;
  EXPECT_THROW(gaugeview::Animate(scene, testing_support::ModuleDir(), beyond), cli::Error);
}

// The program (gaugeview.exe under Wine): the animation beside the sheet,
// scaled and cut to a range.
TEST(Apng, GaugeviewWritesTheAnimationBesideTheContactSheet) {
  testing_support::ScratchDirectory scratch("apng_");
  const std::string dir = scratch.path().string();
  std::ofstream(dir + "/s.scene") << "module Pelk.Ostrel_MPH\nstart\nset 0x3d 100\nframes 5\nshot\n";
  std::filesystem::create_directory(dir + "/run");
  testing_support::ProgramResult r = testing_support::RunProgram(
      testing_support::kGaugeviewProgram,
      {"--modules", testing_support::ModuleDir(), "-o", dir, "--animated", "--frames", "2-3", "--scale", "0.5",
       dir + "/s.scene"},
      {}, dir + "/run");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("s-animated.png\n"), std::string::npos) << r.out;
  // Binary, because text mode on Windows would alter CR LF pairs within the PNG.
  std::ifstream in(scratch.path() / "s-animated.png", std::ios::binary);
  testing_support::ApngFile file = testing_support::ReadApng(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(file.problems, std::vector<std::string>{});
  EXPECT_EQ(file.Ticks(18).size(), 2u) << "frames 2 and 3, the shot after frame 5 left out";
  // Copied out of the block, so the module and its host are gone before the checks.
  host::Module::Bounds bounds;
  {
    host::Host host;
    host::Module& m = host.Load(testing_support::ModulePath("Pelk.Ostrel_MPH"));
    m.Start();
    bounds = m.DrawingBounds();
  }
  // Half size rounds up: 301 pixels would give 151, and 300 give 150.
  EXPECT_EQ(file.width, (bounds.width + 1) / 2);
  EXPECT_EQ(file.height, (bounds.height + 1) / 2);
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.path() / "s.png"));
}

}  // namespace apng_test
