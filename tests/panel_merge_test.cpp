// The bench's panel saves when something else changed the layout or the
// file: a change made against a layout another page changed since is
// refused; a save of a file changed on disk since it was read (even to the
// same length, or made where there was none) is refused with the gauge
// lines both sides changed, and, with the user's choice for each, puts the
// page's gauge edits onto the file as it is now, keeping the other
// program's lines.  The backup is written before the file.  Gauges added in
// the editor get their controls and failure switches at once, and a window
// without its bitmap follows its gauges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gaugebench/bench.h"
#include "tests/support/bench_files.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace panel_merge_test {

namespace fs = std::filesystem;
using testing_support::PanelOptions;
using testing_support::Put;
using testing_support::Slurp;

// The conflict a save is refused with, or none when it is not refused so.
std::optional<bench::Conflict> Refusal(bench::Bench& b, const std::map<std::string, std::string>* merge = nullptr,
                                       std::optional<uint64_t> revision = {}) {
  try {
    b.SavePanel(b.PanelVersion(), revision, merge);
  } catch (const bench::Conflict& e) {
    return e;
  }
  return std::nullopt;
}

TEST(PanelSaves, AChangeMadeAgainstAnotherPagesLayoutIsRefused) {
  testing_support::ScratchDirectory scratch("panel_merge_");
  const std::string file = "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_EGT,400,10\n";
  Put("panel.cfg", file);
  bench::Bench b(PanelOptions("panel.cfg"));
  const uint64_t read = b.layout_revision();   // what both pages read
  const std::string version = b.PanelVersion();
  // Page A moves gauge00.
  b.EditPanel({{0, "Pelk.Ostrel_MPH", 50, 10}, {1, "Pelk.Ostrel_EGT", 400, 10}}, read);
  EXPECT_GT(b.layout_revision(), read);
  // Page B, which has not seen it, moves gauge01: refused, and A's move stands.
  try {
    b.EditPanel({{0, "Pelk.Ostrel_MPH", 10, 10}, {1, "Pelk.Ostrel_EGT", 450, 10}}, read);
    ADD_FAILURE() << "a list made against an older layout was taken";
  } catch (const bench::Conflict& e) {
    EXPECT_EQ(e.reason, bench::Conflict::kLayout);
  }
  EXPECT_EQ(b.gauges()[0].x, 50);
  EXPECT_EQ(b.gauges()[1].x, 400);
  // B's save is refused as changed, and writes nothing; A's goes through.
  std::optional<bench::Conflict> refused = Refusal(b, nullptr, read);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, bench::Conflict::kLayout);
  EXPECT_EQ(Slurp("panel.cfg"), file);
  EXPECT_EQ(version, b.PanelVersion());
  b.SavePanel(version, b.layout_revision());
  EXPECT_EQ(Slurp("panel.cfg"), "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,50,10\ngauge01=Pelk.Ostrel_EGT,400,10\n");
}

// The page moves the airspeed and the EGT and adds the dial; meanwhile
// another program moves the EGT elsewhere and the boost gauge, and adds a
// comment and a line of its own to the window.
TEST(PanelSaves, PutsThePagesEditsOntoTheFileAsItIsNow) {
  const std::string read =
      "// my panel\r\n[Window00]\r\nsize_mm=800\r\ngauge00=Pelk.Ostrel_MPH,10,10\r\n"
      "gauge01=Pelk.Ostrel_EGT,400,10\r\ngauge02=boostgauge,10,400\r\n";
  const std::string disk =
      "// my panel, tuned by hand\r\n[Window00]\r\nsize_mm=800\r\nvisible=1\r\ngauge00=Pelk.Ostrel_MPH,10,10\r\n"
      "gauge01=Pelk.Ostrel_EGT,400,50\r\ngauge02=boostgauge,30,400\r\n";
  struct Case {
    const char* choice;
    const char* egt;
  };
  for (const Case& c : {Case{"mine", "gauge01=Pelk.Ostrel_EGT,420,10"}, Case{"disk", "gauge01=Pelk.Ostrel_EGT,400,50"}}) {
    SCOPED_TRACE(c.choice);
    testing_support::ScratchDirectory scratch("panel_merge_");
    Put("panel.cfg", read);
    bench::Bench b(PanelOptions("panel.cfg"));
    b.EditPanel({{0, "Pelk.Ostrel_MPH", 20, 10},
                 {1, "Pelk.Ostrel_EGT", 420, 10},
                 {2, "boostgauge", 10, 400},
                 {-1, "Pelk.Ostrel_Dial", 700, 10}});
    Put("panel.cfg", disk);

    // Refused, naming the one line both changed in its three versions.
    std::optional<bench::Conflict> refused = Refusal(b);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, bench::Conflict::kFile);
    ASSERT_EQ(refused->conflicts.size(), 1u);
    const bench::PanelMergeConflict& line = refused->conflicts[0];
    EXPECT_EQ(line.key, "Pelk.Ostrel_EGT");
    EXPECT_EQ(line.read, "gauge01=Pelk.Ostrel_EGT,400,10");
    EXPECT_EQ(line.mine, "gauge01=Pelk.Ostrel_EGT,420,10");
    EXPECT_EQ(line.disk, "gauge01=Pelk.Ostrel_EGT,400,50");
    // Without a choice for it, still refused; nothing written either time.
    const std::map<std::string, std::string> none;
    EXPECT_TRUE(Refusal(b, &none));
    EXPECT_EQ(Slurp("panel.cfg"), disk);
    EXPECT_FALSE(fs::exists("panel.cfg.bak"));

    // With the choice: the page's moves and dial, the other program's lines
    // and boost move, the file before as the backup.
    const std::map<std::string, std::string> choice = {{"Pelk.Ostrel_EGT", c.choice}};
    EXPECT_FALSE(Refusal(b, &choice));
    EXPECT_EQ(Slurp("panel.cfg"), "// my panel, tuned by hand\r\n[Window00]\r\nsize_mm=800\r\nvisible=1\r\n"
                                  "gauge00=Pelk.Ostrel_MPH,20,10\r\n" + std::string(c.egt) +
                                      "\r\ngauge02=boostgauge,30,400\r\ngauge03=Pelk.Ostrel_Dial,700,10\r\n");
    EXPECT_EQ(Slurp("panel.cfg.bak"), disk);
    // The bench holds the file as saved: the next save is a plain one.
    b.EditPanel({{0, "Pelk.Ostrel_MPH", 25, 10}, {1, "Pelk.Ostrel_EGT", 420, 10}, {2, "boostgauge", 30, 400},
                 {3, "Pelk.Ostrel_Dial", 700, 10}});
    EXPECT_FALSE(Refusal(b));
    EXPECT_NE(Slurp("panel.cfg").find("gauge00=Pelk.Ostrel_MPH,25,10\r\n"), std::string::npos);
  }
}

// A change that keeps the file's length, a file made on disk after a bench
// started without one, and a file removed, are changes all the same.
TEST(PanelSaves, NoticesEveryChangeOnDisk) {
  {
    testing_support::ScratchDirectory scratch("panel_merge_");
    Put("panel.cfg", "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\n");
    bench::Bench b(PanelOptions("panel.cfg"));
    b.EditPanel({{0, "Pelk.Ostrel_MPH", 30, 10}});
    Put("panel.cfg", "[Window00]\nsize_mm=900\ngauge00=Pelk.Ostrel_MPH,10,10\n");
    std::optional<bench::Conflict> refused = Refusal(b);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->conflicts.empty());
    const std::map<std::string, std::string> none;
    EXPECT_FALSE(Refusal(b, &none));
    EXPECT_EQ(Slurp("panel.cfg"), "[Window00]\nsize_mm=900\ngauge00=Pelk.Ostrel_MPH,30,10\n");
  }
  {
    testing_support::ScratchDirectory scratch("panel_merge_");
    bench::Bench b(PanelOptions("new.cfg"));
    EXPECT_TRUE(b.new_file());
    b.EditPanel({{-1, "Pelk.Ostrel_MPH", 20, 20}});
    const std::string made = "[Window00]\nsize_mm=300\ngauge00=Pelk.Ostrel_EGT,5,5\n";
    Put("new.cfg", made);
    std::optional<bench::Conflict> refused = Refusal(b);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, bench::Conflict::kFile);
    EXPECT_EQ(Slurp("new.cfg"), made);
    const std::map<std::string, std::string> none;
    EXPECT_FALSE(Refusal(b, &none));
    EXPECT_EQ(Slurp("new.cfg"), made + "gauge01=Pelk.Ostrel_MPH,20,20\n");
    EXPECT_EQ(Slurp("new.cfg.bak"), made);
    EXPECT_FALSE(b.new_file());
  }
  {
    testing_support::ScratchDirectory scratch("panel_merge_");
    Put("panel.cfg", "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\n");
    bench::Bench b(PanelOptions("panel.cfg"));
    fs::remove("panel.cfg");
    std::optional<bench::Conflict> refused = Refusal(b);
    ASSERT_TRUE(refused);
    EXPECT_NE(std::string(refused->what()).find("removed"), std::string::npos) << refused->what();
    EXPECT_FALSE(fs::exists("panel.cfg"));
  }
}

// The backup is written first: when it cannot be, the file stays as it was.
TEST(PanelSaves, WritesTheBackupBeforeTheFile) {
  testing_support::ScratchDirectory scratch("panel_merge_");
  const std::string file = "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\n";
  Put("panel.cfg", file);
  fs::create_directories("panel.cfg.bak/in the way");
  bench::Bench b(PanelOptions("panel.cfg"));
  b.EditPanel({{0, "Pelk.Ostrel_MPH", 30, 10}});
  EXPECT_ANY_THROW(b.SavePanel(b.PanelVersion()));
  EXPECT_EQ(Slurp("panel.cfg"), file);
}

TEST(PanelSaves, AddedGaugesGetTheirControlsAtOnce) {
  testing_support::ScratchDirectory scratch("panel_merge_");
  Put("panel.cfg", "[Window00]\nsize_mm=800\ngauge00=Pelk.Ostrel_MPH,10,10\n");
  bench::Bench b(PanelOptions("panel.cfg"));
  auto titles = [&] {
    std::vector<std::string> out;
    for (const bench::ControlGroup& g : b.groups()) out.push_back(g.title);
    return out;
  };
  EXPECT_EQ(titles(), std::vector<std::string>{"Airspeed indicator"});
  const size_t failures = b.failure_keys().size();
  b.SetControl("var-0x3d", 120);
  b.EditPanel({{0, "Pelk.Ostrel_MPH", 10, 10}, {-1, "Pelk.Ostrel_EGT", 400, 10}});
  EXPECT_EQ(titles(), (std::vector<std::string>{"Airspeed indicator", "Exhaust-gas temperature"}));
  EXPECT_GT(b.failure_keys().size(), failures);
  EXPECT_EQ(b.host().Number(0x3d), 120);   // the control that stays keeps its value
  EXPECT_EQ(b.host().Number(0x83), 1);     // the new one starts at its starting value
  b.SetControl("var-0x90", 300);            // and can be set
  b.EditPanel({{-1, "Pelk.Ostrel_EGT", 400, 10}});
  EXPECT_EQ(titles(), std::vector<std::string>{"Exhaust-gas temperature"});
  EXPECT_THROW(b.SetControl("var-0x3d", 100), bench::BadRequest);
}

// Laid out at one pixel a millimetre without its bitmap, a window is as tall
// as its gauges reach, or as the height it is given.
TEST(PanelSaves, AWindowWithoutItsBitmapFollowsItsGauges) {
  testing_support::ScratchDirectory scratch("panel_merge_");
  bench::Bench b(PanelOptions("new.cfg"));
  const int height = b.height();
  const uint64_t background = b.background_version();
  b.EditPanel({{-1, "Pelk.Ostrel_MPH", 20, 700}});
  EXPECT_EQ(b.height(), b.gauges()[0].py + b.gauges()[0].ph);
  EXPECT_EQ(b.background().height, b.height());
  EXPECT_GT(b.background_version(), background);
  EXPECT_GT(b.height(), height);
  b.SetNewWindow({"Main", "", 400, 1200});
  EXPECT_EQ(b.width(), 400);
  EXPECT_EQ(b.height(), 1200);
  b.SavePanel(b.PanelVersion());
  EXPECT_EQ(Slurp("new.cfg"), "[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=400,1200\r\n"
                              "gauge00=Pelk.Ostrel_MPH,20,700\r\n");
}

}  // namespace panel_merge_test
