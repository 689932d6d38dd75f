// The boost gauge's table file and report, through the real module: each
// case writes gauges/turvane.cfg into a fresh directory, starts the gauge
// there (every initialization loads table 0) and reads back the table it
// left from gauges/turvane.dat and from the boost it computes.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/boost_lamps.h"
#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"

namespace boost_table_test {

namespace fs = std::filesystem;

constexpr uint32_t kAltitude = 0x4a, kAmbient = 0x156, kBaseInput = 0x80, kScale = 0x88;

// Works in a fresh directory holding a gauges/ folder, the host's layout.
class BoostTable : public ::testing::Test {
 protected:
  // Bytes as given: CR LF stays CR LF.
  void WriteConfig(const std::string& text) {
    std::ofstream(scratch_.path() / "gauges" / "turvane.cfg", std::ios::binary) << text;
  }
  void RemoveConfig() { fs::remove(scratch_.path() / "gauges" / "turvane.cfg"); }

  // A fresh host with the module loaded (its state as at load) and started.
  host::Module& Start() {
    host_ = std::make_unique<host::Host>();
    gauge_ = &host_->Load(testing_support::ModulePath("boostgauge"));
    gauge_->Start();
    return *gauge_;
  }

  std::string Report() {
    std::ifstream in(scratch_.path() / "gauges" / "turvane.dat");  // text mode, as written
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Lamp() { return testing_support::LitLamps(*gauge_); }

  // Confirms a choice of table n: the screw, the digit stepped on from where
  // it stands to n, the screw again.
  void LoadTable(int n) {
    gauge_->Click(8, 88);
    gauge_->Update();
    for (int i = int(gauge_->element(5).icon_index); i != n; i = (i + 1) % 10) gauge_->Click(66, 84);
    gauge_->Click(8, 88);
  }

  // The boost value of the band holding `altitude` in one stage, as the
  // computation sees it: with P = 30 (o = 30 / 29.92), t = 1 and the base at
  // its 30 % floor (9216) the result is S o + 9216, one to one in S.
  // 0 when nothing is written (a zero boost).
  int Boost(double altitude, int stage) {
    host_->SetNumber(kAltitude, altitude);
    host_->SetNumber(kAmbient, 16525.5);
    host_->SetNumber(kBaseInput, 0);
    host_->SetNumber(kScale, 10000);
    host_->SetEngineWord(12, 1);
    host_->SetEngineWord(52, 0);
    if (int(gauge_->element(6).icon_index) != stage) gauge_->Click(30, 40);
    gauge_->Update();
    int u = host_->EngineWord(52);
    if (u == 0) return 0;
    for (int s = std::max(1, u - 9216 - 200); s <= u - 9216; ++s)
      if (int(s * 1.0 * (30 / 29.92) + 9216) == u) return s;
    ADD_FAILURE() << "no boost value gives " << u;
    return -1;
  }

  // Declared first: entered before the host exists, left after it is gone.
  testing_support::ScratchDirectory scratch_{"ostrel_boost_"};
  std::unique_ptr<host::Host> host_;
  host::Module* gauge_ = nullptr;
};

const std::string kReportTitle = "Altitude and MAP values loaded:\n\n";

const std::string kBuiltInReport = kReportTitle +
    "alt0 = 2000, lo = 9.0, hi = 0.0\n"
    "alt1 = 5000, lo = 12.2, hi = 0.0\n"
    "alt2 = 10000, lo = 17.5, hi = 0.0\n"
    "alt3 = 15000, lo = 22.3, hi = 28.3\n"
    "alt4 = 17000, lo = 23.9, hi = 30.1\n"
    "alt5 = 20000, lo = 0.0, hi = 33.5\n";

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// n lines of filler text, none holding a section header, `length` characters
// in all (line feeds counted once, however the line ends are written).
std::string Filler(size_t length, bool crlf = false) {
  std::string out;
  while (length > 0) {
    size_t line = std::min<size_t>(length, 60);
    out += std::string(line - 1, '#') + (crlf ? "\r\n" : "\n");
    length -= line;
  }
  return out;
}

std::string Rows(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "alt" + std::to_string(i) + "=" + std::to_string(1000 * (i + 1)) + "," +
           std::to_string(i + 1) + ".5," + std::to_string(i + 20) + ".0\n";
  return out;
}

std::string ReportRows(int count) {
  std::string out = kReportTitle;
  for (int i = 0; i < count; ++i)
    out += "alt" + std::to_string(i) + " = " + std::to_string(1000 * (i + 1)) + ", lo = " +
           std::to_string(i + 1) + ".5, hi = " + std::to_string(i + 20) + ".0\n";
  return out;
}

// The report is formatted by the platform's C library: msvcrt rounds an
// exact half away from zero, glibc to even.
#if defined(_WIN32)
const std::string kQuarterToOnePlace = "0.3";
#else
const std::string kQuarterToOnePlace = "0.2";
#endif

const std::string kZeroRow = "alt0 = 0, lo = 0.0, hi = 0.0\n";

TEST_F(BoostTable, GrammarCasesLeaveTheirTable) {
  const std::string three_rows = "[maptable0]\n" + Rows(0, 3) + "[maptable4]\nalt0=9,9,9\n";
  const std::string long_filler = Filler(4095 - 11);
  struct Case {
    const char* what;
    std::string file;
    const char* lamp;
    std::string report;
  } cases[] = {
      {"three rows, then another section", three_rows, "green", ReportRows(3)},
      {"the same with CR LF line ends", Crlf(three_rows), "green", ReportRows(3)},
      {"text before the header, no line break at the end", "notes\n[maptable1]\nalt0=1,2,3\n"
           "[maptable0]\n" + Rows(0, 2).substr(0, Rows(0, 2).size() - 1), "green", ReportRows(2)},
      {"the last row lacks its high value", "[maptable0]\n" + Rows(0, 1) + "alt1=2000,11\n",
       "green", kReportTitle + "alt0 = 1000, lo = 1.5, hi = 20.0\nalt1 = 2000, lo = 11.0, hi = 0.0\n"},
      {"the last row stops after its altitude", "[maptable0]\n" + Rows(0, 1) + "alt1=2000",
       "green", kReportTitle + "alt0 = 1000, lo = 1.5, hi = 20.0\nalt1 = 2000, lo = 0.0, hi = 0.0\n"},
      {"a key with no altitude still counts as begun", "[maptable0]\n" + Rows(0, 1) + "alt1\n",
       "green", kReportTitle + "alt0 = 1000, lo = 1.5, hi = 20.0\nalt1 = 0, lo = 0.0, hi = 0.0\n"},
      {"keys holding ]: only the first row", "[maptable0]\nalt[0]=1000,1.5,20\nalt[1]=2000,2.5,21\n",
       "green", kReportTitle + "alt0 = 1000, lo = 1.5, hi = 20.0\n"},
      {"a header at the very end", "x\n[maptable0]", "green", kReportTitle + kZeroRow},
      {"a header and its line feed at the very end", "[maptable0]\n", "green", kReportTitle + kZeroRow},
      {"a header with CR LF at the very end", "[maptable0]\r\n", "green", kReportTitle + kZeroRow},
      {"a section with no rows takes those that follow", "[maptable0]\n[maptable1]\nalt0=5,1,2\n",
       "green", kReportTitle + "alt0 = 5, lo = 1.0, hi = 2.0\n"},
      {"no section 0", "[maptable1]\n" + Rows(0, 3), "amber", kReportTitle + kZeroRow},
      {"Ctrl-Z ends the file: the rows behind it are not read",
       "[maptable0]\n" + Rows(0, 1) + "\x1a" + Rows(1, 2), "green", ReportRows(1)},
      {"Ctrl-Z inside a value cuts it", "[maptable0]\nalt0=1000,1.5,2\x1a" "5.0\n", "green",
       kReportTitle + "alt0 = 1000, lo = 1.5, hi = 2.0\n"},
      {"a header behind Ctrl-Z is not found", "\x1a[maptable0]\n" + Rows(0, 3), "amber",
       kReportTitle + kZeroRow},
      {"a header that differs in case", "[MapTable0]\n" + Rows(0, 3), "amber", kReportTitle + kZeroRow},
      {"thirteen rows: the twelfth ends the table", "[maptable0]\n" + Rows(0, 13), "green", ReportRows(12)},
      {"a header ending the first 4095 characters", long_filler + "[maptable0]\n" + Rows(0, 2),
       "green", kReportTitle + kZeroRow},
      {"the same after CR LF filler", Filler(4095 - 11, true) + "[maptable0]\r\n" + Rows(0, 2),
       "green", kReportTitle + kZeroRow},
      {"a header beyond the first 4095 characters", Filler(4095 - 10) + "[maptable0]\n" + Rows(0, 2),
       "amber", kReportTitle + kZeroRow},
      {"a section cut by the 4095th character",
       Filler(4095 - 12 - 19 - 11) + "[maptable0]\n" + Rows(0, 1) + "alt1=2000,2.5,21.0\n",
       "green", kReportTitle + "alt0 = 1000, lo = 1.5, hi = 20.0\nalt1 = 2000, lo = 2.0, hi = 0.0\n"},
      {"numbers: low 16 bits, partial and malformed values",
       "[maptable0]\nalt0=70000,-50,64.5\nalt1=  +12junk,  12.2xyz,.5\nalt2=x,0x10,1e999\n"
       "alt3=1234567890123,1e1,-0.0009\nalt4=-1,nan,inf\nalt5=7,0.25,0.75\n",
       "green", kReportTitle +
           "alt0 = 4464, lo = 14.0, hi = 0.5\n"
           "alt1 = 12, lo = 12.2, hi = 0.5\n"
           "alt2 = 0, lo = 0.0, hi = 0.0\n"
           "alt3 = 1227, lo = 10.0, hi = 0.0\n"
           "alt4 = 65535, lo = 0.0, hi = 0.0\n"
           "alt5 = 7, lo = " + kQuarterToOnePlace + ", hi = 0.8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.file);
    Start();
    EXPECT_EQ(Lamp(), c.lamp);
    EXPECT_EQ(Report(), c.report);
  }
}

TEST_F(BoostTable, NoFileInstallsTheBuiltInTableAndReportsSlotSix) {
  RemoveConfig();
  Start();
  EXPECT_EQ(Lamp(), "amber");
  EXPECT_EQ(Report(), kBuiltInReport + "alt6 = 0, lo = 0.0, hi = 0.0\n");
  // The stored values are the reader's truncations of the decimal values.
  EXPECT_EQ(Boost(2000, 0), 9216);
  EXPECT_EQ(Boost(5000, 0), 12492);
  EXPECT_EQ(Boost(17000, 0), 24473);
  EXPECT_EQ(Boost(17000, 1), 30822);
  EXPECT_EQ(Boost(20000, 1), 34304);
  EXPECT_EQ(Boost(20000, 0), 0);
}

TEST_F(BoostTable, FolderInPlaceOfTheFileCannotBeOpened) {
  fs::create_directory(scratch_.path() / "gauges" / "turvane.cfg");
  Start();
  EXPECT_EQ(Lamp(), "amber");
  EXPECT_EQ(Report(), kBuiltInReport + "alt6 = 0, lo = 0.0, hi = 0.0\n");
  EXPECT_EQ(Boost(5000, 0), 12492);
}

TEST_F(BoostTable, FixedPointValuesAreTruncatedProducts) {
  WriteConfig("[maptable0]\nalt0=1000,12.2,28.3\nalt1=2000,0.001,44.999\nalt2=3000,1e-3,22.3\n");
  Start();
  EXPECT_EQ(Boost(1000, 0), 12492);   // 12492.8
  EXPECT_EQ(Boost(1000, 1), 28979);   // 28979.2
  EXPECT_EQ(Boost(2000, 0), 1);       // 1.024
  EXPECT_EQ(Boost(2000, 1), 46078);   // 46078.976
  EXPECT_EQ(Boost(3000, 0), 1);
  EXPECT_EQ(Boost(3000, 1), 22835);
}

TEST_F(BoostTable, LoadsOverwriteOnlyTheSlotsTheyRead) {
  WriteConfig("[maptable0]\n" + Rows(0, 12) + "[maptable2]\n" + Rows(0, 6) +
              "[maptable1]\nalt0=500,5.0,6.0\nalt1=800,7.0\n");
  Start();
  EXPECT_EQ(Report(), ReportRows(12));
  // Table 2 after table 0: slots 6 to 11 keep table 0's rows and take part.
  LoadTable(2);
  EXPECT_EQ(Lamp(), "green");
  EXPECT_EQ(Report(), ReportRows(6));
  EXPECT_EQ(Boost(6500, 0), 7680);    // slot 6: 7.5
  EXPECT_EQ(Boost(12000, 1), 31 * 1024);
  // Table 1's second row breaks off: its high slot keeps table 2's value.
  LoadTable(1);
  EXPECT_EQ(Report(), kReportTitle + "alt0 = 500, lo = 5.0, hi = 6.0\nalt1 = 800, lo = 7.0, hi = 21.0\n");
  // A missing section changes nothing, and the report lists it unchanged.
  LoadTable(7);
  EXPECT_EQ(Lamp(), "red");
  EXPECT_EQ(Report(), kReportTitle + "alt0 = 500, lo = 5.0, hi = 6.0\nalt1 = 800, lo = 7.0, hi = 21.0\n");
  // The file gone: the built-in rows over slots 0 to 5, slot 6 from table 0.
  RemoveConfig();
  LoadTable(0);
  EXPECT_EQ(Lamp(), "red");
  EXPECT_EQ(Report(), kBuiltInReport + "alt6 = 7000, lo = 7.5, hi = 26.0\n");
}

TEST_F(BoostTable, ReportIsSkippedWhenItCannotBeWritten) {
  WriteConfig("[maptable0]\n" + Rows(0, 2));
  fs::create_directory(scratch_.path() / "gauges" / "turvane.dat");   // a folder in its place
  Start();
  EXPECT_EQ(Lamp(), "green");
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "gauges" / "turvane.dat"));
}

TEST_F(BoostTable, SampleFileHoldsTheTablesItDescribes) {
  const fs::path sample = testing_support::SourcePath("gauges/boost/turvane.cfg");
  ASSERT_TRUE(fs::exists(sample));
  ASSERT_LT(fs::file_size(sample), 4096u);
  fs::copy_file(sample, scratch_.path() / "gauges" / "turvane.cfg");
  Start();
  EXPECT_EQ(Lamp(), "green");
  // Table 0 is the built-in table, closed by a band up to 65535 ft.
  EXPECT_EQ(Report(), kBuiltInReport + "alt6 = 65535, lo = 0.0, hi = 0.0\n");
  EXPECT_EQ(Boost(5000, 0), 12492);
  for (int table : {1, 2, 9}) {
    LoadTable(table);
    EXPECT_EQ(Lamp(), "green") << "table " << table;
  }
  EXPECT_EQ(Boost(65535, 0), 0);          // table 9: no boost anywhere
  EXPECT_EQ(Boost(1000, 1), 0);
  LoadTable(2);
  EXPECT_EQ(Boost(30000, 1), 36 * 1024);
  LoadTable(3);
  EXPECT_EQ(Lamp(), "red");
}

}  // namespace boost_table_test
