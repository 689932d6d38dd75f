// A bench session recorded as a scene (gaugebench/recorder.h) and played
// again, on a bench that has run a while and on a new bench's panel by
// gaugeview --bench: every shot of the recording is the panel the bench
// drew at that frame, checked by the checksum each shot line carries, and
// the last is the panel as it was at Stop, pixel for pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "gaugeview/panel_pictures.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace recording_test {

// A panel point over a mouse area of the named gauge.
std::pair<double, double> AreaPoint(const bench::Bench& b, const std::string& gauge) {
  for (const bench::Gauge& g : b.gauges())
    if (g.name == gauge)
      for (int y = g.py; y < g.py + g.ph; ++y)
        for (int x = g.px; x < g.px + g.pw; ++x)
          if (b.HitTest(x + 0.5, y + 0.5).area >= 0) return {x + 0.5, y + 0.5};
  ADD_FAILURE() << "no mouse area on " << gauge;
  return {0, 0};
}

void Steps(bench::Bench& b, int n) {
  for (int i = 0; i < n; ++i) b.Step();
}

TEST(Recording, ASessionReplaysOnANewPanelToThePicturesTheBenchDrew) {
  testing_support::ScratchDirectory scratch("recording_");
  const std::string played = (scratch.path() / "played.scene").string();
  std::ofstream(played) << "module Pelk.Ostrel_EGT\nset 0x90 2400\nframes 3\nset 0x83 0\nshot\n";
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  options.scenes = {played};
  // Started with the engine off, and a variable no control sets.
  options.start_values = {{0x83, 0, false}, {0x999, 5, false}};
  // The live bench goes before the replay's loads the same modules.
  auto live = std::make_unique<bench::Bench>(options);
  bench::Bench& b = *live;
  // What happened before the recording: the panel runs, a needle moves, a
  // failure is on.
  Steps(b, 30);
  b.SetControl("var-0x3d", 80);
  b.SetFailure(b.failure_keys().front(), true);
  Steps(b, 7);

  b.recorder.Begin(b, "the bench's default panel");
  Steps(b, 25);
  b.SetControl("var-0x3d", 150);
  b.SetControl("adf-frequency", 415.5);
  Steps(b, 1);
  const auto knob = AreaPoint(b, "Pelk.Ostrel_ADF_Knob2");
  b.Press(knob.first, knob.second);      // held: the knob repeats
  Steps(b, 9);
  b.Release();
  b.RunScene(0, "run");                  // a scene's lines, as the panel runs
  Steps(b, 40);
  b.SetFailure(b.failure_keys().front(), false);
  Steps(b, 1);
  b.SetControl("var-0x3d", 20);          // a change one frame after another
  Steps(b, 19);
  const std::string text = b.recorder.Finish(b);
  const host::Image stop = bench::PanelPicture(b);
  const uint32_t failure = b.failure_keys().front();
  live.reset();

  SCOPED_TRACE(text);
  const std::string failure_on = "failure " + std::to_string(failure) + " on";
  EXPECT_NE(text.find(failure_on), std::string::npos) << "what was set before the recording";
  EXPECT_EQ(text.find(failure_on), text.rfind(failure_on)) << "written once";
  EXPECT_LT(text.find("module "), text.find(failure_on)) << "after the module it needs";
  EXPECT_NE(text.find("module Pelk.Ostrel_ADF_Knob2\npress "), std::string::npos);
  EXPECT_NE(text.find("set 0x90 2400   # from a scene"), std::string::npos);
  EXPECT_NE(text.find("set 0x83 0   # Engine running"), std::string::npos) << "a --set value, on a control";
  EXPECT_NE(text.find("set 0x999 5   # given with --set"), std::string::npos);
  const std::string file = (scratch.path() / "recorded.scene").string();
  std::ofstream(file) << text;
  {
    // Played on a bench that has run a while: Run starts the panel afresh,
    // and every shot's checksum holds, the last one's the panel at Stop.
    bench::Bench::Options again;
    again.module_dir = testing_support::ModuleDir();
    again.scenes = {file};
    bench::Bench replay(again);
    Steps(replay, 40);
    replay.SetControl("var-0x3d", 300);
    replay.RunScene(0, "run");
    for (int i = 0; i < 400 && replay.scenes()[0].running; ++i) replay.Step();
    EXPECT_EQ(replay.scenes()[0].error, "");
    EXPECT_FALSE(replay.scenes()[0].running);
    EXPECT_EQ(replay.scenes()[0].next, replay.scenes()[0].script.lines.size());
  }
  std::vector<gaugeview::Shot> shots;
  try {
    shots = gaugeview::RunOnPanel(file, testing_support::ModuleDir(), {});
  } catch (const cli::Error& e) {
    FAIL() << e.what();
  }
  // A second before each change that follows a second without one, and Stop.
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots.back().caption, "frame 95");
  EXPECT_TRUE(shots.back().image.pixels == stop.pixels) << "the panel at Stop";
  for (const gaugeview::Shot& s : shots) EXPECT_EQ(s.image.width, stop.width);

  // A picture that differs is said at its shot's line.
  std::string changed = text;
  const size_t mark = changed.rfind("crc32 ") + 6;
  changed[mark] = changed[mark] == '0' ? '1' : '0';
  std::ofstream(file) << changed;
  try {
    gaugeview::RunOnPanel(file, testing_support::ModuleDir(), {});
    ADD_FAILURE() << "a checksum that differs was taken";
  } catch (const cli::Error& e) {
    EXPECT_NE(std::string(e.what()).find("is not the one the bench drew"), std::string::npos) << e.what();
  }
}

// What the scene language cannot say is noted, once each.
TEST(Recording, WhatAScenCannotSayIsNotedOnce) {
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  b.recorder.Begin(b, "the bench's default panel");
  b.SetControl("engine-12", 0);
  b.SetControl("engine-12", 1);
  b.Step();
  EXPECT_EQ(b.recorder.unsaid().size(), 1u);
  const std::string text = b.recorder.Finish(b);
  EXPECT_NE(text.find("# Not in this scene"), std::string::npos) << text;
  EXPECT_FALSE(b.recorder.active());
}

}  // namespace recording_test
