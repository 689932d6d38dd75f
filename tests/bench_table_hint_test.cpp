// The bench's word when the table file shown is not the table loaded: the
// file changed after the gauge last read it (its report is older).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "turvane_check/checker.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace bench_table_hint_test {

namespace fs = std::filesystem;

TEST(BenchTableHint, SaysWhenTheFileChangedAfterTheGaugeReadIt) {
  testing_support::ScratchDirectory scratch("bench_hint_");
  const fs::path table = scratch.path() / "gauges" / "turvane.cfg";
  const fs::path report = scratch.path() / "gauges" / "turvane.dat";
  std::ofstream(table) << "[maptable0]\nalt0=65535,9.0,0.0\n";
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  ASSERT_TRUE(fs::exists(report)) << "the boost gauge reads the table as it starts";
  EXPECT_EQ(b.TableHint(), "");
  EXPECT_EQ(b.TablePath(), cli::NativePath(table)) << "named in full";
  EXPECT_TRUE(b.TableExists());

  // Edited by hand after that: the page says so, naming the file in full.
  std::ofstream(table) << "[maptable0]\nalt0=65535,12.0,0.0\n";
  fs::last_write_time(table, fs::last_write_time(report) + std::chrono::seconds(2));
  const std::string hint = b.TableHint();
  EXPECT_NE(hint.find(cli::NativePath(table) + " changed after the gauge last read it"), std::string::npos) << hint;
  EXPECT_NE(hint.find("when the panel starts and when a table is chosen with the screw"), std::string::npos);

  // Saved and reloaded from the page: the gauge read it last, no hint.
  b.WriteTable("[maptable0]\nalt0=65535,12.5,0.0\n");
  EXPECT_NE(b.TableReport().find("lo = 12.5"), std::string::npos) << b.TableReport();
  EXPECT_EQ(b.TableHint(), "");
}

// A new table file the page saves has CR LF line ends in both builds:
// Notepad of the era shows a file of LF alone as one line.  (A file that is
// there keeps its own: bench_text_test.cpp.)
TEST(BenchTableHint, ANewTableHasWindowsLineEnds) {
  testing_support::ScratchDirectory scratch("bench_hint_");
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  b.WriteTable("[maptable0]\nalt0=2000,9.0,0.0\r\nalt1=65535,0.0,0.0\n");
  std::ifstream in(scratch.path() / "gauges" / "turvane.cfg", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "[maptable0]\r\nalt0=2000,9.0,0.0\r\nalt1=65535,0.0,0.0\r\n");
}

// The page's check of the table as it is typed runs in memory: the bench's
// folder is left as it was (an entry made and removed there would set its
// time), and the warnings are the checker's for a file of those bytes.
TEST(BenchTableHint, TheCheckAsYouTypeWritesNothing) {
  testing_support::ScratchDirectory scratch("bench_hint_");
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  auto listing = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
    return names;
  };
  // The folders' times set back first, where the system lets a folder's
  // time be set (Wine does not): a new entry then shows whatever the clock's
  // tick.
  const fs::path home = fs::current_path();
  for (const fs::path& folder : {home, home / "gauges"}) {
    std::error_code refused;
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1), refused);
  }
  const auto home_time = fs::last_write_time(home), gauges_time = fs::last_write_time(home / "gauges");
  const auto before = listing(home);

  const std::string text = "[MapTable0]\nalt0=65535,9.0,0.0\n";
  const std::vector<bench::TableWarning> warnings = b.CheckTableText(text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].text.find("'[MapTable0]' is not written exactly so"), std::string::npos) << warnings[0].text;
  EXPECT_EQ(warnings[0].line, 1u);

  EXPECT_EQ(listing(home), before);
  EXPECT_EQ(fs::last_write_time(home), home_time);
  EXPECT_EQ(fs::last_write_time(home / "gauges"), gauges_time);
}

}  // namespace bench_table_hint_test
