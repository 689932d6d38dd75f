// The tools' shared command-line pieces: numbers as users write them and
// text files as editors save them.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "host/host.h"
#include "tests/support/module_path.h"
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
    {"ok\n\xC0\xAF\n", {}, "t.txt:2: not UTF-8"},                // an overlong form is not UTF-8
    {"# Temp\xE9rature\r\n", {}, "t.txt:1: not UTF-8 (a byte 0xe9"},  // Notepad's ANSI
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
// holds a module of the pack, else the nearest of the program's folder and
// those above it; a pack unpacked one level too deep is told.
TEST(Cli, TheSimulatorFolderIsFoundByOneRule) {
  namespace fs = std::filesystem;
  testing_support::ScratchDirectory scratch("cli_simulator_");
  // Away from the scratch folder's own gauges/.
  fs::create_directory("t");
  fs::current_path("t");
  // gauges/ is there but empty: not a simulator's folder (and the test
  // program's own folders hold no gauges/ either).
  fs::create_directories("sim/gauges");
  EXPECT_FALSE(cli::HoldsPackModules("sim/gauges"));
  std::ofstream(std::string("sim/gauges/boostgauge") + host::kModuleSuffix) << "";
  EXPECT_TRUE(cli::HoldsPackModules("sim/gauges"));
  // Unpacked into a folder named like the archive, inside the simulator's
  // folder, whose gauges/ holds only the user's table.
  fs::create_directories("real/gauges");
  std::ofstream("real/gauges/turvane.cfg") << "[maptable0]\n";
  fs::create_directories("real/ostrel-gauges-1.2.0/gauges");
  std::ofstream(std::string("real/ostrel-gauges-1.2.0/gauges/boostgauge") + host::kModuleSuffix) << "";
  // Unpacked into a folder of another name, beside the simulator's gauges/.
  fs::create_directories("real/Downloads/gauges");
  std::ofstream(std::string("real/Downloads/gauges/boostgauge") + host::kModuleSuffix) << "";
  fs::create_directories("real/Downloads/Ostrel gauge pack/tools");
  // A simulator of its own (its aircraft beside its gauges) inside a folder
  // that has a gauges/ too: nothing amiss.
  fs::create_directories("real/Simulator/aircraft");
  fs::create_directories("real/Simulator/gauges");
  std::ofstream(std::string("real/Simulator/gauges/boostgauge") + host::kModuleSuffix) << "";
  const fs::path here = fs::current_path();
  const struct {
    const char* name;
    fs::path current, program;
    const char* found;    // nullptr: none
    const char* nested;   // a word of the note, or "" for none
  } cases[] = {
      {"the current folder", here / "sim", here / "elsewhere", "sim", ""},
      {"the pack's tools folder", here, here / "sim/Ostrel gauge pack/tools", "sim", ""},
      {"a tools folder in the simulator's", here, here / "sim/tools", "sim", ""},
      {"the simulator's folder itself", here, here / "sim", "sim", ""},
      {"nowhere", here, here / "none/tools", nullptr, ""},
      {"inside a folder named like the archive", here, here / "real/ostrel-gauges-1.2.0/Ostrel gauge pack/tools",
       "real/ostrel-gauges-1.2.0", "named like the pack's archive"},
      {"beside the simulator's gauges", here, here / "real/Downloads/Ostrel gauge pack/tools", "real/Downloads",
       "has a gauges"},
      {"a simulator inside a folder with gauges", here / "real/Simulator", here, "real/Simulator", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<cli::SimulatorPlace> place = cli::FindSimulatorFolder(c.current, c.program);
    ASSERT_EQ(place.has_value(), c.found != nullptr);
    if (!place) continue;
    EXPECT_TRUE(fs::equivalent(place->folder, here / c.found)) << place->folder;
    if (!*c.nested) {
      EXPECT_EQ(place->nested, "");
      continue;
    }
    // It names the folder taken and the one the pack belongs in, in full.
    EXPECT_NE(place->nested.find(c.nested), std::string::npos) << place->nested;
    EXPECT_NE(place->nested.find("took " + cli::NativePath(here / c.found) + " as the simulator's folder"),
              std::string::npos) << place->nested;
    EXPECT_NE(place->nested.find("unpack the archive into " + cli::NativePath(here / "real") + " itself"),
              std::string::npos) << place->nested;
  }
  // This process's own: the current folder.
  fs::current_path("sim");
  const std::optional<fs::path> found = cli::SimulatorFolder();
  fs::current_path(scratch.path());
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(fs::equivalent(*found, here / "sim"));
}

// What goes to a file or pipe is UTF-8 throughout: UTF-8 as it is, and
// under Windows a message of Windows' own, in its ANSI code page, turned
// into UTF-8 too.
TEST(Cli, RedirectedOutputIsUtf8) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string utf8 = "Simulateur de vol 98 \xE2\x80\x93 \xC3\x89" "dition \xCE\xA9";
  cli::Write(file, utf8 + "\n");
#if defined(_WIN32)
  // "Acc\xE8s refus\xE9" as the ANSI code page holds it (É and é are in
  // every Western one; elsewhere whatever that code page makes of them).
  const std::string ansi = "Acc\xE8s refus\xE9";
  wchar_t wide[32];
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide, 32);
  char expected[96];
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, expected, sizeof expected, nullptr, nullptr);
  cli::Write(file, ansi);
  const std::string want = utf8 + "\n" + std::string(expected, size_t(m));
#else
  const std::string want = utf8 + "\n";
#endif
  std::rewind(file);
  std::string got(256, '\0');
  got.resize(std::fread(got.data(), 1, got.size(), file));
  std::fclose(file);
  EXPECT_EQ(got, want);
}

// A report that did not reach its file (a full disk under "> report.txt")
// never ends in success: the tool says so and fails.
TEST(Cli, AReportThatCannotBeWrittenFails) {
  testing_support::ScratchDirectory scratch("cli_output_");
  std::ofstream("read-only.txt") << "";
  for (const auto& [status, failed, cut_short] : {std::tuple{0, 1, 1}, {2, 1, 2}, {1, 2, 2}}) {
    std::FILE* out = std::fopen("read-only.txt", "rb");   // every write to it fails
    ASSERT_NE(out, nullptr);
    std::fputs("table 0: found\n", out);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(cli::OutputWritten("tool", out, err, status, failed), cut_short);
    EXPECT_GT(std::ftell(err), 0) << "nothing said";
    std::fclose(err);
    std::fclose(out);
    std::FILE* good = std::tmpfile();
    std::fputs("table 0: found\n", good);
    EXPECT_EQ(cli::OutputWritten("tool", good, stderr, status, failed), status);
    std::fclose(good);
  }
#if !defined(_WIN32)
  // Through cli::Run, as every tool but the checker ends (the checker's own
  // run: turvane_check_test).
  const std::string help = std::string("'") + testing_support::kGaugeviewProgram + "' --help";
  EXPECT_EQ(std::system((help + " >/dev/null").c_str()), 0);
  const int full = std::system((help + " >/dev/full 2>errors.txt").c_str());
  EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 1) << full;
  std::ifstream errors("errors.txt");
  std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "gaugeview: its output could not be written: the disk is full\n");
#endif
}

// One option table reads the command line and writes the usage: every
// option once, its help wrapped within the window's 79 columns without a
// word lost, and the arguments that are no option kept in order.
TEST(Cli, TheOptionTableParsesAndDescribes) {
  std::string size, seen;
  bool quiet = false;
  cli::CommandLine line("mytool", {"[options] FILE..."}, "Does what it does to each FILE.");
  line.Option({"--size"}, "N",
              "how large each of the many things it makes is, in pixels of the background bitmap, whatever the "
              "zoom, which may take a long text to say",
              [&](const std::string& v) { size = v, seen += "s"; })
      .Switch({"--quiet", "-q"}, "say nothing", [&] { quiet = true, seen += "q"; });
  const std::string usage = line.Usage();
  std::istringstream lines(usage);
  std::string words;
  for (std::string l; std::getline(lines, l);) {
    EXPECT_LE(l.size(), 79u) << l;
    words += " " + l;
  }
  for (const char* word : {"usage: mytool [options] FILE...", "--size N", "--quiet, -q", "--version", "Exit status"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  std::istringstream flat(words);
  std::string joined;
  for (std::string w; flat >> w;) joined += w + " ";
  EXPECT_NE(joined.find("in pixels of the background bitmap, whatever the zoom, which may take a long text to say"),
            std::string::npos) << usage;

  std::vector<std::string> given = {"mytool", "a.cfg", "-q", "--size", "12", "b.cfg"};
  std::vector<char*> argv;
  for (std::string& a : given) argv.push_back(a.data());
  EXPECT_EQ(line.Parse(int(argv.size()), argv.data()), std::nullopt);
  EXPECT_EQ(line.operands(), (std::vector<std::string>{"a.cfg", "b.cfg"}));
  EXPECT_EQ(size, "12");
  EXPECT_TRUE(quiet);
  EXPECT_EQ(seen, "qs");
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"mytool", "--sise", "3"},
                                                std::vector<std::string>{"mytool", "a.cfg", "--size"}}) {
    std::vector<std::string> copy = wrong;
    std::vector<char*> bad;
    for (std::string& a : copy) bad.push_back(a.data());
    EXPECT_THROW(line.Parse(int(bad.size()), bad.data()), cli::UsageError) << wrong[1];
  }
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
