// docs/scenes.md against the scene language's own command table: a section for every
// command, in the table's order, with the table's form and summary and an
// example that the interpreter takes; the page's full example runs.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gaugeview/pictures.h"
#include "host/scene.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace scenes_doc_test {

namespace fs = std::filesystem;


struct Section {
  std::string heading;                // the text between the backquotes of "### `...`"
  std::string text;                   // prose, lower case, one space between words
  std::vector<std::string> examples;  // the ```scene blocks
};

// The page's sections; the part before the first "### " is section 0.
std::vector<Section> ReadPage(const fs::path& path) {
  std::ifstream in(path);
  std::vector<Section> sections(1);
  std::string line;
  bool in_example = false;
  while (std::getline(in, line)) {
    if (in_example) {
      if (line.rfind("```", 0) == 0) in_example = false;
      else sections.back().examples.back() += line + "\n";
    } else if (line.rfind("```scene", 0) == 0) {
      in_example = true;
      sections.back().examples.emplace_back();
    } else if (line.rfind("### `", 0) == 0 && line.size() > 6 && line.back() == '`') {
      sections.push_back({line.substr(5, line.size() - 6), "", {}});
    } else {
      std::istringstream words(line);
      for (std::string w; words >> w;) {
        for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
        sections.back().text += " " + w;
      }
    }
  }
  return sections;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(ScenesDoc, DescribesEveryCommandOfTheTableWithAnExampleTheToolTakes) {
  const std::vector<Section> page = ReadPage(testing_support::SourcePath("docs/scenes.md"));
  const std::vector<scene::Command>& commands = scene::Commands();
  ASSERT_EQ(page.size(), commands.size() + 1) << "one section per command";
  for (size_t i = 0; i < commands.size(); ++i) {
    const scene::Command& c = commands[i];
    const Section& s = page[i + 1];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.heading, std::string(c.name) + (*c.arguments ? " " : "") + c.arguments);
    EXPECT_NE(s.text.find(Lower(c.summary)), std::string::npos) << "the summary: " << c.summary;
    ASSERT_FALSE(s.examples.empty());
    bool used = false;
    for (const std::string& example : s.examples) {
      std::istringstream lines(example);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(scene::CheckLine(line), "") << line;
        used |= line.rfind(std::string(c.name) + " ", 0) == 0 || line == c.name;
      }
    }
    EXPECT_TRUE(used) << "no example uses " << c.name;
  }
}

TEST(ScenesDoc, TheFullExampleRuns) {
  const std::vector<Section> page = ReadPage(testing_support::SourcePath("docs/scenes.md"));
  ASSERT_EQ(page[0].examples.size(), 1u);
  testing_support::ScratchDirectory scratch("scenes_doc_");
  std::ofstream(scratch.path() / "example.scene") << page[0].examples[0];
  std::vector<gaugeview::Shot> shots =
      gaugeview::RunScene((scratch.path() / "example.scene").string(), testing_support::ModuleDir());
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].caption, "100 knots: 115 MPH");
  EXPECT_GT(shots[0].image.width, 0);
}

// The checker the first test relies on tells a good line from a bad one.
TEST(ScenesDoc, CheckLineRefusesWhatTheInterpreterRefuses) {
  struct Case { const char* line; const char* error; };
  const Case cases[] = {
    {"frames 10   # a comment", ""},
    {"   ", ""},
    {"frames -5", "from 0 to 100000, not -5"},
    {"set 0x3d", "set takes 2 arguments"},
    {"flap 3", "unknown command flap"},
    {"backdrop grey", "black or panel, not grey"},
    {"module ../Pelk.Ostrel_MPH", "not a path"},
    {"module C:Pelk.Ostrel_MPH", "not a path"},   // drive C's current folder, under Windows
    {"copy a.cfg ../outside.cfg", "only inside the current folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error = scene::CheckLine(c.line);
    if (*c.error == 0) EXPECT_EQ(error, "");
    else EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace scenes_doc_test
