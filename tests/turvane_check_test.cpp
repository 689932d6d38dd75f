// turvane-check against the real boost module: for each kind of mistake a
// small table file, the exact warning the checker gives, and the table it
// says the gauge loads, which must be the report the module itself writes
// from the same file in the stand-in host.  Then the command line's exit
// statuses, the flight profile against the module's own output, and files
// that are not table files at all.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "ostrel/version.h"
#include "tests/support/boost_lamps.h"
#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"
#include "cli/cli.h"
#include "turvane_check/checker.h"
#include "turvane_check/run.h"

namespace turvane_check_test {

namespace fs = std::filesystem;
using turvane_check::CheckFile;
using turvane_check::FileCheck;
using turvane_check::FileState;

// Keys under which ModuleWord hands its flight inputs to the host; the module reads them back on
// the next update.
constexpr uint32_t kAltitude = 0x4a, kAmbient = 0x156, kBaseInput = 0x80, kScale = 0x88;

// Bytes come back unconverted, so a CR LF in a report stays two characters and a comparison sees
// it. A file that cannot be opened gives an empty string rather than an error.
std::string ReadBinary(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The warnings as the tool prints them, less the file name.
std::string Warnings(const FileCheck& check) {
  std::string out;
  for (const turvane_check::Warning& w : check.warnings) {
    if (w.line) out += std::to_string(w.line);
    if (w.line && w.column) out += ":" + std::to_string(w.column);
    out += w.table >= 0 ? ": table " + std::to_string(w.table) + ": " : ": ";
    out += w.text + "\n";
  }
  return out;
}

// Looks a table up by its number, since its place in the list need not equal it. The pointer leads
// into the caller's FileCheck and is good only as long as that object lives; null means the check
// holds no result for n.
const turvane_check::TableResult* Table(const FileCheck& check, int n) {
  for (const auto& t : check.tables)
    if (t.index == n) return &t;
  return nullptr;
}

// The same bytes checked in memory (an editor's text) give the file's answer.
void ExpectTheTextsAnswer(const std::string& bytes, int table, const FileCheck& from_file) {
  // The table number must be the one the file check used, or the two lists of tables differ.
  // HostileFiles passes -1 to match a CheckFile call that names no table.
  const FileCheck held = turvane_check::CheckText(bytes, table);
  EXPECT_EQ(held.state, from_file.state) << held.error;
  EXPECT_EQ(Warnings(held), Warnings(from_file));
  EXPECT_EQ(held.notes, from_file.notes);
  // The loop below indexes both lists by the same i, so unequal sizes must stop here. ASSERT
  // leaves only this helper; the calling test carries on.
  ASSERT_EQ(held.tables.size(), from_file.tables.size());
  for (size_t i = 0; i < held.tables.size(); ++i) {
    EXPECT_EQ(held.tables[i].index, from_file.tables[i].index);
    EXPECT_EQ(held.tables[i].report, from_file.tables[i].report);
    EXPECT_EQ(held.tables[i].lamp, from_file.tables[i].lamp);
  }
}

// Runs the command line in-process; standard output and error are caught.
struct Outcome { int status; std::string out, err; };

// Callers give the arguments alone; the program name goes in front as argv[0]. The argv pointers
// lead into the strings of args, so args must not change once they are collected. Taking args by
// value leaves the caller's list as it was.
Outcome RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "turvane-check");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  // Run writes to both streams while the Outcome is being built, so its texts start out empty and
  // are filled in the loop below.
  Outcome o{turvane_check::Run(int(argv.size()), argv.data(), out, err), "", ""};
  for (auto [file, text] : {std::pair{out, &o.out}, std::pair{err, &o.err}}) {
    // A stream that was just written must be repositioned before it is read; this also takes
    // reading back to the first byte.
    std::rewind(file);
    // The character is held in an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) *text += char(c);
    std::fclose(file);
  }
  return o;
}

// A test writes the table file, has the checker judge it, then starts the real module on the same
// file and compares turvane.dat, the lamp or the engine word with the checker's answer. The module
// side is the measure: expected reports come from it in most tests and are not typed in by hand.
class TurvaneCheck : public ::testing::Test {
 protected:
  // Relative, so the checker and the module both find it from the current folder.
  const fs::path config = fs::path("gauges") / "turvane.cfg";

  // Replaces the whole file. Binary mode keeps zero bytes and line ends as the case gives them,
  // and the temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  void WriteConfig(const std::string& bytes) { std::ofstream(config, std::ios::binary) << bytes; }

  // The module, freshly loaded and started (table 0 loads), then table n
  // chosen on the panel when n is not 0.
  host::Module& StartWithTable(int n) {
    // A new host for each start: rows that an earlier table left in the module's memory would
    // otherwise show through in the next case. A test that wants such leftovers calls Initialize
    // on the running gauge instead. The old gauge_ pointer dies with the old host, so both are
    // renewed together.
    host_ = std::make_unique<host::Host>();
    gauge_ = &host_->Load(testing_support::ModulePath("boostgauge"));
    gauge_->Start();
    if (n != 0) {
      gauge_->Click(8, 88);
      gauge_->Update();
      // One click steps one table on from table 0, so table 3 takes three. The clicks at (8, 88)
      // before and after enclose the choice, and since callers read turvane.dat without another
      // update, the table has to be loaded when the last click returns.
      for (int i = 0; i != n; ++i) gauge_->Click(66, 84);
      gauge_->Click(8, 88);
    }
    return *gauge_;
  }

  // The word the module writes at these inputs in one stage, 0 for none.
  int ModuleWord(double altitude, double ambient, double base_input, int stage) {
    // Needs StartWithTable first, because it works on the host and gauge made there. The stage is
    // 0 for low and 1 for high; the result is the pressure in inches of mercury times 1024.
    host_->SetNumber(kAltitude, altitude);
    host_->SetNumber(kAmbient, ambient);
    host_->SetNumber(kBaseInput, base_input);
    host_->SetNumber(kScale, 10000);
    host_->SetEngineWord(12, 1);
    // Cleared before the update, so that a word left by the previous call cannot pass for new
    // output. A 0 afterwards means the module raised nothing.
    host_->SetEngineWord(52, 0);
    // The click toggles the stage switch, so it is made only when the icon shows the other stage,
    // and before the update, which has to compute with the new position.
    if (int(gauge_->element(6).icon_index) != stage) gauge_->Click(30, 40);
    gauge_->Update();
    return host_->EngineWord(52);
  }

  // Declared before host_, so it is destroyed after it: the module is gone before its folder is
  // given up.
  testing_support::ScratchDirectory scratch_{"ostrel_check_"};
  std::unique_ptr<host::Host> host_;
  // Points into host_, which owns the module; null until StartWithTable has run.
  host::Module* gauge_ = nullptr;
};

// Comment lines of 60 characters each.
std::string Filler(int lines) {
  // A line is 59 marks and a line break. Filler(69) is 4140 characters, already past the 4095 the
  // gauge reads; Filler(67) is 4020 and leaves 75, enough for the header and rows 0 to 2 (69
  // characters) and then "alt3=6", which is why row 3 loads as 6 ft.
  std::string out;
  for (int i = 0; i < lines; ++i) out += std::string(59, '#') + "\n";
  return out;
}

// One mistake and the complete list of warnings it must cause. A case also has to avoid unrelated
// mistakes, since a further warning would break the exact match.
struct Case {
  const char* name;
  std::string text;
  // The table asked of the checker and, when it is not 0, chosen on the module's panel.
  int table;
  std::string warnings;   // exactly, in order
};

// A last band at 65535 ft, the highest altitude the 16 bits hold, so rows of an earlier table can
// never count and the leftover warning stays out of cases that test something else. It must be
// defined before kCases, whose initialisation uses it.
const std::string kEnd = "alt1=65535,0.0,0.0\n";

// Adds one byte per line but no character as the gauge counts. The table cut by the limit
// therefore breaks at the same place, 72:7, in both forms, while the unread rest grows from 13 to
// 14 bytes by the CR of the last line.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The numbers in the warnings follow from the 16-bit storage: 70000 - 65536 = 4464 for an
// altitude; 90.0 x 1024 = 92160, less 65536 is 26624, which is 26.0; -5 wraps to 64 - 5 = 59.0. A
// mistake with a side effect lists that too, such as a word read as 0 that leaves a whole stage
// without boost.
const Case kCases[] = {
  {"header in capitals", "[MapTable0]\nalt0=2000,9.0,1.0\n", 0,
   "1:1: table 0: '[MapTable0]' is not written exactly so (small letters, no spaces): the gauge matches "
   "[maptable0] letter for letter, so table 0 is not found (did you mean [maptable0]?)\n"},
  {"header with a space", "[maptable 0]\nalt0=2000,9.0,1.0\n", 0,
   "1:1: table 0: '[maptable 0]' is not written exactly so (small letters, no spaces): the gauge matches "
   "[maptable0] letter for letter, so table 0 is not found (did you mean [maptable0]?)\n"},
  {"header without its digit", "[maptable]\nalt0=2000,9.0,1.0\n", 0,
   "1:1: table 0: '[maptable]' has no single table digit: the gauge matches [maptable0] letter for letter, "
   "so table 0 is not found (did you mean [maptable0]?)\n"},
  {"header past the limit", Filler(69) + "[maptable0]\nalt0=2000,9.0,1.0\n", 0,
   "69:16: the gauge reads only the first 4095 characters of the file: the rest (75 bytes) is never read\n"
   "70:1: table 0: [maptable0] lies past the point where the gauge stops reading, so table 0 is not found; "
   "move it up or shorten the text before it\n"},
  {"table cut by the limit",
   Filler(67) + "[maptable0]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\nalt2=10000,17.5,3.0\nalt3=65535,0.0,0.0\n", 0,
   "72:7: the gauge reads only the first 4095 characters of the file: the rest (13 bytes) is never read\n"
   "72:6: table 0: row 3 breaks off after its altitude: its low and high slots keep old values (0 after the "
   "module loads, or what an earlier table left there), yet the report lists it: the 4095-character limit "
   "cuts it\n"
   "72:7: table 0: table 0 is cut by the 4095-character limit: the rows after this point are not read\n"
   "72:6: table 0: row 3: the band up to 6 ft is not above the band before it (10000 ft): the gauge takes the "
   "first band at or above the altitude, so this row is never used; list the bands from low to high\n"},
  {"thirteen rows", [] {
     std::string t = "[maptable0]\n";
     // Altitudes rise from 1000 to 13000 and no value is 0, which keeps the warnings about band
     // order and empty stages out of this case.
     for (int i = 0; i < 13; ++i)
       t += "alt" + std::to_string(i) + "=" + std::to_string(1000 * (i + 1)) + "," + std::to_string(i + 1) + ".5,1.0\n";
     return t;
   }(), 0,
   "14:1: table 0: row 12 and the rows after it are not read: a table holds at most 12 rows (rows 0 to 11)\n"},
  {"altitude wraps", "[maptable0]\nalt0=70000,9.0,1.0\n" + kEnd, 0,
   "2:6: table 0: row 0: the altitude '70000' wraps and is stored as 4464 (the gauge keeps its low 16 bits: "
   "altitudes run from 0 to 65535; for a band reaching above every other, write 65535)\n"},
  {"boosts wrap", "[maptable0]\nalt0=2000,90.0,-5\n" + kEnd, 0,
   "2:11: table 0: row 0: the low-stage value '90.0' wraps and is stored as 26.0 (the gauge keeps the low 16 "
   "bits of value x 1024: boosts run from 0 to 63.999)\n"
   "2:16: table 0: row 0: the high-stage value '-5' wraps and is stored as 59.0 (the gauge keeps the low 16 "
   "bits of value x 1024: boosts run from 0 to 63.999)\n"},
  {"decimal comma", "[maptable0]\nalt0=2000,9,5,1.0\n" + kEnd, 0,
   "2:13: table 0: row 0: the high-stage value '5,1.0' is read only as far as '5' and stored as 5.0; ',1.0' is "
   "ignored (a decimal comma or a fourth value? Write decimals with a point and give three values)\n"},
  {"units", "[maptable0]\nalt0=2000ft,9.0inHg,1.0\n" + kEnd, 0,
   "2:6: table 0: row 0: the altitude '2000ft' is read only as far as '2000' and stored as 2000; 'ft' is "
   "ignored (a unit or a typo? Write the number alone (feet, inches of mercury))\n"
   "2:13: table 0: row 0: the low-stage value '9.0inHg' is read only as far as '9.0' and stored as 9.0; "
   "'inHg' is ignored (a unit or a typo? Write the number alone (feet, inches of mercury))\n"},
  {"a word for a number", "[maptable0]\nalt0=2000,nine,1.0\n" + kEnd, 0,
   "2:11: table 0: row 0: the low-stage value 'nine' is not a number and is stored as 0 (a unit or a typo? "
   "Write the number alone (feet, inches of mercury))\n"
   "1: table 0: the low stage is 0 in every band: with the switch at L the gauge never raises the manifold "
   "pressure (write 0.0 for each of its values if that is what you mean)\n"},
  {"semicolons", "[maptable0]\nalt0=2000;9.0;1.0\n" + kEnd, 0,
   "2:6: table 0: row 0: the altitude '2000;9.0;1.0\\nalt1=65535' runs on to line 3, because the gauge reads "
   "it up to the next comma: ';' is not a separator: use commas; the values after it are read one place out\n"},
  {"key in capitals", "[maptable0]\nalt0=2000,9.0,1.0\nAlt1=5000,12.2,2.0\nalt2=65535,0.0,0.0\n", 0,
   "3:1: table 0: the line 'Alt1=5000,12.2,2.0' is not read as a row: its key 'Alt1' does not begin with the "
   "small letter a, so the gauge takes the line as part of row 0's high value and the row is lost (did you "
   "mean 'alt1'?)\n"},
  {"text before a key", "[maptable0]\nalt0=2000,9.0,1.0\nXalt1=65535,0.0,0.0\n", 0,
   "3:1: table 0: the key 'Xalt1' does not begin with the small letter a: the gauge starts the key at its "
   "first small a and ignores 'X'\n"},
  {"comment between rows", "[maptable0]\nalt0=2000,9.0,1.0\n# more boost\n" + kEnd, 0,
   "3:1: table 0: the text '# more boost' after row 0 is ignored (the gauge reads it as part of that row's "
   "high value); comments belong at the top of the file, before the first table\n"},
  {"key holding a bracket", "[maptable0]\nalt0=2000,9.0,1.0\nalt[1]=5000,12.2,2.0\nalt[2]=65535,0.0,0.0\n", 0,
   "3:1: table 0: the key 'alt[1]' holds ']': the gauge takes it for the next table's header and ends table 0 "
   "after row 0 (write keys as alt1, alt2, ...)\n"},
  {"row missing its '='", "[maptable0]\nalt0=2000,9.0,1.0\nalt1 5000,12.2,2.0\nalt2=65535,0.0,0.0\n", 0,
   "3:1: table 0: the line 'alt1 5000,12.2,2.0' has no '=': the gauge reads the text up to the next '=' as the "
   "key of row 1 and skips this line, so the rows after it move up by one\n"},
  {"comment after a row", "[maptable0]\nalt0=2000,9.0,1.0 ; max boost\n" + kEnd, 0,
   "2:15: table 0: row 0: the high-stage value '1.0 ; max boost' is read only as far as '1.0' and stored as "
   "1.0; '; max boost' is ignored (a comment? Comments belong at the top of the file, before the first table)\n"},
  {"row breaking off", "[maptable0]\nalt0=2000,9.0,1.0\nalt1=65535,12.2", 0,
   "3:12: table 0: row 1 breaks off after its low-stage value: its high slot keeps old values (0 after the "
   "module loads, or what an earlier table left there), yet the report lists it: the file ends here\n"},
  {"bands out of order", "[maptable0]\nalt0=5000,9.0,1.0\nalt1=2000,12.2,2.0\nalt2=65535,0.0,0.0\n", 0,
   "3:6: table 0: row 1: the band up to 2000 ft is not above the band before it (5000 ft): the gauge takes the "
   "first band at or above the altitude, so this row is never used; list the bands from low to high\n"},
  {"rows left over from a longer table",
   "[maptable0]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\n"
   "[maptable1]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\nalt2=10000,17.5,3.0\n", 0,
   "1: table 0: rows left over from table 1: choose table 1 on the panel, then restart the panel (every start "
   "loads table 0), and row 2 of table 1 (up to 10000 ft) still counts, because table 0 has fewer rows; at "
   "5001 ft the low stage then writes 38.0371 inHg instead of no boost (standard atmosphere, full throttle). "
   "End the table with a band at 65535 ft (alt2=65535,0.0,0.0) to make it independent of earlier tables\n"},
  {"a stage with no boost", "[maptable0]\nalt0=2000,9.0,0.0001\nalt1=65535,0.0,0\n", 0,
   "1: table 0: the high stage is 0 in every band: with the switch at H the gauge never raises the manifold "
   "pressure (write 0.0 for each of its values if that is what you mean)\n"},
  {"empty table", "[maptable0]", 0,
   "1:1: table 0: table 0 has no rows: the gauge finds it (green lamp) but stores nothing, so the table in use "
   "stays as it was\n"},
  {"table without rows of its own", "[maptable0]\n[maptable1]\nalt0=2000,9.0,1.0\n" + kEnd, 0,
   "1:1: table 0: table 0 has no rows of its own: the gauge does not look at the first key, so it reads the "
   "rows after '[maptable1]' (line 2) as this table's\n"},
  {"header inside a comment", "# table 0 is [maptable0] below\n[maptable0]\nalt0=2000,9.0,1.0\n" + kEnd, 0,
   "1:14: table 0: the first [maptable0] in the file is inside another line: the gauge starts table 0 here\n"
   "2:1: table 0: a second [maptable0]: the gauge reads only the first, at line 1\n"},
  {"zero byte", "[maptable0]\nalt0=2000,9.0,1.0\n" + kEnd + std::string(1, '\0') + "[maptable1]\n", 0,
   "4:1: a zero byte: the gauge's text ends here, so nothing after it (12 characters) is searched for a table "
   "or read\n"},
  // CR LF: places are counted in the file's own lines, a CR LF being one
  // line end, both for text the gauge reads and for text it never looks at.
  {"header in capitals, CR LF", "# one\r\n# two\r\n# three\r\n[MapTable0]\r\nalt0=2000,9.0,1.0\r\n", 0,
   "4:1: table 0: '[MapTable0]' is not written exactly so (small letters, no spaces): the gauge matches "
   "[maptable0] letter for letter, so table 0 is not found (did you mean [maptable0]?)\n"},
  {"units, CR LF", "# one\r\n[maptable0]\r\nalt0=2000ft,9.0,1.0\r\nalt1=65535,0.0,0.0\r\n", 0,
   "3:6: table 0: row 0: the altitude '2000ft' is read only as far as '2000' and stored as 2000; 'ft' is "
   "ignored (a unit or a typo? Write the number alone (feet, inches of mercury))\n"},
  {"table cut by the limit, CR LF",   // the limit counts characters: a CR LF is one
   Crlf(Filler(67) + "[maptable0]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\nalt2=10000,17.5,3.0\nalt3=65535,0.0,0.0\n"), 0,
   "72:7: the gauge reads only the first 4095 characters of the file: the rest (14 bytes) is never read\n"
   "72:6: table 0: row 3 breaks off after its altitude: its low and high slots keep old values (0 after the "
   "module loads, or what an earlier table left there), yet the report lists it: the 4095-character limit "
   "cuts it\n"
   "72:7: table 0: table 0 is cut by the 4095-character limit: the rows after this point are not read\n"
   "72:6: table 0: row 3: the band up to 6 ft is not above the band before it (10000 ft): the gauge takes the "
   "first band at or above the altitude, so this row is never used; list the bands from low to high\n"},
  {"header past the limit, CR LF", [] {
     std::string t;
     for (int i = 0; i < 70; ++i) t += std::string(58, '#') + "\r\n";
     return t + "[maptable0]\r\nalt0=2000,9.0,1.0\r\n";
   }(), 0,
   "70:25: the gauge reads only the first 4095 characters of the file: the rest (68 bytes) is never read\n"
   "71:1: table 0: [maptable0] lies past the point where the gauge stops reading, so table 0 is not found; "
   "move it up or shorten the text before it\n"},
  {"table 3 alone", "[maptable3]\nalt0=2000,9.0,1.0\n" + kEnd, 3, ""},
  {"table 3 misspelt", "[Maptable3]\nalt0=2000,9.0,1.0\n" + kEnd, 3,
   "1:1: table 3: '[Maptable3]' is not written exactly so (small letters, no spaces): the gauge matches "
   "[maptable3] letter for letter, so table 3 is not found (did you mean [maptable3]?)\n"},
};

// Holds the checker to two standards at once: its wording against the list above, and its idea of
// the loaded table against the module. A change to either the messages or the parsing shows up
// here under the case's name.
TEST_F(TurvaneCheck, EachMistakeIsNamedAndTheTableIsWhatTheModuleLoads) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.text);
    // The table number is passed on so that the cases for table 3 get a result for it although
    // their files have no table 0.
    FileCheck check = CheckFile(config.string(), c.table);
    ASSERT_EQ(check.state, FileState::kRead);
    EXPECT_EQ(Warnings(check), c.warnings);
    ExpectTheTextsAnswer(c.text, c.table, check);
    const turvane_check::TableResult* t = Table(check, c.table);
    // Stops the test before t is used below; a table that is not found in the file must still have
    // a result, because the module writes a report then too.
    ASSERT_NE(t, nullptr);
    // The module, loaded fresh in this folder, reads the same file (a table
    // other than 0 is chosen on the panel after the start, in files without
    // a table 0, so nothing was loaded before it).
    StartWithTable(c.table);
    // The module writes turvane.dat when it loads a table, so the file now holds what it really
    // took from the text.
    EXPECT_EQ(ReadBinary(fs::path("gauges") / "turvane.dat"), t->report);
    std::string lamp = testing_support::LitLamps(*gauge_);
    // The checker's lamp text may go on after the colour, so only as much of it is compared as the
    // module's lamp name is long.
    EXPECT_EQ(t->lamp.substr(0, lamp.size()), lamp) << t->lamp;
  }
}

}  // namespace turvane_check_test

namespace turvane_check_test {

// The sequence the leftover warning names, played on the panel: table 1,
// then a restart (table 0 again), and the module then boosts at 5001 ft in
// the low stage as the warning says, where table 0 alone gives nothing.
TEST_F(TurvaneCheck, LeftoverWarningDescribesWhatThePanelDoes) {
  // Table 0 ends at 5000 ft and table 1 has a third row up to 10000 ft. At 5001 ft, one foot above
  // table 0's last band, the outcome depends only on whether that third row is still in memory.
  WriteConfig("[maptable0]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\n"
              "[maptable1]\nalt0=2000,9.0,1.0\nalt1=5000,12.2,2.0\nalt2=10000,17.5,3.0\n");
  // Pressure of the standard atmosphere at 5001 ft in sixteenths of a millibar, about 13489. The
  // warning assumes the same air and full throttle (16384), so the two figures can be compared
  // digit for digit.
  const double ambient = 16 * 1013.25 * std::pow(1 - 6.8755856e-6 * 5001, 5.2558797);
  StartWithTable(0);
  // The control: in a fresh module the slots after table 0's rows are 0, so no band gives boost at
  // this height.
  EXPECT_EQ(ModuleWord(5001, ambient, 16384, 0), 0);
  StartWithTable(1);
  // Must act on the running gauge. StartWithTable(0) would load a new module with empty slots, and
  // the leftover row under test would be gone.
  gauge_->Initialize();   // the panel restarts: table 0 over table 1's three rows
  int word = ModuleWord(5001, ambient, 16384, 0);
  char inches[16];
  // Turned into inches with four decimals, as the warning prints them, so the expected text comes
  // from the module's own word.
  std::snprintf(inches, sizeof inches, "%.4f", word / 1024.0);
  EXPECT_THAT(Warnings(CheckFile(config.string())), ::testing::HasSubstr(std::string("writes ") + inches + " inHg"));
}

TEST_F(TurvaneCheck, SampleFilePassesWithoutWarnings) {
  const fs::path sample = testing_support::SourcePath("gauges/boost/turvane.cfg");
  // Status 0 together with an empty error stream means no warning was given.
  Outcome o = RunTool({sample.string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  for (int n : {0, 1, 2, 9}) EXPECT_THAT(o.out, ::testing::HasSubstr("table " + std::to_string(n) + " (header at line"));
}

TEST_F(TurvaneCheck, ExitStatusesAndWhereTheTextGoes) {
  fs::create_directory("folder.cfg");
  std::ofstream("warns.cfg") << "[maptable0]\nalt0=70000,9.0,1.0\nalt1=65535,0.0,0.0\n";
  std::ofstream("clean.cfg") << "[maptable0]\nalt0=2000,9.0,1.0\nalt1=65535,0.0,0.0\n";
  struct Expect { std::vector<std::string> args; int status; const char* out; const char* err; };
  const Expect cases[] = {
    {{"clean.cfg"}, 0, "table 0 (header at line 1): found, lamp green", ""},
    {{"--quiet", "clean.cfg"}, 0, "", ""},
    {{"warns.cfg"}, 1, "alt0 = 4464, lo = 9.0, hi = 1.0", "warns.cfg:2:6: warning: table 0: row 0: the altitude"},
    {{"--quiet", "warns.cfg"}, 1, "", "warns.cfg:2:6: warning:"},
    {{"--table", "1", "warns.cfg"}, 1, "table 1: not in the file, lamp red; the table in use stays as it was\n",
     "table 1 is not in the file"},
    {{"missing.cfg"}, 2, "alt6 = 0, lo = 0.0, hi = 0.0", "missing.cfg: no such file (the gauge would use its built-in"},
    {{"folder.cfg"}, 2, "", "folder.cfg: is a directory"},
    {{"--help"}, 0, "usage: turvane-check [options] [TABLEFILE]", ""},
    {{"--version"}, 0, "turvane-check (Ostrel gauge pack) " OSTREL_VERSION "\n", ""},
    {{}, 2, "", "no table file given"},
    {{"--table", "10", "clean.cfg"}, 2, "", "--table needs a table number, 0 to 9"},
    {{"--frobnicate", "clean.cfg"}, 2, "", "unknown option --frobnicate"},
    {{"clean.cfg", "warns.cfg"}, 2, "", "one table file at a time"},
    {{"--csv", "no-such-folder/x.csv", "clean.cfg"}, 2, "table 0", "x.csv: cannot save"},
    {{"--table", "1", "--csv", "none.csv", "--plot", "none.svg", "clean.cfg"}, 1, "table 1: not in the file",
     "table 1 is not in the file: no profile is written"},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(::testing::PrintToString(e.args));
    Outcome o = RunTool(e.args);
    EXPECT_EQ(o.status, e.status);
    if (*e.out) EXPECT_THAT(o.out, ::testing::HasSubstr(e.out));
    else EXPECT_EQ(o.out, "");
    if (*e.err) EXPECT_THAT(o.err, ::testing::HasSubstr(e.err));
    else EXPECT_EQ(o.err, "");
  }
  EXPECT_FALSE(fs::exists("none.csv") || fs::exists("none.svg")) << "a profile of a table not there";
  // A file it could not write is named in full, as is the table file.
  const Outcome o = RunTool({"--csv", "no-such-folder/x.csv", "clean.cfg"});
  EXPECT_THAT(o.err, ::testing::HasSubstr(cli::NativePath(fs::current_path() / "no-such-folder" / "x.csv")));
  EXPECT_THAT(o.out, ::testing::HasSubstr("table file " + cli::NativePath(fs::current_path() / "clean.cfg")));
}

// The profile's numbers at three altitudes, against the module's own output
// at the same inputs: sea level (low stage only), 12000 ft (both stages)
// and 18000 ft (high stage only), at both throttle settings.
TEST_F(TurvaneCheck, FlightProfileIsTheModulesOutput) {
  // The shipped sample has bands that put the three altitudes into different stages, so one file
  // covers low only, both, and high only.
  const fs::path sample = testing_support::SourcePath("gauges/boost/turvane.cfg");
  // Copied to the place the module reads, so that the profile and the module work from the same
  // table.
  fs::copy_file(sample, config);
  Outcome o = RunTool({"--quiet", "--csv", "profile.csv", "--plot", "profile.svg", config.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string csv_text = ReadBinary("profile.csv");
#if defined(_WIN32)
  const std::string line_end = "\r\n";   // as Notepad needs them
#else
  const std::string line_end = "\n";
#endif
  size_t ends = 0;
  // Counts the line breaks that are written as this system needs them: any on systems with a plain
  // line feed, but on Windows only those after a CR. The increment steps past the break just
  // found.
  for (size_t at = 0; (at = csv_text.find('\n', at)) != std::string::npos; ++at) ends += line_end == "\n" || (at > 0 && csv_text[at - 1] == '\r');
  EXPECT_EQ(csv_text.find('\r') == std::string::npos, line_end == "\n");
  // Equal counts mean no line ends the other way, which the check for a single CR above could not
  // show for a mixed file.
  EXPECT_EQ(ends, size_t(std::count(csv_text.begin(), csv_text.end(), '\n')));
  std::istringstream csv(csv_text);
  std::string line;
  // Drops the CR, so the cells parse alike on every system; without this the last cell of a row
  // would carry it on Windows.
  auto next_line = [&] {
    if (!std::getline(csv, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  next_line();
  EXPECT_EQ(line, "altitude_ft,ambient_mb16,ambient_inHg,low_full_inHg,low_part_inHg,high_full_inHg,high_part_inHg");
  std::map<std::string, std::vector<std::string>> rows;
  double last = 0;
  while (next_line()) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    // getline yields no cell after a final comma, yet an empty last column is normal: it means the
    // high stage writes nothing at part throttle. It is added back so the row keeps its seven
    // cells.
    if (line.back() == ',') cells.push_back("");
    ASSERT_EQ(cells.size(), 7u) << line;
    last = std::stod(cells[0]);
    // Keyed by the altitude as text, so the lookups below need exactly "0", "12000" and "18000".
    rows[cells[0]] = cells;
  }
  EXPECT_EQ(last, 22000);   // the top band below 65535 ft, 20000 ft, and a margin
  StartWithTable(0);
  int written = 0;
  for (const char* altitude : {"0", "12000", "18000"}) {
    ASSERT_EQ(rows.count(altitude), 1u) << altitude;
    const std::vector<std::string>& r = rows[altitude];
    // k runs through the four pressure columns in file order: k / 2 is the stage and k % 2 the
    // throttle. k = 3 is high stage at 9830, 60 % of 16384, and is compared with column 6. Ambient
    // pressure comes from the row itself (r[1]), so both sides start from the same rounded input.
    for (int k = 0; k < 4; ++k) {
      int word = ModuleWord(std::stod(altitude), std::stod(r[1]), k % 2 ? 9830 : 16384, k / 2);
      char inches[16] = "";
      // A word of 0 leaves the text empty, as the profile leaves the cell empty where the module
      // writes nothing.
      if (word) std::snprintf(inches, sizeof inches, "%.4f", word / 1024.0);
      EXPECT_EQ(r[3 + k], inches) << altitude << " ft, column " << 3 + k;
      written += word != 0;
    }
  }
  // Two at sea level, four at 12000 ft and two at 18000 ft. Without this count, empty cells
  // against a module that never wrote would pass as agreement.
  EXPECT_EQ(written, 8);   // two of four lines at each altitude, both at 12000 ft
  std::string svg = ReadBinary("profile.svg");
  for (const char* part : {"altitude (ft)", "manifold pressure (inHg)", "low stage, full throttle",
                           "low stage, 60 % throttle", "high stage, full throttle", "high stage, 60 % throttle",
                           ">20000 ft<", ">17000 ft<"})
    EXPECT_THAT(svg, ::testing::HasSubstr(part));
}

// Files that are no table files: a clear answer, never a crash (these run
// under AddressSanitizer and UBSan in the native build).
TEST_F(TurvaneCheck, HostileFiles) {
  std::string garbage;
  // A fixed pattern, the same on every run. 7919 is odd, so each stretch of 256 bytes holds all
  // byte values; the first zero byte comes at index 61.
  for (int i = 0; i < 20000; ++i) garbage += char((i * 7919 + 13) % 256);
  // 10 MiB is 10485760 bytes. The start put in below is 31 characters in place of 32, leaving
  // 10485759; less the 4095 that are read, that is the 10481664 in the expected warning.
  std::string big(10u << 20, 'x');
  for (size_t i = 60; i < big.size(); i += 61) big[i] = '\n';
  big.replace(0, 32, "[maptable0]\nalt0=2000,9.0,1.0\n\n");
  // All characters after the mark are ASCII, so each has a zero byte in UTF-16 and the gauge's
  // text ends within the first one.
  std::u16string wide = u"\uFEFF[maptable0]\nalt0=2000,9.0,1.0\n";
  // A null warning means that there must be none at all; otherwise the text need only occur among
  // the warnings.
  const struct { const char* name; std::string bytes; const char* warning; } cases[] = {
    {"empty", "", "the file is empty"},
    {"garbage", garbage, "table 0 is not in the file"},
    {"zero bytes", std::string(100, '\0'), "a zero byte"},
    {"10 MB", big, "the rest (10481664 bytes) is never read"},
    {"a header far past what the gauge reads",
     "[maptable0]\nalt0=2000,9.0,1.0\n" + std::string(100000, '\n') + "[maptable1]\nalt0=2000,9.0,1.0\n",
     "[maptable1] lies past the point where the gauge stops reading"},
    {"no final line break", "[maptable0]\nalt0=2000,9.0,1.0\nalt1=65535,0.0,0.0", nullptr},
    {"CR LF", "[maptable0]\r\nalt0=2000,9.0,1.0\r\nalt1=65535,0.0,0.0\r\n", nullptr},
    {"UTF-16", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2),
     "the gauge's text ends at the first zero byte, so it will not find any [maptable] header"},
    {"UTF-8 mark", "\xEF\xBB\xBF[maptable0]\nalt0=2000,9.0,1.0\nalt1=65535,0.0,0.0\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.bytes);
    FileCheck check = CheckFile(config.string());
    EXPECT_EQ(check.state, FileState::kRead);
    if (c.warning) EXPECT_THAT(Warnings(check), ::testing::HasSubstr(c.warning));
    else EXPECT_EQ(Warnings(check), "");
    // -1 names no table, like the CheckFile call above, so both give results for the same tables.
    ExpectTheTextsAnswer(c.bytes, -1, check);
    ASSERT_NE(Table(check, 0), nullptr);
    StartWithTable(0);
    // Even for garbage the checker has to predict the module's report exactly, byte for byte.
    EXPECT_EQ(ReadBinary(fs::path("gauges") / "turvane.dat"), Table(check, 0)->report);
  }
  WriteConfig("\xEF\xBB\xBF[maptable0]\nalt0=2000,9.0,1.0\n");
  // The mark does no harm to the header search, so it is reported as a note and not as a warning,
  // which would change the exit status.
  EXPECT_THAT(CheckFile(config.string()).notes, ::testing::Contains(::testing::HasSubstr("byte-order mark")));

  // No file at all: the built-in table, as the module installs it.
  fs::remove(config);
  // A missing file is a state of its own and still yields one result, the built-in table, because
  // the gauge flies with that. The amber lamp below tells it from a table that was found (green)
  // or not found (red).
  FileCheck none = CheckFile(config.string());
  EXPECT_EQ(none.state, FileState::kMissing);
  ASSERT_EQ(none.tables.size(), 1u);
  EXPECT_TRUE(none.tables[0].built_in);
  StartWithTable(0);
  EXPECT_EQ(testing_support::LitLamps(*gauge_), "amber");
  EXPECT_EQ(ReadBinary(fs::path("gauges") / "turvane.dat"), none.tables[0].report);
}

}  // namespace turvane_check_test

namespace turvane_check_test {

// A Ctrl-Z ends the text where the reader takes it for the end of the file
// (the Windows run-time's text mode does): the checker says so exactly when
// the reader stopped there, and table 1 behind it is then not found.
// A place is a line and a column: CR LF and LF end a line, and a CR alone,
// which the gauge reads as a character, takes no column.
TEST_F(TurvaneCheck, PlacesCountNoCarriageReturnAsAColumn) {
  const std::string text = "[maptable0]\r\nalt0=2000,9.0,0.0\r\n\r[MapTable1]\nalt0=1,\r2x,3\n";
  const std::string warnings = Warnings(turvane_check::CheckText(text));
  EXPECT_NE(warnings.find("3:1: table 1: '[MapTable1]' is not written exactly so"), std::string::npos) << warnings;
  const std::string row = Warnings(turvane_check::CheckText("[maptable0]\nalt0=2000,\r9.0x,0.0\nalt1=65535,0,0\n"));
  EXPECT_NE(row.find("2:11: table 0: row 0: the low-stage value '9.0x'"), std::string::npos) << row;
}

// A Ctrl-Z ends the text where the reader takes it for the end of the file
// (the Windows run-time's text mode does): the checker says so exactly when
// the reader stopped there, and table 1 behind it is then not found.
TEST_F(TurvaneCheck, CtrlZIsNamedWhenTheReaderStopsThere) {
  // Table 2 lies behind the Ctrl-Z and table 1 before it. The hex escape ends at the bracket,
  // which is no hex digit, so the byte is 0x1a alone.
  WriteConfig("[maptable1]\nalt0=2000,9.0,1.0\nalt1=65535,0.0,0.0\n\x1a[maptable2]\nalt0=3000,9.0,1.0\n");
  FileCheck check = CheckFile(config.string(), 2);
  const turvane_check::TableResult* t = Table(check, 2);
  ASSERT_NE(t, nullptr);
  bool named = Warnings(check).find("a Ctrl-Z character, which the gauge takes for the end of the file") !=
               std::string::npos;
  // Exactly one of the two must hold: either the reader stopped and the warning says why, or it
  // read on and found table 2. This lets the same test serve systems that treat the character
  // differently.
  EXPECT_NE(named, t->found);
  StartWithTable(2);
  // The module settles which of the two outcomes is right on this system.
  EXPECT_EQ(testing_support::LitLamps(*gauge_), t->found ? "green" : "red");
  EXPECT_EQ(ReadBinary(fs::path("gauges") / "turvane.dat"), t->report);
}

}  // namespace turvane_check_test

namespace turvane_check_test {

// A file in a folder whose name holds letters outside any one code page is
// read as well as any other, and the check writes nothing beside it.
TEST_F(TurvaneCheck, AnyFolderName) {
  // The name mixes a Latin umlaut with Cyrillic letters. A u8 literal is taken as UTF-8 whatever
  // the system's code page is.
  const fs::path folder = fs::path(u8"Flight Sim 98 \u00dc \u041f\u0430\u043d\u0435\u043b\u044c");
  fs::create_directories(folder);
  std::ofstream(folder / "turvane.cfg", std::ios::binary) << "[MapTable0]\nalt0=2000,9.0,1.0\n";
  // Passed as a path, not through string(), which on Windows would convert the name to a code page
  // that cannot hold all its letters.
  FileCheck check = CheckFile(folder / "turvane.cfg");
  EXPECT_EQ(check.state, FileState::kRead) << check.error;
  EXPECT_THAT(Warnings(check), ::testing::HasSubstr("'[MapTable0]' is not written exactly so"));
  // The one entry is the table file itself, so a report or temporary file left beside it would
  // raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace turvane_check_test

namespace turvane_check_test {

// The report as the gauge writes it on Windows, whatever system checks: the
// Windows run-time rounds an exact tie at one decimal away from zero (the
// C library elsewhere rounds it to even: 20.25 would read 20.2).  The
// values are exact in the table's fixed point: 20.25 is 20736 / 1024.
TEST_F(TurvaneCheck, ReportRoundsExactTiesAsWindowsDoes) {
  // 20.25, 7.25 and 12.25 are ties that the two ways of rounding treat differently. 20.249 lies
  // just under a tie and must stay 20.2, and 0.05 is no tie once stored: 51 / 1024 is 0.0498 and
  // prints as 0.0.
  WriteConfig("[maptable0]\nalt0=2000,20.25,7.25\nalt1=30000,20.249,0.05\nalt2=65535,12.25,2.75\n");
  FileCheck check = CheckFile(config.string());
  ASSERT_NE(Table(check, 0), nullptr);
  std::string expected =
      "Altitude and MAP values loaded:\n\n"
      "alt0 = 2000, lo = 20.3, hi = 7.3\n"
      "alt1 = 30000, lo = 20.2, hi = 0.0\n"
      "alt2 = 65535, lo = 12.3, hi = 2.8\n";
#if defined(_WIN32)
  // Turns each line feed into CR LF, the form the file has on Windows. The step of 2 passes the
  // pair just made; a smaller one would find the same line feed again.
  for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
  StartWithTable(0);   // the real module, under the Windows run-time
  EXPECT_EQ(ReadBinary(fs::path("gauges") / "turvane.dat"), expected);
#endif
  EXPECT_EQ(Table(check, 0)->report, expected);
  EXPECT_THAT(RunTool({"--help"}).out, ::testing::HasSubstr("20.25 is 20.3"));
}

// Only a regular file is read: anything else is refused with what it is
// (exit 2), and a named pipe is never waited on.
TEST_F(TurvaneCheck, OnlyRegularFilesAreRead) {
  fs::create_directory("folder.cfg");
  struct Special { std::string path; const char* reason; };
  std::vector<Special> cases = {{"folder.cfg", "is a directory, not a table file"}};
#if defined(_WIN32)
  cases.push_back({"NUL", "is a device, not a table file"});
#else
  // Nothing ever opens this pipe for writing, so a plain open for reading would block forever. The
  // checker has to learn the file's kind before it opens it.
  ASSERT_EQ(mkfifo("pipe.cfg", 0600), 0);
  // Two links that name each other, so following them never arrives at a file. The first can be
  // made while its target does not exist yet.
  fs::create_symlink("loop-b.cfg", "loop-a.cfg");
  fs::create_symlink("loop-a.cfg", "loop-b.cfg");
  cases.push_back({"pipe.cfg", "is a named pipe, not a table file"});
  cases.push_back({"/dev/null", "is a device, not a table file"});
  // Reading this device never reaches an end, so it too must be refused by its kind.
  cases.push_back({"/dev/zero", "is a device, not a table file"});
  cases.push_back({"loop-a.cfg", "is a loop of links, not a table file"});
#endif
  for (const Special& c : cases) {
    SCOPED_TRACE(c.path);
    FileCheck check = CheckFile(c.path);
    EXPECT_EQ(check.state, FileState::kUnreadable);
    EXPECT_EQ(check.error, c.reason);
    // The same refusal through the command line, where it must become status 2 and a single line
    // on the error stream.
    Outcome o = RunTool({c.path});
    EXPECT_EQ(o.status, 2);
    // Named in full.
    EXPECT_EQ(o.err, "turvane-check: " + cli::NativePath(std::filesystem::absolute(c.path)) + ": " + c.reason + "\n");
  }
}

// A report that did not reach its file ends in failure, as a --csv file
// that cannot be written does.
TEST_F(TurvaneCheck, AReportThatCannotBeWrittenFails) {
  WriteConfig("[maptable0]\nalt0=65535,9.0,1.0\n");
  std::ofstream("read-only.txt") << "";
  std::string arg0 = "turvane-check", arg1 = config.string();
  char* argv[] = {arg0.data(), arg1.data()};
  std::FILE* out = std::fopen("read-only.txt", "rb");   // every write to it fails
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(turvane_check::Run(2, argv, out, err), 2);
  std::fclose(out);
  std::rewind(err);
  std::string said(256, '\0');
  said.resize(std::fread(said.data(), 1, said.size(), err));
  std::fclose(err);
  EXPECT_THAT(said, ::testing::HasSubstr("turvane-check: its output could not be written"));
}

// An output is never the table file, however it is named; and an output is
// written whole beside its target and renamed over it: a link there is
// followed to the file it names, and a target that is not a file is
// refused and left as it was, with nothing left beside it.
TEST_F(TurvaneCheck, OutputsNeverOverwriteTheTableAndAreReplacedWhole) {
  const std::string table = "[maptable0]\nalt0=2000,9.0,1.0\nalt1=65535,0.0,0.0\n";
  WriteConfig(table);
  fs::create_hard_link(config, "hard.cfg");
  std::vector<std::vector<std::string>> refused = {
      {"--csv", config.string(), config.string()},
      {"--plot", (fs::path("gauges") / ".." / config).string(), config.string()},
      {"--csv", "hard.cfg", config.string()},
  };
#if !defined(_WIN32)
  fs::create_symlink(fs::absolute(config), "link.cfg");
  refused.push_back({"--plot", "link.cfg", config.string()});
#endif
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome o = RunTool(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_THAT(o.err, ::testing::MatchesRegex("turvane-check: the output .*" + args[1].substr(args[1].size() - 8) +
                                               " is the same file as the input .*turvane.cfg\n"));
    EXPECT_EQ(ReadBinary(config), table);
  }
  // One output under two names, by its identity or its names: neither is
  // written.
  std::ofstream("there.out") << "keep";
  std::vector<std::pair<std::string, std::string>> one_output = {
      {"same.out", "same.out"}, {"same.out", "./same.out"}, {"same.out", "gauges/../same.out"},
      {"there.out", "hard.out"}};
  fs::create_hard_link("there.out", "hard.out");
#if defined(_WIN32)
  one_output.push_back({"Same.Out", "same.out"});
#endif
  for (const auto& [csv, plot] : one_output) {
    SCOPED_TRACE(csv + " and " + plot);
    Outcome same = RunTool({"--quiet", "--csv", csv, "--plot", plot, config.string()});
    EXPECT_EQ(same.status, 2);
    EXPECT_THAT(same.err, ::testing::HasSubstr("--csv and --plot name one file"));
    EXPECT_FALSE(fs::exists("same.out"));
    EXPECT_EQ(ReadBinary("there.out"), "keep");
  }
  fs::remove(config);   // no table file: its name is still never an output
  std::vector<std::string> table_names = {config.string(), (fs::path("gauges") / "." / config.filename()).string()};
#if defined(_WIN32)
  table_names.push_back("GAUGES\\TURVANE.CFG");
#endif
  for (const std::string& name : table_names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunTool({"--csv", name, config.string()}).status, 2);
    EXPECT_TRUE(fs::is_empty("gauges")) << "the profile became the table file";
  }
  WriteConfig(table);

  fs::create_directory("folder.csv");
  Outcome o = RunTool({"--quiet", "--csv", "folder.csv", config.string()});
  EXPECT_EQ(o.status, 2);
  EXPECT_THAT(o.err, ::testing::HasSubstr("folder.csv: is a folder, not a file; nothing is saved over it"));
  EXPECT_TRUE(fs::is_directory("folder.csv"));
  EXPECT_TRUE(fs::is_empty("folder.csv"));
#if !defined(_WIN32)
  // A link is followed: the file it names is the one saved, and it stays a link.
  std::ofstream("elsewhere.txt") << "keep";
  fs::create_symlink("elsewhere.txt", "profile.csv");
  ASSERT_EQ(RunTool({"--quiet", "--csv", "profile.csv", config.string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink("profile.csv"));
  EXPECT_THAT(ReadBinary("elsewhere.txt"), ::testing::StartsWith("altitude_ft,"));
#endif
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".new")) << entry.path();
}

}  // namespace turvane_check_test
