// The tools' shared command-line pieces: numbers as users write them and
// text files as editors save them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/host.h"
#include "tests/support/scratch_directory.h"

namespace cli_test {

using namespace std::string_literals;

TEST(Cli, IntegersAreWholeAndInRange) {
  struct Case { const char* text; int64_t min, max; bool ok; int64_t value; };
  const Case cases[] = {
    {"0", 0, 10, true, 0},          {"10", 0, 10, true, 10},       {"0x1F", 0, 100, true, 31},
    {"0xffffffff", 0, 0xffffffffLL, true, 0xffffffffLL},          {"-5", -10, 10, true, -5},
    {"+7", 0, 10, true, 7},         {"11", 0, 10, false, 0},       {"-5", 0, 10, false, 0},
    {"99999999999999999999999", 0, 10, false, 0},                 {"0x100000000", 0, 0xffffffffLL, false, 0},
    {"", 0, 10, false, 0},          {"0x", 0, 10, false, 0},       {"-", 0, 10, false, 0},
    {"1.5", 0, 10, false, 0},       {"12abc", 0, 100, false, 0},   {" 1", 0, 10, false, 0},
    // Digits past 64 bits, which would wrap around to 5.
    {"0x40000000000000005", 0, 10, false, 0},                     {"18446744073709551621", 0, 10, false, 0},
    {"0x4000000000000000", 0, int64_t(1) << 62, true, int64_t(1) << 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(cli::Integer(c.text, c.min, c.max, "n"), c.value);
    } else {
      try {
        cli::Integer(c.text, c.min, c.max, "the count");
        ADD_FAILURE() << "taken";
      } catch (const cli::Error& e) {
        EXPECT_NE(std::string(e.what()).find("the count must be a whole number from"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(Cli, RealsTakeNanAndInfButNotOverflowOrJunk) {
  EXPECT_EQ(cli::Real("52.5", "v"), 52.5);
  EXPECT_EQ(cli::Real("-1e3", "v"), -1000.0);
  EXPECT_TRUE(std::isnan(cli::Real("nan", "v")));
  EXPECT_TRUE(std::isinf(cli::Real("-inf", "v")));
  for (const char* bad : {"1e999", "", "abc", "1.5x", "infinity"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(cli::Real(bad, "v"), cli::Error);
  }
}

TEST(Cli, TextFilesAreReadAsEditorsWriteThemAndBinaryIsRefused) {
  testing_support::ScratchDirectory scratch("cli_");
  struct Case { std::string bytes; std::vector<std::string> lines; const char* error; };
  const Case cases[] = {
    {"a\nb\n", {"a", "b"}, nullptr},
    {"\xEF\xBB\xBF" "a\r\nb", {"a", "b"}, nullptr},            // Notepad: BOM, CR LF, no final line end
    {"\n\nx\n", {"", "", "x"}, nullptr},                          // line numbers stay right
    {"caf\xC3\xA9\ttab\n", {"caf\xC3\xA9\ttab"}, nullptr},        // UTF-8 and tabs are text
    {"", {}, nullptr},
    {"ok\nbad\0line\n"s, {}, "t.txt:2: not a text file"},
    {"ok\n\xC0\xAF\n", {}, "t.txt:2: not a text file"},          // an overlong form is not UTF-8
    {"\xFF\xFE" "a\0b\0"s, {}, "t.txt:1: not a text file"},      // UTF-16
    {"\x1b[2J\n", {}, "t.txt:1: not a text file"},               // a terminal escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error ? c.error : c.bytes);
    std::ofstream("t.txt", std::ios::binary) << c.bytes;
    if (!c.error) {
      EXPECT_EQ(cli::ReadTextLines("t.txt"), c.lines);
      continue;
    }
    try {
      cli::ReadTextLines("t.txt");
      ADD_FAILURE() << "taken";
    } catch (const cli::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(cli::ReadTextLines("missing.txt"), cli::Error);
}

// Paths are UTF-8 strings: a name beyond ASCII and beyond the ANSI code page
// is the same file by every way in and out.
TEST(Cli, PathsAreUtf8AllTheWay) {
  testing_support::ScratchDirectory scratch("cli_paths_");
  const std::string name = "Flight Sim \xC3\x9C \xD0\x96\xD1\x83\xD0\xBA.txt";   // "Flight Sim Ü Жук.txt"
  std::ofstream(cli::Path(name)) << "one line\n";
  EXPECT_EQ(cli::ReadTextLines(name), std::vector<std::string>{"one line"});
  EXPECT_EQ(cli::NativePath(cli::Path(name)), name);
  std::FILE* f = cli::OpenFile(name, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// One rule for the simulator's folder: the current folder when its gauges/
// holds a module of the pack.
TEST(Cli, TheSimulatorFolderIsTheCurrentOneWhenItsGaugesHoldThePack) {
  testing_support::ScratchDirectory scratch("cli_simulator_");
  // gauges/ is there but empty: not a simulator's folder (and the test
  // program's own folders hold no gauges/ either).
  EXPECT_FALSE(cli::HoldsPackModules("gauges"));
  std::ofstream(std::string("gauges/boostgauge") + host::kModuleSuffix) << "";
  EXPECT_TRUE(cli::HoldsPackModules("gauges"));
  const std::optional<std::filesystem::path> found = cli::SimulatorFolder();
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*found, scratch.path()));
}

// A path with spaces given unquoted: the pieces that make an existing path
// are found and shown quoted.
TEST(Cli, ASplitPathGetsAHintToQuoteIt) {
  testing_support::ScratchDirectory scratch("cli_quote_");
  std::filesystem::create_directories("My Plane/panel");
  std::ofstream("My Plane/panel/panel.cfg") << "[Window00]\n";
  EXPECT_EQ(cli::QuoteHint({"--panel", "My", "Plane/panel/panel.cfg"}),
            " (a path with spaces goes in double quotes: \"My Plane/panel/panel.cfg\")");
  EXPECT_EQ(cli::QuoteHint({"one.cfg", "two.cfg"}), "");
}

TEST(Cli, TextForUsersHasTheSystemsLineEnds) {
#if defined(_WIN32)
  EXPECT_EQ(cli::PlatformLineEnds("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
#else
  EXPECT_EQ(cli::PlatformLineEnds("a\nb\r\nc\n"), "a\nb\r\nc\n");
#endif
}

}  // namespace cli_test
