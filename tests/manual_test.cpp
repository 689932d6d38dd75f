// The end user's manual (docs/manual.md) against the modules: its table of
// gauges (module file, gauge name, width) must say what each module's gauge
// header says, as gaugeview --info shows it.  (The manual's variables and
// key events are docs/variables.md, which tests/variables_doc_test.cpp
// checks.)  The sample panel window must place all eight modules, each
// inside the background and clear of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "ostrel/modules.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr const auto& kModules = ostrel::kPackModules;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(testing_support::SourcePath(relative));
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

}  // namespace
