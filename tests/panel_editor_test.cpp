// The bench's panel editor with the real modules: a layout checked as the
// gauges start, a changed list of gauges applied live and saved into the
// panel configuration with a backup, and a save refused when the file is no
// longer what the bench read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gaugebench/bench.h"
#include "tests/support/bench_files.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace panel_editor_test {

namespace fs = std::filesystem;
using testing_support::PanelOptions;
using testing_support::Put;
using testing_support::Slurp;

std::vector<std::string> Names(const bench::Bench& b) {
  std::vector<std::string> names;
  for (const bench::Gauge& g : b.gauges()) names.push_back(g.name);
  return names;
}

bool HasCheck(const bench::Bench& b, const std::string& kind) {
  for (const formats::PanelCheck& c : b.layout_checks())
    if (c.kind == kind) return true;
  return false;
}

// The knob before its crank, without the background bitmap, in CR LF with
// comments, as a panel builder might have it.
const std::string kPanel =
    "// test panel\r\n[Window Titles]\r\nWindow00=Test\r\n\r\n[Window00]\r\nfile=absent.bmp\r\nsize_mm=600\r\n"
    "gauge00=Pelk.Ostrel_MPH, 10, 10 // airspeed\r\n"
    "// the knob reads the crank\r\ngauge01=Pelk.Ostrel_ADF_Knob2,300,10\r\n"
    "gauge02=Pelk.Ostrel_ADF_Crank,400,10\r\n";

TEST(PanelEditor, EditsLiveAndSavesOnlyWhatChanged) {
  testing_support::ScratchDirectory scratch("panel_editor_");
  Put("panel.cfg", kPanel);
  bench::Bench b(PanelOptions("panel.cfg"));
  // At one pixel a millimetre, the notice naming where the bitmap was looked for.
  EXPECT_EQ(b.width(), 600);
  EXPECT_NE(b.warning().find((fs::current_path() / "absent.bmp").string()), std::string::npos) << b.warning();
  EXPECT_TRUE(HasCheck(b, "order"));
  // A click on the knob's left half: the knob finds no crank and sends nothing.
  auto click_knob = [&] {
    for (const bench::Gauge& g : b.gauges())
      if (g.name == "Pelk.Ostrel_ADF_Knob2") b.Press(g.x + 0.25 * g.module->width() * g.scale, g.y + 10 * g.scale);
    b.Release();
    return b.log_total();
  };
  b.Step();
  EXPECT_EQ(click_knob(), 0u);

  // The airspeed moved by 20 pixels and the crank put before the knob: the
  // order check goes, and the gauges stand in the new order.
  std::vector<formats::PanelGaugeEdit> edits = {
      {0, "Pelk.Ostrel_MPH", 30, 30}, {2, "Pelk.Ostrel_ADF_Crank", 400, 10}, {1, "Pelk.Ostrel_ADF_Knob2", 300, 10}};
  b.EditPanel(edits);
  EXPECT_FALSE(HasCheck(b, "order"));
  EXPECT_EQ(Names(b), (std::vector<std::string>{"Pelk.Ostrel_MPH", "Pelk.Ostrel_ADF_Crank", "Pelk.Ostrel_ADF_Knob2"}));
  EXPECT_EQ(b.gauges()[0].x, 30);
  for (const bench::Gauge& g : b.gauges()) EXPECT_EQ(g.error, "") << g.name;
  // Started again in that order, the knob reads the crank and sends its event.
  b.Step();
  EXPECT_EQ(click_knob(), 1u);

  // A list the file cannot hold is refused, and nothing changes.
  // So is one the file holds but the window cannot draw (a gauge 8192
  // pixels wide is over the pixel cap): the panel goes back as it was.
  for (auto list : {std::vector<formats::PanelGaugeEdit>{{-1, "a,b", 0, 0}},
                    std::vector<formats::PanelGaugeEdit>{{0, "Pelk.Ostrel_MPH", 0, 0, 8192}}}) {
    EXPECT_THROW(b.EditPanel(list), bench::BadRequest);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"Pelk.Ostrel_MPH", "Pelk.Ostrel_ADF_Crank", "Pelk.Ostrel_ADF_Knob2"}));
    EXPECT_EQ(b.gauges()[0].x, 30);
  }

  // Saved: only the moved line and the two renumbered ones differ; the old
  // file is kept beside it.
  const std::string version = b.PanelVersion();
  EXPECT_THROW(b.SavePanel("not the version"), bench::Conflict);
  std::string saved = b.SavePanel(version);
  EXPECT_NE(saved, version);
  EXPECT_EQ(Slurp("panel.cfg"),
            "// test panel\r\n[Window Titles]\r\nWindow00=Test\r\n\r\n[Window00]\r\nfile=absent.bmp\r\nsize_mm=600\r\n"
            "gauge00=Pelk.Ostrel_MPH, 30, 30 // airspeed\r\n"
            "// the knob reads the crank\r\ngauge02=Pelk.Ostrel_ADF_Knob2,300,10\r\n"
            "gauge01=Pelk.Ostrel_ADF_Crank,400,10\r\n");
  EXPECT_EQ(Slurp("panel.cfg.bak"), kPanel);
  // A save with nothing changed writes the same bytes; the backup still
  // holds the file of before the run.
  std::string now = Slurp("panel.cfg");
  b.SavePanel(saved);
  EXPECT_EQ(Slurp("panel.cfg"), now);
  EXPECT_EQ(Slurp("panel.cfg.bak"), kPanel);

  // Changed on disk meanwhile: the save is refused and the file left as the
  // other editor wrote it; reading it again takes its layout.
  std::string other = now;
  other.replace(other.find("300,10"), 6, "310,12");
  Put("panel.cfg", other);
  b.EditPanel({{0, "Pelk.Ostrel_MPH", 50, 50}, {1, "Pelk.Ostrel_ADF_Crank", 400, 10},
               {2, "Pelk.Ostrel_ADF_Knob2", 300, 10}});
  try {
    b.SavePanel(b.PanelVersion());
    ADD_FAILURE() << "saved over a file changed on disk";
  } catch (const bench::Conflict& e) {
    EXPECT_NE(std::string(e.what()).find("changed on disk since the bench read it"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Slurp("panel.cfg"), other);
  b.ReloadPanel();
  EXPECT_EQ(b.gauges()[2].x, 310);
  EXPECT_EQ(b.gauges()[0].x, 30);
}

// The checks and the editor's lines name the lines of the file a save
// writes, not of the file read: a gauge line taken off moves those after it.
TEST(PanelEditor, ChecksNameTheLinesASaveWrites) {
  testing_support::ScratchDirectory scratch("panel_editor_");
  Put("panel.cfg", kPanel);
  bench::Bench b(PanelOptions("panel.cfg"));
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
    return lines;
  };
  // The airspeed off, a new gauge at the end: the knob still before its crank.
  b.EditPanel({{1, "Pelk.Ostrel_ADF_Knob2", 300, 10}, {2, "Pelk.Ostrel_ADF_Crank", 400, 10}, {-1, "Pelk.Ostrel_EGT", 10, 300}});
  // A list refused for a gauge drawn over the pixel cap names its line as a save would write it.
  try {
    b.EditPanel({{1, "Pelk.Ostrel_ADF_Knob2", 300, 10, 8192}, {2, "Pelk.Ostrel_ADF_Crank", 400, 10}});
    ADD_FAILURE() << "a gauge over the cap laid out";
  } catch (const bench::BadRequest& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 38), "panel.cfg:9: gauge00 Pelk.Ostrel_ADF_K") << e.what();
  }
  const std::vector<formats::PanelCheck> checks = b.layout_checks();
  const std::vector<formats::PanelGauge> shown = b.panel_shown().gauges;
  const std::vector<std::string> told = b.panel_written().lines;
  b.SavePanel(b.PanelVersion());
  const std::vector<std::string> saved = lines_of(Slurp("panel.cfg"));
  ASSERT_TRUE(HasCheck(b, "order"));
  for (const formats::PanelCheck& c : checks) {
    ASSERT_GT(c.line, 0);
    ASSERT_LE(size_t(c.line), saved.size());
    EXPECT_NE(saved[c.line - 1].find(shown.at(c.gauges.at(0)).name), std::string::npos) << c.text;
  }
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(told.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_LT(shown[i].line, saved.size());
    EXPECT_EQ(saved[shown[i].line], told[i]);
    EXPECT_NE(told[i].find(shown[i].name), std::string::npos) << told[i];
  }
  EXPECT_EQ(saved[shown[0].line], "gauge00=Pelk.Ostrel_ADF_Knob2,300,10");
}

TEST(PanelEditor, AddsAndRemovesGauges) {
  testing_support::ScratchDirectory scratch("panel_editor_");
  Put("panel.cfg", "[Window00]\nsize_mm=600\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_ADF_Knobb,300,10\n");
  bench::Bench b(PanelOptions("panel.cfg"));
  ASSERT_TRUE(HasCheck(b, "missing"));
  for (const formats::PanelCheck& c : b.layout_checks())
    if (c.kind == "missing") {
      EXPECT_NE(c.text.find("did you mean Pelk.Ostrel_ADF_Knob2?"), std::string::npos) << c.text;
    }
  // The misspelt one taken off, the EGT added at the end.
  b.EditPanel({{0, "Pelk.Ostrel_MPH", 10, 10}, {-1, "Pelk.Ostrel_EGT", 300, 10, 150}});
  EXPECT_FALSE(HasCheck(b, "missing"));
  ASSERT_EQ(b.gauges().size(), 2u);
  EXPECT_EQ(b.gauges()[1].error, "");
  EXPECT_EQ(b.gauges()[1].pw, 150);
  b.SavePanel(b.PanelVersion());
  EXPECT_EQ(Slurp("panel.cfg"), "[Window00]\nsize_mm=600\ngauge00=Pelk.Ostrel_MPH,10,10\ngauge01=Pelk.Ostrel_EGT,300,10,150\n");
}

TEST(PanelEditor, StartsANewFileAndWritesItsWindowWhole) {
  testing_support::ScratchDirectory scratch("panel_editor_");
  bench::Bench b(PanelOptions("new.cfg", 2));
  EXPECT_TRUE(b.gauges().empty());
  EXPECT_EQ(b.width(), int(bench::Bench::kNewWindowMm));
  b.EditPanel({{-1, "Pelk.Ostrel_MPH", 20, 20}});
  uint64_t background = b.background_version();
  EXPECT_THROW(b.SetNewWindow({"Main", "a//b.bmp", 300}), bench::BadRequest);
  EXPECT_THROW(b.SetNewWindow({"Main", "panel.bmp", 0}), bench::BadRequest);
  b.SetNewWindow({"Main panel", "panel.bmp", 300});
  EXPECT_EQ(b.width(), 300);   // panel.bmp is not there (yet): one pixel a millimetre
  EXPECT_NE(b.background_version(), background);
  EXPECT_EQ(b.gauges().at(0).error, "");
  b.SavePanel(b.PanelVersion());
  EXPECT_FALSE(fs::exists("new.cfg.bak"));
  EXPECT_EQ(Slurp("new.cfg"), "[Window Titles]\r\nWindow02=Main panel\r\n\r\n[Window02]\r\nfile=panel.bmp\r\n"
                              "size_mm=300\r\ngauge00=Pelk.Ostrel_MPH,20,20\r\n");
  // Now the file's own window, laid out without its bitmap (not there): only
  // its size is taken, into its size_mm line; its title and file= stay.
  b.SetNewWindow({"Other", "other.bmp", 320, 240});
  EXPECT_EQ(b.width(), 320);
  EXPECT_EQ(b.height(), 240);
  b.SavePanel(b.PanelVersion());
  EXPECT_EQ(Slurp("new.cfg"), "[Window Titles]\r\nWindow02=Main panel\r\n\r\n[Window02]\r\nfile=panel.bmp\r\n"
                              "size_mm=320,240\r\ngauge00=Pelk.Ostrel_MPH,20,20\r\n");
}

}  // namespace panel_editor_test
