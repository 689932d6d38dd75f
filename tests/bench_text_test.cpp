// The bench's editors keep the user's files byte for byte: a table file
// saved by Notepad in ANSI, with CR LF, comes back with only the edited
// line written anew, its accents and line ends as they were; the first save
// of the run keeps the file of before in turvane.cfg.bak; an edit the
// file's encoding cannot hold is refused with its place and writes nothing;
// a panel window's title in ANSI is shown right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gaugebench/bench.h"
#include "host/host.h"
#include "tests/support/bench_files.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace bench_text_test {

namespace fs = std::filesystem;
using testing_support::PanelOptions;
using testing_support::Put;
using testing_support::Slurp;

// "réglées à la main" as Notepad saves it in ANSI: é E9, à E0.
const std::string kAnsiTable =
    "// Tables r\xE9gl\xE9" "es \xE0 la main\r\n"
    "[maptable0]\r\n"
    "alt0=2000,9.0,0.0\r\n"
    "alt1=65535,12.2,0.0\r\n";

TEST(BenchText, AnAnsiTableKeepsItsBytesButTheLineEdited) {
  testing_support::ScratchDirectory scratch("bench_text_");
  const fs::path table = scratch.path() / "gauges" / "turvane.cfg";
  std::ofstream(table, std::ios::binary) << kAnsiTable;
  bench::Bench::Options options;
  options.module_dir = testing_support::ModuleDir();
  bench::Bench b(options);
  EXPECT_EQ(b.TableText(), kAnsiTable) << "the bytes as they are, for the version";

  // The page's text, as its text area sends it: LF, UTF-8.
  const std::string shown =
      "// Tables r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n[maptable0]\nalt0=2000,4.5,0.0\nalt1=65535,12.2,0.0\n";
  b.WriteTable(shown);
  EXPECT_EQ(Slurp(table),
            "// Tables r\xE9gl\xE9" "es \xE0 la main\r\n[maptable0]\r\nalt0=2000,4.5,0.0\r\nalt1=65535,12.2,0.0\r\n");
  EXPECT_NE(b.TableReport().find("lo = 4.5"), std::string::npos) << b.TableReport();
  EXPECT_EQ(Slurp(fs::path(table) += ".bak"), kAnsiTable);

  // A second save: the backup still holds the file of before the run.
  b.WriteTable("// \xE2\x82\xAC\n[maptable0]\nalt0=2000,5.0,0.0\nalt1=65535,12.2,0.0\n");
  EXPECT_EQ(Slurp(table), "// \x80\r\n[maptable0]\r\nalt0=2000,5.0,0.0\r\nalt1=65535,12.2,0.0\r\n");
  EXPECT_EQ(Slurp(fs::path(table) += ".bak"), kAnsiTable);

  // A letter ANSI cannot hold: refused with its place, nothing written; the
  // check as it is typed says the same at that place.
  const std::string before = Slurp(table);
  const std::string omega = "// \xE2\x82\xAC\n[maptable0]\nalt0=2000,5.0,0.0 \xCE\xA9\nalt1=65535,12.2,0.0\n";
  try {
    b.WriteTable(omega);
    ADD_FAILURE() << "saved";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 3, column 19: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(Slurp(table), before);
  const std::vector<bench::TableWarning> warnings = b.CheckTableText(omega);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(std::make_pair(warnings[0].line, warnings[0].column), std::make_pair(size_t(3), size_t(19)));
}

TEST(BenchText, AnAnsiWindowTitleIsShownAsItReads) {
  testing_support::ScratchDirectory scratch("bench_text_");
  std::ofstream("panel.cfg", std::ios::binary) << "[Window Titles]\r\nWindow00=Tableau r\xE9gl\xE9\r\n\r\n"
                                                  "[Window00]\r\nsize_mm=640\r\n";
  bench::Bench b(PanelOptions("panel.cfg"));
  EXPECT_EQ(b.panel_title(), "Tableau r\xC3\xA9gl\xC3\xA9");
}

// The names in an ANSI panel file are the files the simulator opens by those
// bytes: a module and a bitmap named with accents are found by their names in
// UTF-8, and shown so.
TEST(BenchText, AnAnsiPanelsNamesAreTheFilesTheyName) {
  testing_support::ScratchDirectory scratch("bench_text_");
  const fs::path modules = scratch.path() / "modules";
  fs::create_directory(modules);
  const std::string suffix = host::kModuleSuffix;
  fs::copy_file(fs::path(testing_support::ModuleDir()) / ("Pelk.Ostrel_MPH" + suffix),
                modules / fs::u8path("An\xC3\xA9mom\xC3\xA8tre" + suffix));
  // A grey 24-bit bitmap of 320 x 200: its rows are 960 bytes, a multiple of four.
  std::string bmp = "BM";
  auto word = [&bmp](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp += char((v >> (8 * i)) & 0xff);
  };
  word(54 + 960 * 200, 4), word(0, 4), word(54, 4);
  word(40, 4), word(320, 4), word(200, 4), word(1, 2), word(24, 2), word(0, 4), word(960 * 200, 4);
  word(2835, 4), word(2835, 4), word(0, 4), word(0, 4);
  bmp.append(size_t(960) * 200, '\x40');
  std::ofstream(fs::u8path("fond r\xC3\xA9gl\xC3\xA9.bmp"), std::ios::binary) << bmp;
  std::ofstream("panel.cfg", std::ios::binary) << "[Window00]\r\nfile=fond r\xE9gl\xE9.bmp\r\nsize_mm=640\r\n"
                                                  "gauge00=An\xE9mom\xE8tre,0,0,100\r\n";
  bench::Bench::Options options;
  options.module_dir = modules.string();
  options.panel_file = "panel.cfg";
  options.window = 0;
  bench::Bench b(options);
  EXPECT_EQ(b.width(), 320) << b.warning();   // the bitmap's pixels, not one a millimetre
  ASSERT_EQ(b.gauges().size(), 1u);
  EXPECT_EQ(b.gauges()[0].error, "");
  EXPECT_FALSE(b.gauges()[0].missing);
  EXPECT_EQ(b.ShownText(b.gauges()[0].name), "An\xC3\xA9mom\xC3\xA8tre");
}

}  // namespace bench_text_test
