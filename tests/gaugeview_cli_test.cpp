// gaugeview as its users meet it: a table of command lines and scenes, each
// run as a program (the real gaugeview.exe under Wine), with the exit code
// and what it must print on which stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/files.h"
#include "ostrel/version.h"
#include "tests/support/module_path.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/special_files.h"

namespace gaugeview_cli_test {

using namespace std::string_literals;
namespace fs = std::filesystem;

#if defined(_WIN32)
// Rows build the paths they expect with this, while Expand joins paths with a forward slash. On
// Windows a row therefore passes only if the program prints its paths with backslashes, however
// they were typed.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Rows are filled in by position, so a new field belongs at the end with a default value, or every
// row of the table has to change.
struct Invocation {
  // Shown through SCOPED_TRACE, so a failed check names its row.
  const char* what;
  std::vector<std::string> args;   // {scene}: the scene file; {dir}: the scratch folder; {modules}
  std::string scene;               // the scene file's bytes
  int exit_code;
  // Each string is searched for by itself, so neither their order nor the text between them is
  // checked.
  std::vector<std::string> out;    // each must be on standard output; none: it stays empty
  std::vector<std::string> err;    // each must be on standard error; none: it stays empty
  bool unusable_temp = false;      // the temporary folder is a file
};

// Puts real paths in place of the placeholders. Each key is replaced once, at its first
// occurrence, and an argument without any comes back unchanged. With dir /tmp/x,
// "{dir}/run/s.scene" becomes "/tmp/x/run/s.scene", and "{scene}" becomes "/tmp/x/s.scene".
std::string Expand(std::string arg, const std::string& dir) {
  // The first pair spells out its type because the list's element type is deduced from it; the
  // braced pairs after it are converted to that type.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{scene}", dir + "/s.scene"},
                            {"{dir}", dir}, {"{modules}", testing_support::ModuleDir()}})
    if (size_t at = arg.find(key); at != std::string::npos) arg.replace(at, key.size(), value);
  return arg;
}

// All rows share one scratch folder and run in table order. The scene file is rewritten for each
// row, but pictures and folders made by one row are still there for the rows after it.
TEST(GaugeviewCli, InvocationsGiveTheirExitCodesAndMessages) {
  // Goes before the first command of a scene, which must still be read as a command and not as an
  // unknown word.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string mph = "module Pelk.Ostrel_MPH\n";
  // A string and not a char, because adding a char to a literal would move the literal's pointer
  // instead of joining the two.
  const std::string sep(1, kSeparator);
  // The usual command line for rows whose point is the scene's text. Pictures go to the scene's
  // own folder, outside the folder the program is started in.
  const std::vector<std::string> run = {"--modules", "{modules}", "-o", "{dir}", "{scene}"};
  // In these rows exit code 2 goes with a command line refused as given, 1 with a file or scene
  // that fails, and 0 with success. The binary row's scene needs its s suffix: it holds a zero
  // byte, and a plain literal would be cut there to "mo".
  std::vector<Invocation> table = {
    {"help", {"--help"}, "", 0, {"usage: gaugeview", "--modules FOLDER", "frames N", "shot [CAPTION...]",
                                 "Exit status: 0"}, {}},
    {"short help", {"-h"}, "", 0, {"usage: gaugeview"}, {}},
#if defined(_WIN32)
    {"Windows help", {"/?"}, "", 0, {"usage: gaugeview"}, {}},
#endif
    {"version", {"--version"}, "", 0, {"gaugeview (Ostrel gauge pack) "s + OSTREL_VERSION + "\n"}, {}},
    {"nothing to do: the usage", {}, "", 2, {"usage: gaugeview [options] SCENE..."}, {}},
    {"a module named as panel.cfg names it", {"--info", "{modules}/Pelk.Ostrel_MPH"}, "", 0,
     {"Pelk.Ostrel_MPH"s + host::kModuleSuffix + ": gauge \"Pelk.Ostrel_MPH.gau\""}, {}},
    {"nothing to draw", {"-o", "x"}, "", 2, {}, {"gaugeview: no scene given", "gaugeview --help"}},
    {"unknown option", {"--frobnicate"}, "", 2, {}, {"unknown option --frobnicate"}},
    {"option without its value", {"{scene}", "-o"}, "", 2, {}, {"-o needs a value"}},
    {"two scenes, one picture", {"{scene}", "{dir}/run/s.scene"}, "", 2, {}, {"would write the same picture"}},
#if defined(_WIN32)
    {"two scenes, one picture in other letters", {"{scene}", "{dir}/run/S.scene"}, "", 2, {},
     {"would write the same picture"}},
#endif
    {"missing scene", {"--modules", "{modules}", "-o", "{dir}", "{dir}/missing.scene"}, "", 1, {},
     {"missing.scene: no such file"}},
    {"not a module", {"--info", "{scene}"}, "not a DLL\n", 1, {}, {"cannot load gauge module", "s.scene"}},
    {"a module that is a folder", {"--info", "{dir}"}, "", 2, {}, {"is a folder, not a file"}},
    {"a panel file that is not there",
     {"--bench", "--panel", "{dir}/missing.cfg", "--modules", "{modules}", "-o", "{dir}", "{scene}"},
     mph + "frames 2\nshot\n", 1, {}, {sep + "missing.cfg: no such file"}},
    {"scene is a folder", {"--modules", "{modules}", "-o", "{dir}", "{dir}"}, "", 2, {}, {"is a folder"}},
    {"output folder is a file", {"--modules", "{modules}", "-o", "{scene}", "{scene}"}, mph + "start\nshot\n", 1,
     {}, {"cannot make the folder", "s.scene"}},
    {"a frame before any module", run, "frames 1\n", 1, {}, {"s.scene:1: frames needs a gauge"}},
    {"a frame before the install", run, mph + "frames 1\n", 1, {}, {"s.scene:2: ", "before InstallGauge"}},
    {"negative frame count", run, mph + "start\nframes -5\n", 1, {}, {"s.scene:3: ", "from 0 to 100000, not -5"}},
    {"huge frame count", run, mph + "start\nframes 99999999999\n", 1, {}, {"s.scene:3: ", "not 99999999999"}},
    {"unknown command", run, mph + "start\nwobble 3\n", 1, {}, {"s.scene:3: unknown command wobble"}},
    {"too many arguments", run, mph + "start # a comment\nclick 1 2 3\n", 1, {}, {"s.scene:3: click takes 2"}},
    {"zoom out of range", run, "zoom 9\n", 1, {}, {"s.scene:1: the zoom must be a whole number from 1 to 8"}},
    {"number too large", run, "set 0x3d 1e999\n", 1, {}, {"s.scene:1: the value is too large"}},
    {"failure state not a word", run, "failure 6 maybe\n", 1, {}, {"s.scene:1: ", "on or off, not maybe"}},
    {"binary file", run, "mo\0dule \x01\xff\xfe garbage\n"s, 1, {}, {"s.scene:1: not a text file"}},
    {"no temporary folder", run, "module boostgauge\nsandbox\n", 1, {}, {"s.scene:2: sandbox: "}, true},
    {"scene with no shot", run, mph + "start\n", 1, {}, {"s.scene: the scene takes no shot"}},
    {"a copy under a file, named in full", run, "copy s.scene not-a-folder/x.txt\n", 1, {},
     {"s.scene:1: cannot copy ", sep + "s.scene to ", sep + "not-a-folder" + sep + "x.txt: "}},
    {"a window without its panel", {"--bench", "--window", "1", "{scene}"}, "", 2, {},
     {"--window chooses a window of the --panel file; give --panel too"}},
    {"repeats off the bench", {"--repeat-frames", "2", "{scene}"}, "", 2, {}, {"--repeat-frames is for --bench"}},
    {"frames of no animation", {"--frames", "1-200", "{scene}"}, "", 2, {}, {"--frames is for --animated"}},
    {"scale of no animation", {"--scale", "0.5", "{scene}"}, "", 2, {}, {"--scale is for --animated"}},
    {"animation scaled to nothing", {"--animated", "--scale", "0", "{scene}"}, "", 2, {}, {"--scale is a number from 0.1 to 8"}},
    {"frames backwards", {"--animated", "--frames", "5-2", "{scene}"}, "", 2, {}, {"--frames takes FROM-TO", "not 5-2"}},
    {"frames beyond the scene", {"--modules", "{modules}", "-o", "{dir}", "--animated", "--frames", "3-4", "{scene}"},
     mph + "start\nframes 2\nshot\n", 1, {}, {"s.scene: frames 3 to 4 are not in the scene, which runs 2 frames"}},
    {"on the bench's panel", {"--bench", "--modules", "{modules}", "-o", "{dir}", "{scene}"},
     mph + "set 0x3d 100\nframes 2\nshot\n", 0, {sep + "s.png\n"}, {}},
    {"a line the bench skips", {"--bench", "--modules", "{modules}", "-o", "{dir}", "{scene}"},
     "sandbox\n" + mph + "frames 2\nshot\n", 0, {sep + "s.png\n"},
     {"gaugeview: note: ", "s.scene: line 1: sandbox skipped on the bench's panel"}},
    {"a recorded picture that differs", {"--bench", "--modules", "{modules}", "-o", "{dir}", "{scene}"},
     "# A session on the gauge bench, recorded as a scene.\n" + mph + "frames 2\nshot   # bench picture crc32 00000000\n",
     1, {}, {"s.scene:4: the panel drawn here", "is not the one the bench drew"}},
    {"a scene named like another's animation", {"--animated", "{scene}", "{dir}/run/s-animated.scene"}, "", 2, {},
     {"would write the same picture"}},
    // Notepad's byte-order mark and line ends; the output folder is made.
    {"byte-order mark, CR LF, new output folder",
     {"--modules", "{modules}", "-o", "{dir}/new/deeper", "{scene}"},
     bom + "module Pelk.Ostrel_MPH\r\nstart\r\nframes 2\r\nshot 0 MPH\r\n", 0,
     {sep + "new" + sep + "deeper" + sep + "s.png\n"}, {}},
  };

  testing_support::ScratchDirectory scratch("gaugeview_cli_");
  const std::string dir = scratch.path().string();
  // Serves two kinds of row: as the unusable temporary folder, and as the target
  // "not-a-folder/x.txt" of the copy that has to fail.
  const std::string not_a_folder = dir + "/not-a-folder";
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // any program runs. The other files written this way rely on the same.
  std::ofstream(not_a_folder) << "a file\n";
  for (const Invocation& row : table) {
    SCOPED_TRACE(row.what);
    // Opening truncates, so nothing of a longer scene from the row before remains. Binary mode
    // keeps line ends and odd bytes as the row gives them; text mode on Windows would turn each LF
    // into CR LF.
    std::ofstream(dir + "/s.scene", std::ios::binary) << row.scene;
    std::vector<std::string> args;
    for (const std::string& a : row.args) args.push_back(Expand(a, dir));
    std::map<std::string, std::string> env;
    // Unix programs look up TMPDIR, Windows ones TMP and TEMP, so all three are pointed at the
    // file.
    if (row.unusable_temp) env = {{"TMPDIR", not_a_folder}, {"TMP", not_a_folder}, {"TEMP", not_a_folder}};
    // From the second row on the folder exists already, which create_directory reports by
    // returning false, not by an error. Rows that name a scene inside it expect their refusal
    // although no such file is written.
    fs::create_directory(dir + "/run");
    testing_support::ProgramResult r = testing_support::RunProgram(testing_support::kGaugeviewProgram, args, env, dir + "/run");

    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    for (const std::string& s : row.out) EXPECT_NE(r.out.find(s), std::string::npos) << s << " not in:\n" << r.out;
    for (const std::string& s : row.err) EXPECT_NE(r.err.find(s), std::string::npos) << s << " not in:\n" << r.err;
    // An empty list is a check too: a run that succeeds but also prints a note must list that note
    // under err, as the row with the skipped sandbox line does.
    if (row.out.empty()) { EXPECT_EQ(r.out, ""); }
    if (row.err.empty()) { EXPECT_EQ(r.err, ""); }
    // A message is one line per fact, never the system's placeholders or
    // the bytes of a binary file.
    EXPECT_EQ(r.err.find("%1"), std::string::npos) << r.err;
    // This byte occurs in the binary row's scene and in no valid UTF-8 text, so finding it means
    // that the file's contents were echoed.
    EXPECT_EQ(r.err.find('\xff'), std::string::npos);
    // Picks the rows that succeed and expect a picture's path first; help and version rows print
    // no such path and are passed over. The emptiness test has to come before out[0] is read.
    if (row.exit_code == 0 && !row.out.empty() && row.out[0].find(".png") != std::string::npos) {
      // The first printed line, without its line end, is taken as the path of the picture, and
      // that path must lead to a real file as it stands.
      const std::string printed = r.out.substr(0, r.out.find('\n'));
#if defined(_WIN32)
      EXPECT_EQ(printed.find('/'), std::string::npos) << printed;
#endif
      EXPECT_TRUE(fs::is_regular_file(printed)) << printed;
    }
  }
}

// Pictures are saved, not written in place: a link where a picture goes is
// replaced, and a picture never overwrites a scene.
TEST(GaugeviewCli, PicturesFollowLinksAndNeverOverwriteAScene) {
  testing_support::ScratchDirectory scratch("gaugeview_cli_");
  const std::string dir = scratch.path().string();
  const std::string scene = "module Pelk.Ostrel_MPH\nstart\nshot\n";
  // The scene itself is called s.png and the output folder is its own, so the picture of scene "s"
  // would land exactly on it.
  std::ofstream(dir + "/s.png", std::ios::binary) << scene;
  fs::create_directory(dir + "/run");
  testing_support::ProgramResult r = testing_support::RunProgram(
      testing_support::kGaugeviewProgram, {"--modules", testing_support::ModuleDir(), "-o", dir, dir + "/s.png"}, {},
      dir + "/run");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
  std::ifstream in(dir + "/s.png", std::ios::binary);
  // Compared with == inside EXPECT_TRUE, so a failure prints the short message and not the bytes
  // of a picture.
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == scene)
      << "the scene was overwritten";

  std::ofstream(dir + "/t.scene", std::ios::binary) << scene;
  // These 13 bytes are what the size check at the end tells apart from a picture.
  std::ofstream(dir + "/kept", std::ios::binary) << "not a picture";
  fs::create_directory(dir + "/out");
  testing_support::TestLink link(dir + "/kept", dir + "/out/t.png");
  // Without the link the run would simply create a new t.png, and the checks below would say
  // nothing about links, so the test stops here.
  ASSERT_TRUE(link.made());
  r = testing_support::RunProgram(testing_support::kGaugeviewProgram,
                                  {"--modules", testing_support::ModuleDir(), "-o", dir + "/out", dir + "/t.scene"},
                                  {}, dir + "/run");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Followed: the file the link names holds the picture, the link stays.
  EXPECT_TRUE(cli::SameFile(dir + "/out/t.png", dir + "/kept"));
  // The file held 13 bytes before the run, so more than 100 shows that new contents arrived
  // through the link.
  EXPECT_GT(fs::file_size(dir + "/kept"), 100u);
}

// On a panel file's window, what the bench would say of its layout is said
// too: a gauge that is not drawn is never passed over in silence.
TEST(GaugeviewCli, APanelsLayoutChecksAreWarned) {
  testing_support::ScratchDirectory scratch("gaugeview_cli_");
  const std::string dir = scratch.path().string();
  std::ofstream(dir + "/panel.cfg", std::ios::binary)
      << "[Window00]\r\nsize_mm=400\r\ngauge00=Pelk.Ostrel_MPH,0,0\r\ngauge01=Pelk.Ostrel_ADF_Knob,100,0\r\n";
  // The scene names the first gauge alone, so the missing one is known from the panel file only.
  // There is no start command: the table's bench rows do without it too, whereas off the bench a
  // frame before the install is an error.
  std::ofstream(dir + "/s.scene", std::ios::binary) << "module Pelk.Ostrel_MPH\nframes 1\nshot\n";
  fs::create_directory(dir + "/run");
  testing_support::ProgramResult r = testing_support::RunProgram(
      testing_support::kGaugeviewProgram,
      {"--bench", "--animated", "--panel", dir + "/panel.cfg", "--modules", testing_support::ModuleDir(), "-o", dir,
       dir + "/s.scene"},
      {}, dir + "/run");
  // A gauge that cannot be loaded from the panel is a warning, and the run still succeeds.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string missing = "panel.cfg:4: gauge01 Pelk.Ostrel_ADF_Knob: no such module";
  const size_t at = r.err.find(missing);
  EXPECT_NE(at, std::string::npos) << r.err;
  // The second search starts one character past the first match, so it finds only a repeat. Had
  // there been no match, at + 1 would wrap round to 0 and the whole text would be searched again,
  // without a find, leaving the check above as the one that fails.
  EXPECT_EQ(r.err.find(missing, at + 1), std::string::npos) << "said twice:\n" << r.err;
  EXPECT_NE(r.err.find("gaugeview: warning: "), std::string::npos) << r.err;
}

// A scene's copy replaces a file of the folder it runs in, which outside a
// sandbox is the user's: the file as it was before the run is kept beside
// it, once, however often the run copies over it.
TEST(GaugeviewCli, ACopyKeepsTheFileItReplaces) {
  testing_support::ScratchDirectory scratch("gaugeview_cli_");
  const std::string dir = scratch.path().string();
  std::ofstream(dir + "/table.cfg", std::ios::binary) << "[maptable0]\r\nalt0=65535,9.0,1.0\r\n";
  std::ofstream(dir + "/other.cfg", std::ios::binary) << "other";
  fs::create_directories(dir + "/gauges");   // in the folder it runs in
  fs::create_directory(dir + "/run");
  // The user's file, which both copies in the scene write over.
  std::ofstream(dir + "/gauges/turvane.cfg", std::ios::binary) << "mine";
  std::ofstream(dir + "/s.scene", std::ios::binary)
      << "copy table.cfg gauges/turvane.cfg\ncopy other.cfg gauges/turvane.cfg\n"
         "module Pelk.Ostrel_MPH\nstart\nshot\n";
  // The program starts in run, which holds none of these files, so the copies can succeed only if
  // their names are taken from the scene's folder.
  testing_support::ProgramResult r = testing_support::RunProgram(
      testing_support::kGaugeviewProgram,
      {"--animated", "--modules", testing_support::ModuleDir(), "-o", dir, dir + "/s.scene"}, {}, dir + "/run");
  // A failed run would make the file checks below meaningless, so the test ends here in that case.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A file that cannot be opened reads as an empty string, so comparing with a text that is not
  // empty also catches a missing file.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(dir + "/gauges/turvane.cfg"), "other");
  // The first copy replaces "mine" with the table and the second replaces the table with "other".
  // A backup made again at the second copy would hold the table here.
  EXPECT_EQ(read(dir + "/gauges/turvane.cfg.bak"), "mine");

  // Nothing goes into the module folder, though: no gauge is replaced by
  // what a scene brings along, and no gauge's own file.
  fs::create_directory(dir + "/mods");
  // A copy of the module in a folder of its own lets the test aim at a module folder without
  // touching the real one, and puts it where the scene's relative names reach it.
  fs::copy_file(testing_support::ModulePath("Pelk.Ostrel_MPH"), dir + "/mods/Pelk.Ostrel_MPH" + host::kModuleSuffix);
  const std::string gauge = read(dir + "/mods/Pelk.Ostrel_MPH" + host::kModuleSuffix);
  // One target is the gauge's own file, the other a file that does not exist yet, reached through
  // "./", so the refusal has to cover new files and other spellings of the folder as well. Both
  // entries must be std::string for the list's type to be deduced.
  for (const std::string& dest : {"mods/Pelk.Ostrel_MPH"s + host::kModuleSuffix, "./mods/turvane.cfg"s}) {
    SCOPED_TRACE(dest);
    std::ofstream(dir + "/s.scene", std::ios::binary)
        << "copy other.cfg " << dest << "\nmodule Pelk.Ostrel_MPH\nstart\nshot\n";
    r = testing_support::RunProgram(testing_support::kGaugeviewProgram,
                                    {"--modules", dir + "/mods", "-o", dir, dir + "/s.scene"}, {}, dir + "/run");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("s.scene:1: copy writes nothing into the module folder"), std::string::npos) << r.err;
    // Compared with the bytes read before the loop, so a copy that wrote first and complained
    // afterwards would fail here.
    EXPECT_EQ(read(dir + "/mods/Pelk.Ostrel_MPH" + host::kModuleSuffix), gauge);
    EXPECT_FALSE(fs::exists(dir + "/mods/turvane.cfg"));
  }
}

}  // namespace gaugeview_cli_test
