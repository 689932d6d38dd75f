// The bench's word when the table file shown is not the table loaded: the
// file changed after the gauge last read it (its report is older).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace {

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

// The table the page saves has the system's line ends: Notepad of the era
// shows a file of LF alone as one line.
TEST(BenchTableHint, TheSavedTableHasTheSystemsLineEnds) {
  testing_support::ScratchDirectory scratch("bench_hint_");
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  b.WriteTable("[maptable0]\nalt0=2000,9.0,0.0\r\nalt1=65535,0.0,0.0\n");
  std::ifstream in(scratch.path() / "gauges" / "turvane.cfg", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#if defined(_WIN32)
  EXPECT_EQ(saved, "[maptable0]\r\nalt0=2000,9.0,0.0\r\nalt1=65535,0.0,0.0\r\n");
#else
  EXPECT_EQ(saved, "[maptable0]\nalt0=2000,9.0,0.0\r\nalt1=65535,0.0,0.0\n");
#endif
}

}  // namespace
