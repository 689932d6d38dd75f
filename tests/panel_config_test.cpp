// The panel configuration file: the reader on files as panel builders write
// them and on hostile ones, the layout and its checks, and the writer that
// must leave every byte it does not change as it was.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "formats/panel_config.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/special_files.h"

#include "cli/cli.h"

#include <future>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace panel_config_test {

using formats::PanelError;
using testing::HasSubstr;
using testing::StartsWith;
using namespace std::string_literals;

// Runs f and returns the text of the PanelError it throws. Other exception types pass through and
// fail the test, so a refusal of the wrong kind is not taken for the expected one.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const PanelError& e) {
    return e.what();
  }
  // A text no refusal uses, so a comparison with the expected message fails and shows that nothing
  // was thrown.
  return "(nothing refused)";
}

// What reading the file refuses, and whether as something other than a file (exit 2).
std::pair<std::string, bool> ReadError(const std::string& path) {
  // Handlers are tried in order, so the FileRefused one stands first: behind a handler that also
  // matched it, the flag would come out false.
  try {
    formats::ReadPanelFile(path);
  } catch (const cli::FileRefused& e) {
    return {e.what(), true};
  } catch (const std::exception& e) {
    return {e.what(), false};
  }
  return {"(nothing refused)", false};
}

// Parses and reads in one go. A refusal from either step reaches the caller, so tests on bad text
// need not know which of the two steps finds the fault.
formats::PanelWindow Window(const std::string& text, int window = 0) {
  return formats::ReadPanelWindow(formats::ParsePanelFile("panel.cfg", text), window);
}

// A module 200 pixels wide that says it is 100 mm, drawing just its own square.
formats::PanelGaugeSize Known(int width = 200, double mm = 100) {
  formats::PanelGaugeSize s;
  s.known = true;
  s.width = width;
  s.width_mm = mm;
  // The drawn box starts at the origin and is as high as it is wide, so overlap and edge checks
  // can be worked out from the position and one side. With the defaults the module has 2 pixels of
  // its own per millimetre.
  s.bx = s.by = 0;
  s.bw = s.bh = width;
  return s;
}

TEST(PanelConfig, ReadsTheFileAsPanelBuildersWriteIt) {
  // Upper-case section and keys, CR LF, a byte-order mark, tabs and spaces
  // around fields, comments after values, a '!' gauge name, numbers out of
  // order with a gap, and other windows before and after.
  const std::string text =
      "\xef\xbb\xbf[WINDOW TITLES]\r\nWindow00=Main panel, left\r\nWINDOW01=Radio // the stack\r\n\r\n"
      "[Window00]\r\nfile=other.bmp\r\nGAUGE00=Other,1,2\r\n\r\n"
      "[ window01 ]  // the radios\r\n"
      "FILE = radio.bmp // drawn later\r\n"
      "Size_MM=512, 384\r\n"
      "Gauge05 = Pelk.Ostrel_ADF_Crank ,\t540 , 330\r\n"
      "// the knob after the crank\r\n"
      "gauge02=Pelk.Ostrel_Dial!Tuning dial, 20,20,250 // wide\r\n"
      "gauge07=Pelk.Ostrel_ADF_Knob2,420,-30,0\r\n"
      "position=7\r\n"
      "[Window02]\r\ngauge00=Third,0,0";
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg", text);
  // The line end is taken from the text and kept with the file; the writer tests rely on it for
  // the lines they add.
  EXPECT_EQ(file.line_end, "\r\n");
  formats::PanelWindow w = formats::ReadPanelWindow(file, 1);
  // The comment after the title is cut off, while the comma in window 0's title, checked at the
  // end, is part of the title.
  EXPECT_EQ(w.title, "Radio");
  EXPECT_EQ(w.bitmap, "radio.bmp");
  EXPECT_EQ(w.size_mm, 512);
  EXPECT_EQ(w.height_mm, 384);
  // Fatal, because the rows below are indexed.
  ASSERT_EQ(w.gauges.size(), 3u);
  // PanelGauge::line counts from 0, while messages and editors count from 1, hence the + 1.
  auto row = [](const formats::PanelGauge& g) { return std::make_tuple(g.number, g.name, g.x, g.y, g.width, g.line + 1); };
  EXPECT_EQ(row(w.gauges[0]), std::make_tuple(2, std::string("Pelk.Ostrel_Dial"), 20, 20, 250, 14));
  // A line without a width reads as width 0, the same value that gauge07 writes out explicitly.
  EXPECT_EQ(row(w.gauges[1]), std::make_tuple(5, std::string("Pelk.Ostrel_ADF_Crank"), 540, 330, 0, 12));
  EXPECT_EQ(row(w.gauges[2]), std::make_tuple(7, std::string("Pelk.Ostrel_ADF_Knob2"), 420, -30, 0, 15));
  // The unknown key position=7 is passed over without a note, unlike the malformed lines in the
  // next test.
  EXPECT_TRUE(w.notes.empty()) << w.notes[0].text;
  EXPECT_EQ(formats::ReadPanelWindow(file, 0).title, "Main panel, left");
  EXPECT_EQ(formats::ReadPanelWindow(file, 2).gauges.at(0).name, "Third");
}

TEST(PanelConfig, WhatIsNotUnderstoodIsReportedWithItsLine) {
  formats::PanelWindow w = Window(
      "[Window00] extra\n"
      "gauge00=A,1,2,3,future,field\n"
      "just words\n"
      "gauge5=B,1,2\n"
      "size_mm=10,20,30\n");
  // Notes come in line order, one for each of the five lines, so the loop below can pair them by
  // index.
  ASSERT_EQ(w.notes.size(), 5u);
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "text after the section's ']'"}, {2, "fields after the width kept as they are, not read: ,future,field"},
      {3, "neither a section"}, {4, "gauge5: not a gauge line the simulator reads"}, {5, "size_mm's fields after"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w.notes[i].line, expected[i].first);
    EXPECT_NE(w.notes[i].text.find(expected[i].second), std::string::npos) << w.notes[i].text;
  }
  // gauge00 counts in spite of its extra fields, which are noted and kept. gauge5 has a single
  // digit, so it is noted and not taken as a gauge.
  EXPECT_EQ(w.gauges.size(), 1u);
}

// Hostile and broken files: each refused with the file, the line and why.
TEST(PanelConfig, RefusesHostileFilesNamingLineAndReason) {
  // The message is matched as a prefix, so a case may stop before the part of the text it does not
  // care about.
  struct Case { std::string text; int window; std::string message; };
  const std::string head = "[Window00]\nsize_mm=512\n";
  // The last case needs the s suffix on its literal: without it the string would be built from a
  // char pointer and end at the NUL byte it is meant to contain.
  const std::vector<Case> cases = {
      {head + "gauge00=A,2147483647,0\n", 0, "panel.cfg:3: gauge00: x 2147483647 is out of range (-16384 to 16384)"},
      {head + "gauge00=A,0,-99999999999999999999999\n", 0, "panel.cfg:3: gauge00: y -99999999999999999999999 is out of range"},
      {head + "gauge00=A,0,0,100000\n", 0, "panel.cfg:3: gauge00: width 100000 is out of range (0 to 8192)"},
      {head + "gauge00=A,0,0,-1\n", 0, "panel.cfg:3: gauge00: width -1 is out of range"},
      {head + "gauge00=A,12abc,0\n", 0, "panel.cfg:3: gauge00: x is not a whole number: 12abc"},
      {head + "gauge00=A,0x10,0\n", 0, "panel.cfg:3: gauge00: x is not a whole number: 0x10"},
      {head + "gauge00=A,1\n", 0, "panel.cfg:3: gauge00: a gauge line is gauge00=name,x,y[,width]"},
      {head + "gauge00=,1,2\n", 0, "panel.cfg:3: gauge00: a gauge line is"},
      {head + "gauge00=!Name,1,2\n", 0, "panel.cfg:3: gauge00: no module name before the '!'"},
      {head + "gauge00=" + std::string(300, 'n') + ",1,2\n", 0, "panel.cfg:3: gauge00: a name of 300 bytes"},
      {head + "gauge03=A,1,2\nGAUGE03=B,1,2\n", 0, "panel.cfg:4: GAUGE03 again (first at line 3)"},
      {head + "gauge100=A,1,2\n", 0, "panel.cfg:3: gauge100: a window holds at most 100 gauges"},
      {"[Window00]\nsize_mm=1e9\n", 0, "panel.cfg:2: size_mm 1e9 is out of range (1 to 8192 mm)"},
      {"[Window00]\nsize_mm=0.0001\n", 0, "panel.cfg:2: size_mm 0.0001 is out of range"},
      {"[Window00]\nsize_mm=nan\n", 0, "panel.cfg:2: size_mm is not a number: nan"},
      {"[Window00]\nsize_mm=inf\n", 0, "panel.cfg:2: size_mm is not a number: inf"},
      {"[Window00]\nsize_mm=1e999\n", 0, "panel.cfg:2: size_mm 1e999 is out of range"},
      {"[Window00]\nsize_mm=512,0\n", 0, "panel.cfg:2: size_mm's height 0 is out of range"},
      {"[Window00]\n[window00]\n", 0, "panel.cfg:2: section [Window00] again (first at line 1)"},
      {"[Window00]\n", 1, "panel.cfg: no section [Window01]"},
      {"[Window00]\nfile=a\0b.bmp\n"s, 0, "panel.cfg:2: a NUL byte"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, since one case carries a name of 300.
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(ErrorOf([&] { Window(c.text, c.window); }).substr(0, c.message.size()), c.message);
  }
  // 10,000 gauge lines: refused at the 101st, not read to the end.
  std::string many = head;
  // Gives two digits below 100 and as many as needed above: i = 5 makes gauge05, 99 makes gauge99
  // and 100 makes gauge100. The numbers are all different, so the refusal is about the count and
  // not about a repeated gauge.
  for (int i = 0; i < 10000; ++i) many += "gauge" + std::to_string(i < 10 ? 0 : i / 10) + std::to_string(i % 10) + "=A,1,2\n";
  EXPECT_NE(ErrorOf([&] { Window(many); }).find("a window holds at most 100 gauges"), std::string::npos);
  // One byte over the limit, the smallest text that must be refused. The name given to
  // ParsePanelFile is the one the message starts with.
  EXPECT_NE(ErrorOf([&] { formats::ParsePanelFile("big.cfg", std::string(formats::kPanelFileLimit + 1, '\n')); })
                .find("big.cfg: over the limit of 1048576 bytes"),
            std::string::npos);
}

TEST(PanelConfig, ReadsOnlyRegularFiles) {
  testing_support::ScratchDirectory dir;
  std::filesystem::create_directory("folder.cfg");
  // The second half of the pair tells a refusal for not being a file (true) from an ordinary read
  // error (false).
  EXPECT_EQ(ReadError("folder.cfg"), std::make_pair(std::string("folder.cfg: is a folder, not a file"), true));
  EXPECT_THAT(ReadError("absent.cfg").first, StartsWith("absent.cfg: "));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream("big.cfg", std::ios::binary) << std::string(formats::kPanelFileLimit + 1, ' ');
  EXPECT_THAT(ReadError("big.cfg").first, StartsWith("big.cfg: larger than 1 MiB"));
  // A named pipe nobody writes to: refused at once, never waited on (should
  // the reader wait natively, the test opens the pipe's other end to let it
  // go); a loop of links refused as such.  In both builds.
  testing_support::SpecialFile pipe(testing_support::SpecialFile::kNamedPipe);
  testing_support::SpecialFile loop(testing_support::SpecialFile::kLinkLoop);
  // Without both special files the checks below would prove nothing, so the test stops here.
  ASSERT_TRUE(pipe.made() && loop.made());
  const std::string pipe_path = cli::NativePath(pipe.path());
  // The read runs on a thread of its own, so that this one is free to notice a reader that hangs
  // and to release it.
  auto read = std::async(std::launch::async, [&] { return ReadError(pipe_path); });
#if !defined(_WIN32)
  // The time limit is generous for a refusal that should be immediate, so a slow machine does not
  // fail the test.
  if (read.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    ADD_FAILURE() << "the reader waits on a named pipe";
    // Opening the write end lets a reader blocked in open go on, and closing it gives that reader
    // an end of file. Without this, read.get() below would wait for ever and the failure would
    // never be reported.
    close(open(pipe_path.c_str(), O_WRONLY));
  }
#endif
  EXPECT_EQ(read.get(), std::make_pair(pipe_path + ": is a named pipe, not a file", true));
  auto [message, refused] = ReadError(cli::NativePath(loop.path()));
  // The wording around this phrase is left open, so it is searched for, while the flag is checked
  // exactly.
  EXPECT_THAT(message, HasSubstr("a loop of links"));
  EXPECT_TRUE(refused);
  // Where a file not there is a new one (the bench's --panel), only a file
  // not there is: the rest is refused as above, in both builds.
  EXPECT_FALSE(formats::ReadPanelFileOrNew("absent.cfg").exists);
  // The path is kept for a file that does not exist yet, so that it can be written there later.
  EXPECT_TRUE(formats::ReadPanelFileOrNew("big.cfg.new").path == "big.cfg.new");
  for (const std::string& path : {std::string("folder.cfg"), pipe_path, cli::NativePath(loop.path())})
    EXPECT_THROW(formats::ReadPanelFileOrNew(path), cli::FileRefused) << path;
}

TEST(PanelConfig, LaysOutByTheBitmapOrAtOnePixelPerMillimetre) {
  const std::string text = "[Window00]\nfile=panel.bmp\nsize_mm=512\ngauge00=A,10,20\ngauge01=B,300,20,150\n";
  formats::PanelFile file = formats::ParsePanelFile("dir/panel.cfg", text);
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  std::vector<formats::PanelGaugeSize> sizes = {Known(), Known()};

  // The fields are the path, the width and height in pixels, and an error text that is empty when
  // the bitmap was read.
  formats::PanelBitmap bitmap{formats::PanelBitmapPath(file, w), 1024, 768, ""};
  // The bitmap's name is taken relative to the folder of the configuration file, not to the
  // current directory: dir/panel.cfg with panel.bmp gives dir/panel.bmp, made absolute.
  EXPECT_EQ(bitmap.path, (std::filesystem::absolute("dir") / "panel.bmp").lexically_normal().string());
  // The scale is the bitmap's width over size_mm: 1024 / 512 = 2 pixels per millimetre. sizes runs
  // parallel to w.gauges, one entry for each gauge in the same order.
  formats::PanelLayout by_bitmap = formats::LayOutPanelWindow(file, w, bitmap, sizes);
  EXPECT_EQ(std::make_tuple(by_bitmap.width, by_bitmap.height, by_bitmap.notice), std::make_tuple(1024, 768, std::string()));
  // 100 mm at 2 pixels a millimetre; the explicit width as given.
  EXPECT_EQ(std::make_tuple(by_bitmap.gauges[0].pw, by_bitmap.gauges[0].px, by_bitmap.gauges[1].pw), std::make_tuple(200, 10, 150));

  // A width and height of 0 with an error text stand for a bitmap that could not be read. The
  // layout must then fall back and not refuse the window.
  formats::PanelBitmap absent{bitmap.path, 0, 0, bitmap.path + ": no such file"};
  formats::PanelLayout by_mm = formats::LayOutPanelWindow(file, w, absent, sizes);
  EXPECT_EQ(by_mm.width, 512);
  // Without a bitmap or a second size_mm field there is no height to go by. gauge00 ends at 20 +
  // 100 = 120 and gauge01 at 20 + 150 = 170, so the lower end wins.
  EXPECT_EQ(by_mm.height, 20 + 150);   // as far down as the gauges reach
  EXPECT_EQ(by_mm.gauges[0].pw, 100);
  // The scale is drawn pixels over the module's own: 100 / 200.
  EXPECT_DOUBLE_EQ(by_mm.gauges[0].scale, 0.5);
  // The error text starts with the bitmap's path, and the notice must name that path once, so just
  // the reason goes in the brackets.
  EXPECT_EQ(by_mm.notice, "the background bitmap " + bitmap.path +
                              " was not read (no such file): the window is laid out at one pixel per millimetre of "
                              "its size_mm=512");
}

TEST(PanelConfig, RefusesLayoutsOverThePixelCaps) {
  // Parsing and reading stay outside ErrorOf: a refusal there would escape and fail the test, so
  // what is returned can come from the layout alone.
  auto refused = [](const std::string& text, int bitmap_width, int bitmap_height, size_t gauges) {
    formats::PanelFile file = formats::ParsePanelFile("panel.cfg", text);
    formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
    std::vector<formats::PanelGaugeSize> sizes(gauges, Known());
    return ErrorOf([&] { formats::LayOutPanelWindow(file, w, {"/p/panel.bmp", bitmap_width, bitmap_height, ""}, sizes); });
  };
  // A tiny size_mm against a bitmap: 100 mm would be 102,400 pixels wide.
  EXPECT_THAT(refused("[Window00]\nfile=panel.bmp\nsize_mm=1\ngauge00=A,0,0\n", 1024, 768, 1),
              StartsWith("panel.cfg:4: gauge00 A would be drawn 102400 x 102400 pixels (its 100 mm at 1024 pixels a "
                         "millimetre (size_mm=1)), over the limit"));
  EXPECT_THAT(refused("[Window00]\nfile=panel.bmp\n", 16384, 16384, 0),
              StartsWith("panel.cfg:2: the background bitmap /p/panel.bmp is 16384 x 16384 pixels, over the limit"));
  // Each gauge within its cap, all of them together over the window's.
  std::string many = "[Window00]\n";
  for (int i = 0; i < 100; ++i) many += "gauge" + std::to_string(i / 10) + std::to_string(i % 10) + "=A,0,0,2048\n";
  EXPECT_NE(refused(many, 4096, 4096, 100).find("panel.cfg:6: the gauges up to here would be drawn in 20971520 pixels"),
            std::string::npos);
  // The product of the sides is taken in 64 bits: 8192 x 8192 is over, not wrapped below.
  EXPECT_NE(refused("[Window00]\ngauge00=A,0,0,8192\n", 0, 0, 1).find("8192 x 8192 pixels"), std::string::npos);
}

TEST(PanelConfig, ChecksOverlapOutsideMissingAndOrder) {
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg",
                                              "[Window00]\nfile=panel.bmp\nsize_mm=512\n"
                                              "gauge00=Pelk.Ostrel_ADF_Knob,0,0\n"
                                              "gauge01=Knob,10,10\n"
                                              "gauge02=Other,900,650\n"
                                              "gauge03=Crank,750,500\n");
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  // A gauge whose module was not found: it still needs an entry, because sizes must stay parallel
  // to the window's gauges.
  formats::PanelGaugeSize missing;
  missing.missing = true;
  std::vector<formats::PanelGaugeSize> sizes = {missing, Known(), Known(), Known()};
  // Knob reads a variable that Crank registers, but Knob comes first in the file. That is the
  // wrong order the check has to find.
  sizes[1].reads = {"crank_pos"};
  sizes[3].registers = {"crank_pos"};
  // At 2 pixels per millimetre each known gauge is 200 x 200. Other covers 900..1100 x 650..850
  // and Crank 750..950 x 500..700, so they share 900..950 x 650..700, and Other passes both the
  // right and the lower edge of the window.
  formats::PanelLayout layout = formats::LayOutPanelWindow(file, w, {"/p/panel.bmp", 1024, 768, ""}, sizes);
  // The last argument lists the modules there are to suggest from. Pelk.Ostrel_ADF_Knob is one
  // character short of Pelk.Ostrel_ADF_Knob2, the closest name in the list.
  auto checks = formats::CheckPanelLayout(file, w, layout, sizes,
                                       {"Crank", "Pelk.Ostrel_ADF_Crank", "Pelk.Ostrel_ADF_Knob2", "Pelk.Ostrel_MPH"});
  std::vector<std::string> texts;
  // Each check is flattened to one string, so a single comparison covers kind, line, text and the
  // order of the results, and a failure prints them all.
  for (const formats::PanelCheck& c : checks) texts.push_back(c.kind + " " + std::to_string(c.line) + ": " + c.text);
  // The missing gauge overlaps nothing: where it would draw is not known.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "missing 4: gauge00 Pelk.Ostrel_ADF_Knob: no such module in the module folder; did you mean "
                       "Pelk.Ostrel_ADF_Knob2?",
                       "order 5: gauge01 Knob is listed before gauge03 Crank (line 7), whose named variable crank_pos "
                       "it reads from its start: it finds nothing there. List them in the order Crank, Knob, Other",
                       "outside 6: gauge02 Other reaches outside the window (1024 x 768): it covers 900..1100 x 650..850",
                       "overlap 6: gauge02 Other and gauge03 Crank (line 7) overlap by 50 x 50 pixels at 900,650",
                   }));
  // Nothing near enough: no guess.
  auto unlike = formats::CheckPanelLayout(file, w, layout, sizes, {"Zzzzzzzzzzzzzz"});
  // Entry 0 is again the missing gauge: the candidates do not change the order of the checks, just
  // the end of this text.
  EXPECT_EQ(unlike[0].text.find("did you mean"), std::string::npos);
}

// Gauges that only touch do not overlap, and one that ends exactly at the
// window's edge is inside it: 200 x 200 pixels each, side by side, the last
// in the window's corner.
TEST(PanelConfig, GaugesThatOnlyTouchOrEndAtTheEdgeAreNotFlagged) {
  // Size 512 mm on a 1024-pixel bitmap gives 2 pixels per millimetre, so 100 mm gauges are 200
  // pixels wide. A ends at x = 200 where B begins, and at y = 200 where C begins.
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg",
                                                    "[Window00]\nfile=panel.bmp\nsize_mm=512\n"
                                                    "gauge00=A,0,0\ngauge01=B,200,0\ngauge02=C,0,200\n"
                                                    "gauge03=D,824,568\n");
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  std::vector<formats::PanelGaugeSize> sizes(4, Known());
  formats::PanelLayout layout = formats::LayOutPanelWindow(file, w, {"/p/panel.bmp", 1024, 768, ""}, sizes);
  // Checks the premise first: 824 + 200 = 1024 and 568 + 200 = 768. If D did not end exactly on
  // the edge, the empty result below would not test the boundary.
  ASSERT_EQ(std::make_tuple(layout.gauges[3].px + layout.gauges[3].pw, layout.gauges[3].py + layout.gauges[3].ph),
            std::make_tuple(1024, 768));
  // All four names are offered as modules and none reads a variable, so a finding here could come
  // just from the geometry.
  EXPECT_THAT(formats::CheckPanelLayout(file, w, layout, sizes, {"A", "B", "C", "D"}), testing::IsEmpty());
}

// ---- the writer ---------------------------------------------------------------

// Files shaped as panel builders' are: each with the window to edit.
struct Shape { const char* name; std::string text; int window; };
// Built once on the first call and kept for the whole run, so the returned reference stays valid.
// A new shape should keep its gauges apart in number and be readable for the window it names.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"LF, comments between and after gauge lines",
       "// my panel\n[Window Titles]\nWindow00=Main\n\n[Window00]\nfile=panel.bmp\nsize_mm=512\n"
       "// airspeed\ngauge00=Pelk.Ostrel_MPH,20,20\n// temperature\ngauge01=Pelk.Ostrel_EGT,240,32 // hot\n"
       "gauge02=boostgauge,740,40,156\n// end of the gauges\n\n",
       0},
      {"CR LF, tabs, spaces after commas, upper-case keys",
       "[WINDOW00]\r\nFILE=panel.bmp\r\nSIZE_MM=512\r\nGAUGE00 =\tPelk.Ostrel_MPH, 20, 20\r\n"
       "GAUGE01=Pelk.Ostrel_EGT ,\t240 ,32 , 200\r\n",
       0},
      {"gaps in the numbering, other windows before and after, no final line end",
       "[Window00]\ngauge00=Other,1,1\n\n[Window01]\nsize_mm=400\ngauge03=Pelk.Ostrel_MPH,20,20\n"
       "gauge07=Pelk.Ostrel_EGT,240,32\ngauge12=boostgauge,1,2\n\n[Window02]\ngauge00=Third,0,0",
       1},
      {"a gauge line with an unknown trailing field, a '!' name",
       "[Window00]\nsize_mm=512\ngauge00=Pelk.Ostrel_MPH!Airspeed,20,20,,future\ngauge01=Pelk.Ostrel_EGT,240,32,90,x,y\n",
       0},
  };
  return shapes;
}

// The edit list that asks for no change. The first field is the gauge's index in w.gauges, not its
// number: in a window with gauge03, gauge07 and gauge12 the indices are 0, 1 and 2. An empty width
// leaves the width field as written, including one that is absent.
std::vector<formats::PanelGaugeEdit> Unchanged(const formats::PanelWindow& w) {
  std::vector<formats::PanelGaugeEdit> edits;
  for (size_t i = 0; i < w.gauges.size(); ++i)
    edits.push_back({int(i), w.gauges[i].name, w.gauges[i].x, w.gauges[i].y, std::nullopt});
  return edits;
}

// The lines of a, and of b, that differ, as "line: a | b".
std::vector<std::string> Differences(const std::string& a, const std::string& b) {
  // Each piece keeps its line feed, and a last line without one is added as it is. A changed line
  // end or a lost final one therefore shows up as a difference.
  auto lines = [](const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1) out.push_back(s.substr(from, nl + 1 - from));
    if (from < s.size()) out.push_back(s.substr(from));
    return out;
  };
  std::vector<std::string> la = lines(a), lb = lines(b), out;
  // Runs to the longer of the two, with a missing line taken as empty, so added or removed lines
  // are reported too. Lines are matched by position: one inserted line makes the lines after it
  // differ as well.
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    std::string x = i < la.size() ? la[i] : "", y = i < lb.size() ? lb[i] : "";
    if (x != y) out.push_back(std::to_string(i + 1) + ": " + x + " | " + y);
  }
  return out;
}

TEST(PanelConfigWriter, ChangesOnlyTheMovedGaugesLine) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.name);
    formats::PanelFile file = formats::ParsePanelFile("panel.cfg", s.text);
    formats::PanelWindow w = formats::ReadPanelWindow(file, s.window);
    // An edit list without changes must give back the text byte for byte, including a missing
    // final line end.
    EXPECT_EQ(formats::WritePanelWindow(file, w, Unchanged(w)), s.text);

    for (size_t moved = 0; moved < w.gauges.size(); ++moved) {
      std::vector<formats::PanelGaugeEdit> edits = Unchanged(w);
      // The two offsets differ in size and sign, so swapped fields would be seen. From 1,2 the
      // move leads to 21,-3, which covers a negative position too.
      edits[moved].x += 20;
      edits[moved].y -= 5;
      std::string out = formats::WritePanelWindow(file, w, edits);
      std::vector<std::string> diff = Differences(s.text, out);
      // Fatal, because diff[0] is read next; the whole output is printed to show what else
      // changed.
      ASSERT_EQ(diff.size(), 1u) << out;
      // Takes the number before the colon and compares it with the gauge's line, counted from 1.
      EXPECT_EQ(diff[0].substr(0, diff[0].find(':')), std::to_string(w.gauges[moved].line + 1));
      // It reads back as moved, the rest as it was.
      formats::PanelWindow again = formats::ReadPanelWindow(formats::ParsePanelFile("panel.cfg", out), s.window);
      ASSERT_EQ(again.gauges.size(), w.gauges.size());
      for (size_t i = 0; i < w.gauges.size(); ++i) {
        const formats::PanelGauge &a = w.gauges[i], &b = again.gauges[i];
        EXPECT_EQ(std::make_tuple(b.number, b.name, b.x, b.y, b.width),
                  std::make_tuple(a.number, a.name, a.x + (i == moved ? 20 : 0), a.y - (i == moved ? 5 : 0), a.width));
      }
    }
  }
}

TEST(PanelConfigWriter, KeepsTheLinesStyleWhenAFieldChanges) {
  const std::string text = "[Window00]\r\nGAUGE00 =\tPelk.Ostrel_MPH, 20, 20 // airspeed\r\ngauge01=B,1,2,,tail\r\n";
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg", text);
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  std::vector<formats::PanelGaugeEdit> edits = Unchanged(w);
  edits[0].width = 180;   // the line had none: added after y, spaced as the others
  edits[1].width = 90;    // into the empty field, the unknown one kept
  // The tab after the equals sign, the comment and the CR LF must survive. The new width gets a
  // space after its comma because x and y have one, and in the second line it fills the empty
  // field before tail.
  EXPECT_EQ(formats::WritePanelWindow(file, w, edits),
            "[Window00]\r\nGAUGE00 =\tPelk.Ostrel_MPH, 20, 20, 180 // airspeed\r\ngauge01=B,1,2,90,tail\r\n");
  // Numbers as the builder wrote them stay so in a line that changes: only
  // the field whose value changed is written anew.
  const std::string written = "[Window00]\r\ngauge00=C, +020 , 007\r\ngauge01=D,+10,-05,0120\r\n";
  formats::PanelFile f = formats::ParsePanelFile("panel.cfg", written);
  formats::PanelWindow fw = formats::ReadPanelWindow(f, 0);
  std::vector<formats::PanelGaugeEdit> moved = Unchanged(fw);
  // x changes from 20 to 25 and is written plainly, with the spaces around it kept; y stays 007.
  // In the other line -05 becomes -6, while +10 and 0120 stay.
  moved[0].x = 25;
  moved[1].y = -6;
  EXPECT_EQ(formats::WritePanelWindow(f, fw, moved), "[Window00]\r\ngauge00=C, 25 , 007\r\ngauge01=D,+10,-6,0120\r\n");
  // Renumbered, their fields stay as written.
  std::vector<formats::PanelGaugeEdit> swapped = {Unchanged(fw)[1], Unchanged(fw)[0]};
  EXPECT_EQ(formats::WritePanelWindow(f, fw, swapped), "[Window00]\r\ngauge01=C, +020 , 007\r\ngauge00=D,+10,-05,0120\r\n");
}

TEST(PanelConfigWriter, AddsRemovesAndRenumbersInListOrder) {
  const std::string text =
      "[Window00]\nsize_mm=512\n// crank\ngauge00=Crank,1,1\n// knob\ngauge01=Knob,2,2\ngauge02=Ident,3,3\n"
      "// after\n\n[Window01]\ngauge00=X,0,0\n";
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg", text);
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  // In an edit the first field is the index of an existing gauge, or -1 for a new one. The fields
  // left out, such as the width in most of these, count as not given.
  struct Case { const char* what; std::vector<formats::PanelGaugeEdit> edits; std::string expected; };
  const std::vector<Case> cases = {
      {"added at the end: numbered after the last, after the last gauge line",
       {{0, "Crank", 1, 1}, {1, "Knob", 2, 2}, {2, "Ident", 3, 3}, {-1, "New", 4, 5, 60}},
       "[Window00]\nsize_mm=512\n// crank\ngauge00=Crank,1,1\n// knob\ngauge01=Knob,2,2\ngauge02=Ident,3,3\n"
       "gauge03=New,4,5,60\n// after\n\n[Window01]\ngauge00=X,0,0\n"},
      {"one removed: its line goes, the rest numbered from 00 without a gap",
       {{1, "Knob", 2, 2}, {2, "Ident", 3, 3}},
       "[Window00]\nsize_mm=512\n// crank\n// knob\ngauge00=Knob,2,2\ngauge01=Ident,3,3\n"
       "// after\n\n[Window01]\ngauge00=X,0,0\n"},
      {"reordered: each line keeps its place and comment, numbered as listed",
       {{1, "Knob", 2, 2}, {0, "Crank", 1, 1}, {2, "Ident", 3, 3}},
       "[Window00]\nsize_mm=512\n// crank\ngauge01=Crank,1,1\n// knob\ngauge00=Knob,2,2\ngauge02=Ident,3,3\n"
       "// after\n\n[Window01]\ngauge00=X,0,0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases start from the same file and w, so the result of one has no effect on the next.
    EXPECT_EQ(formats::WritePanelWindow(file, w, c.edits), c.expected);
  }
  // The numbers are kept up to the last there is, gauge99.
  const std::string high = "[Window00]\ngauge05=Crank,1,1\ngauge98=Knob,2,2\n";
  formats::PanelFile hf = formats::ParsePanelFile("panel.cfg", high);
  formats::PanelWindow hw = formats::ReadPanelWindow(hf, 0);
  EXPECT_EQ(formats::WritePanelWindow(hf, hw, {{0, "Crank", 1, 1}, {1, "Knob", 2, 2}, {-1, "New", 4, 5}}),
            "[Window00]\ngauge05=Crank,1,1\ngauge98=Knob,2,2\ngauge99=New,4,5\n");
  // A second new gauge would need number 100, which a window cannot have. The whole window is then
  // numbered afresh from 00, and the old lines still keep their places.
  EXPECT_EQ(formats::WritePanelWindow(hf, hw, {{0, "Crank", 1, 1}, {1, "Knob", 2, 2}, {-1, "New", 4, 5}, {-1, "Two", 6, 7}}),
            "[Window00]\ngauge00=Crank,1,1\ngauge01=Knob,2,2\ngauge02=New,4,5\ngauge03=Two,6,7\n");
  // A comma in a name would split it into two fields when the file is read back, so the writer
  // refuses it.
  EXPECT_NE(ErrorOf([&] { formats::WritePanelWindow(file, w, {{-1, "a,b", 0, 0}}); }).find("holds a character"),
            std::string::npos);
  // The writer refuses positions the reader would reject, so it cannot produce a file that fails
  // to open again.
  EXPECT_NE(ErrorOf([&] { formats::WritePanelWindow(file, w, {{0, "Crank", 99999, 0}}); }).find("x 99999 out of range"),
            std::string::npos);
  // Index 0 appears twice. One existing line cannot stand for two gauges, so the list is refused.
  EXPECT_NE(ErrorOf([&] { formats::WritePanelWindow(file, w, {{0, "Crank", 1, 1}, {0, "Crank", 1, 1}}); })
                .find("listed twice"),
            std::string::npos);
}

TEST(PanelConfigWriter, WritesANewWindowWithItsTitle) {
  // Index -1 marks a gauge without a line yet, and with no width given its line ends after y.
  formats::PanelGaugeEdit mph{-1, "Pelk.Ostrel_MPH", 20, 20};
  formats::PanelFile none = formats::EmptyPanelFile("new.cfg");
  // The true lets the section be absent, which the reader otherwise refuses. The last argument
  // holds the title, the bitmap and size_mm for the section to be created.
  std::string made = formats::WritePanelWindow(none, formats::ReadPanelWindow(none, 3, true), {mph}, {"Main panel", "panel.bmp", 512});
  // With no text to take a style from, the new file gets CR LF line ends. The title goes under its
  // own section, with the window's number in two digits.
  EXPECT_EQ(made, "[Window Titles]\r\nWindow03=Main panel\r\n\r\n[Window03]\r\nfile=panel.bmp\r\nsize_mm=512\r\n"
                  "gauge00=Pelk.Ostrel_MPH,20,20\r\n");
  // Read back without the true, so the section must really be there.
  formats::PanelWindow back = formats::ReadPanelWindow(formats::ParsePanelFile("new.cfg", made), 3);
  EXPECT_EQ(std::make_tuple(back.title, back.bitmap, back.size_mm, back.gauges.size()),
            std::make_tuple(std::string("Main panel"), std::string("panel.bmp"), 512.0, size_t(1)));

  // Into a file that has other windows and its titles: the title joins them.
  formats::PanelFile file = formats::ParsePanelFile("panel.cfg", "[Window Titles]\nWindow00=Main\n\n[Window00]\ngauge00=A,1,1");
  // An empty bitmap name writes no file= line, and the lines added follow the file's LF and not
  // the CR LF of a new file. The title goes after the last one there, inside its section.
  EXPECT_EQ(formats::WritePanelWindow(file, formats::ReadPanelWindow(file, 1, true), {mph}, {"Radio", "", 300}),
            "[Window Titles]\nWindow00=Main\nWindow01=Radio\n\n[Window00]\ngauge00=A,1,1\n\n[Window01]\nsize_mm=300\n"
            "gauge00=Pelk.Ostrel_MPH,20,20\n");
}

}  // namespace panel_config_test
