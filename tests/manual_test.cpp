// The end user's manual (docs/manual.md) against the modules: its table of
// gauges (module file, gauge name, width) must say what each module's gauge
// header says, as gaugeview --info shows it.  (The manual's variables and
// key events are docs/variables.md, which tests/variables_doc_test.cpp
// checks.)  The sample panel window must place all eight modules, each
// inside its background bitmap and clear of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "ostrel/modules.h"
#include "tests/support/boost_lamps.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace manual_test {

constexpr const auto& kModules = ostrel::kPackModules;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(testing_support::SourcePath(relative), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string text) {
  const auto keep = [](char c) { return c != ' ' && c != '`' && c != '"' && c != '\t' && c != '\r'; };
  while (!text.empty() && !keep(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && !keep(text[start])) ++start;
  return text.substr(start);
}

// The rows of the Markdown table whose header row starts with `first`, as
// trimmed cells.
std::vector<std::vector<std::string>> Table(const std::string& markdown, const std::string& first) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(markdown);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '|') {
      if (inside) break;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    if (!inside) {
      inside = !cells.empty() && cells[0] == first;
      continue;
    }
    if (!cells.empty() && cells[0].find("---") == 0) continue;
    rows.push_back(cells);
  }
  return rows;
}

TEST(ManualTest, GaugeTableMatchesTheModules) {
  const auto rows = Table(ReadSource("docs/manual.md"), "Module file");
  ASSERT_EQ(rows.size(), std::size(kModules)) << "the manual's table of gauges";
  host::Host host;
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 3u);
    SCOPED_TRACE(row[0]);
    host::Module& m = host.Load(testing_support::ModulePath(row[0]));
    EXPECT_EQ(row[1], m.gauge_name());
    EXPECT_EQ(row[2], std::to_string(m.width_mm()));
  }
}

// The sample panel window: every gauge line names a module of the pack, all
// eight are there, the crank before the knob, and each gauge, at its given width or the default one
// (its millimetres against size_mm across the background), lies inside the
// background and overlaps no other.
TEST(ManualTest, SamplePanelPlacesEveryGaugeClearOfTheOthers) {
  const std::string sample = ReadSource("panel.cfg.sample");
  testing_support::ScratchDirectory scratch{"ostrel_panel_"};  // the boost gauge writes its report
  std::smatch match;
  ASSERT_TRUE(std::regex_search(sample, match, std::regex(R"(is (\d+) x (\d+) pixels)")))
      << "the sample says how large its background is";
  const int panel_width = std::stoi(match[1]), panel_height = std::stoi(match[2]);
  ASSERT_TRUE(std::regex_search(sample, std::regex(R"(\nfile=panel\.bmp\n)")));
  {
    // The background the archive ships beside the sample is that size.
    const std::string bmp = ReadSource("resources/panel/panel.bmp");
    ASSERT_GE(bmp.size(), 26u);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    const auto word = [&](size_t at) {
      return int32_t(uint8_t(bmp[at]) | uint8_t(bmp[at + 1]) << 8 | uint8_t(bmp[at + 2]) << 16 |
                     uint32_t(uint8_t(bmp[at + 3])) << 24);
    };
    EXPECT_EQ(word(18), panel_width);
    EXPECT_EQ(std::abs(word(22)), panel_height);
  }
  ASSERT_TRUE(std::regex_search(sample, match, std::regex(R"(\nsize_mm=(\d+))")));
  const int size_mm = std::stoi(match[1]);

  struct Box {
    std::string name;
    int x, y, width, height;
  };
  std::vector<Box> boxes;
  host::Host host;
  const std::regex line(R"(\ngauge(\d\d)=([^,\r\n]+),(\d+),(\d+)(?:,(\d+))?)");
  for (auto it = std::sregex_iterator(sample.begin(), sample.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& g = *it;
    host::Module& m = host.Load(testing_support::ModulePath(g[2]));
    m.Start();
    const int width = g[5].matched ? std::stoi(g[5]) : int(m.width_mm()) * panel_width / size_mm;
    const double scale = double(width) / m.width();
    const host::Module::Bounds drawn = m.DrawingBounds();
    boxes.push_back({g[2], std::stoi(g[3]) + int(drawn.x * scale), std::stoi(g[4]) + int(drawn.y * scale),
                     int(drawn.width * scale + 0.5), int(drawn.height * scale + 0.5)});
  }
  std::set<std::string> names;
  for (const Box& b : boxes) names.insert(b.name);
  // The crank registers the position the knob binds when it starts.
  const auto line_of = [&](const std::string& name) {
    return std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.name == name; }) - boxes.begin();
  };
  EXPECT_LT(line_of("Pelk.Ostrel_ADF_Crank"), line_of("Pelk.Ostrel_ADF_Knob2")) << "the crank comes before the knob";
  EXPECT_EQ(names, std::set<std::string>(std::begin(kModules), std::end(kModules)));
  EXPECT_EQ(boxes.size(), std::size(kModules));
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= panel_width && a.y + a.height <= panel_height)
        << a.name << " at " << a.x << "," << a.y << " size " << a.width << " x " << a.height;
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& b = boxes[j];
      EXPECT_FALSE(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
          << a.name << " overlaps " << b.name;
    }
  }
}

}  // namespace manual_test

namespace manual_test {

// The manual with every run of white space as one space, so that a
// sentence matches however its lines are wrapped.
std::string FlatManual() {
  const std::string text = ReadSource("docs/manual.md") + "\n" + ReadSource("docs/boost.md");
  std::string flat;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!space) flat += c;
    else if (!flat.empty() && flat.back() != ' ') flat += ' ';
  }
  return flat;
}

int Number(const std::smatch& match, int group) { return std::stoi(match[group]); }

// What the manual says of the gauges' shapes and of the boost gauge's
// files, against the modules and the sample file themselves.
TEST(ManualTest, FactsTheModulesShow) {
  const std::string manual = FlatManual();
  std::smatch said;
  testing_support::ScratchDirectory scratch{"ostrel_manual_"};
  host::Host host;

  // Only the left part of the crank answers the mouse.
  ASSERT_TRUE(std::regex_search(manual, said, std::regex(R"(the left (\d+) of its (\d+) pixels)")));
  {
    host::Module& crank = host.Load(testing_support::ModulePath("Pelk.Ostrel_ADF_Crank"));
    crank.Start();
    int right = 0;
    for (const host::Area& a : crank.areas())
      if (a.record->handler) right = std::max(right, a.x + a.width);
    EXPECT_EQ(right, Number(said, 1));
    EXPECT_EQ(crank.width(), Number(said, 2));
  }

  // The knob's readout, as the knob draws it once turned.
  ASSERT_TRUE(std::regex_search(
      manual, said,
      std::regex(R"(readout, (\d+) x (\d+) of the knob's own pixels, hangs (\d+) pixels below the knob \((\d+) x (\d+)\) and reaches (\d+) pixels past each of its sides)")));
  {
    host::Module& knob = host.Load(testing_support::ModulePath("Pelk.Ostrel_ADF_Knob2"));
    knob.Start();
    knob.Click(knob.width() - 2, knob.height() / 2);
    knob.Frames(2);
    const host::Module::Bounds drawn = knob.DrawingBounds();
    EXPECT_EQ(knob.width(), Number(said, 4));
    EXPECT_EQ(knob.height(), Number(said, 5));
    EXPECT_EQ(drawn.width, Number(said, 1));
    EXPECT_EQ(drawn.x, -Number(said, 6));
    EXPECT_EQ(drawn.x + drawn.width, knob.width() + Number(said, 6));
    EXPECT_EQ(drawn.height, knob.height() + Number(said, 3) + Number(said, 2));
  }

  // The built-in table's report, with no table file: seven rows, the last
  // one as the manual gives it.
  ASSERT_TRUE(std::regex_search(manual, said, std::regex(R"(Its report lists seven rows all the same, the seventh `([^`]+)`)")));
  {
    host::Module& boost = host.Load(testing_support::ModulePath("boostgauge"));
    boost.Start();
    std::ifstream in(scratch.path() / "gauges" / "turvane.dat");
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("alt", 0) == 0) rows.push_back(line);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.back(), said[1].str());

    // Without a table file the lamp is amber, for as many updates as the
    // manual says.
    ASSERT_TRUE(std::regex_search(manual, said, std::regex(R"(the status lamp lights for a moment \((\d+) panel updates)")));
    int lit = 0;
    while (lit < 1000 && testing_support::LitLamps(boost) == "amber") boost.Frames(1), ++lit;
    EXPECT_EQ(testing_support::LitLamps(boost), "dark");
    EXPECT_EQ(lit, Number(said, 1));
  }

  // The autopilot's centre and right buttons flip on every click; only the
  // events wait for the master switch.
  ASSERT_NE(manual.find("every click flips the button, whether the autopilot is on or off. Only the events "
                        "depend on it"),
            std::string::npos);
  {
    host::Module& autopilot = host.Load(testing_support::ModulePath("Pelk.Ostrel_Autopilot"));
    host.SetNumber(0x67, 0.0);  // the autopilot off
    autopilot.Start();
    for (int x : {160 + 22, 226 + 22}) {
      SCOPED_TRACE(x);
      const host::Area* area = nullptr;
      for (const host::Area& a : autopilot.areas())
        if (a.record->handler && a.contains(x, 70)) area = &a;
      ASSERT_NE(area, nullptr);
      const host::Element* button = nullptr;
      for (const host::Element* e : autopilot.elements())
        if (e->kind() == frame::kIcon && e->record->x == area->x) button = e;
      ASSERT_NE(button, nullptr);
      const uint32_t before = button->icon_index;
      host.ClearKeyEvents();
      autopilot.Click(x, 70);
      autopilot.Frames(1);
      EXPECT_NE(button->icon_index, before) << "the button flips with the autopilot off";
      EXPECT_TRUE(host.key_events().empty()) << "and sends nothing";
    }
  }

  // The sample table file's size, in the characters the gauge reads (a
  // CR LF is one).
  ASSERT_TRUE(std::regex_search(manual, said, std::regex(R"(the sample file is (\d+) \(its line ends count as one character each\))")));
  const std::string sample = ReadSource("gauges/boost/turvane.cfg");
  EXPECT_EQ(int(sample.size() - std::count(sample.begin(), sample.end(), '\r')), Number(said, 1));
}

}  // namespace manual_test
