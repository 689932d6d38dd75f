// Scenes played on the bench's panel, as gaugeview --bench plays them: the
// panel's frames counted as the scene language counts them, and the
// README's tour of the default panel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "gaugeview/panel_pictures.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace panel_pictures_test {

// "frames N" runs N panel frames before the next line, as in gaugeview; a
// shot pauses a second of frames.
TEST(PanelPictures, FramesRunThatManyPanelFramesBeforeTheNextLine) {
  testing_support::ScratchDirectory scratch("panel_pictures_");
  const std::string file = (scratch.path() / "count.scene").string();
  std::ofstream(file) << "module Pelk.Ostrel_MPH\nset 0x3d 1\nframes 1\nset 0x3d 2\nframes 3\nset 0x3d 3\n"
                         "shot\nset 0x3d 4\n";
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  options.scenes = {file};
  bench::Bench b(options);
  b.RunScene(0, "run");
  std::string seen;
  for (int i = 0; i < 30 && b.scenes()[0].running; ++i) {
    b.Step();
    seen += char('0' + int(b.host().Number(0x3d)));
  }
  // Each character: the airspeed during one frame.
  EXPECT_EQ(seen, "1222" + std::string(18, '3') + "4");
}

TEST(PanelPictures, TheReadmesTourOfTheDefaultPanelPlays) {
  const std::string tour = testing_support::SourcePath("docs/panel-tour.scene").string();
  try {
    std::vector<gaugeview::Shot> shots = gaugeview::RunOnPanel(tour, testing_support::ModuleDir(), {});
    EXPECT_EQ(shots.size(), 1u);
  } catch (const cli::Error& e) {
    FAIL() << e.what();
  }
}

}  // namespace panel_pictures_test
