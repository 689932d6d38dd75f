// The writer's account of the window it writes (WrittenPanelWindow): over
// a table of edits, what it tells of the window must be what the reader
// reads of the bytes it wrote, gauge by gauge with each line's number and
// text, for the bench lays out and checks the told window without reading
// the text again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/panel_config.h"

namespace panel_written_test {

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A window in words, each gauge with its line as it is in the bytes, so
// that a difference shows as the field and the line that differ.
std::vector<std::string> Described(const formats::PanelWindow& w, const std::vector<std::string>& lines) {
  std::vector<std::string> out = {
      "window " + std::to_string(w.number) + " section " + std::to_string(w.section) + " title [" + w.title + "]",
      "bitmap [" + w.bitmap + "] at line " + std::to_string(w.bitmap_line),
      "size_mm " + Num(w.size_mm) + "," + Num(w.height_mm) + " at line " +
          std::to_string(w.size_line)};
  for (size_t i = 0; i < w.gauges.size(); ++i) {
    const formats::PanelGauge& g = w.gauges[i];
    out.push_back("gauge" + std::to_string(g.number) + " " + g.name + " " + std::to_string(g.x) + "," +
                  std::to_string(g.y) + "," + std::to_string(g.width) + " at line " + std::to_string(g.line + 1) +
                  ": [" + (i < lines.size() ? lines[i] : "(no line told)") + "]");
  }
  return out;
}

struct Case {
  const char*                          what;
  std::string                          text;     // the file; "" with exists false: none yet
  int                                  window;
  std::vector<formats::PanelGaugeEdit> edits;
  formats::PanelNewWindow              fresh;
  bool                                 exists = true;
};

const std::string kPanel =
    "// my panel\r\n[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nfile=panel.bmp\r\nsize_mm=512\r\n"
    "// airspeed\r\nGAUGE00 = Mph!Airspeed, 20, +020 // fast\r\n// temperature\r\ngauge01=Egt,240,32,,later\r\n"
    "gauge02=Boost,740,40,156\r\n// end of the gauges\r\n\r\n[Window01]\r\ngauge00=Other,1,1\r\n";
// The numbers out of the file's order, the window last, no final line end.
const std::string kScattered = "[Window00]\ngauge07=A,1,1\n\n[Window01]\ngauge05=B,5,5\n// c\ngauge02=C,2,2\ngauge98=D,9,9";
// No bitmap and no size_mm: a size given goes after the header.
const std::string kBare = "[Window00]\ngauge00=A,10,10\ngauge01=B,20,20\n";
// The bitmap's and size_mm's lines among the gauges: they move as lines
// before them come and go.
const std::string kLate = "[Window00]\ngauge00=A,1,1\nfile=late.bmp\ngauge01=B,2,2\nsize_mm=400\n";

std::vector<Case> Cases() {
  return {
      {"nothing changed", kPanel, 0, {{0, "Mph", 20, 20}, {1, "Egt", 240, 32}, {2, "Boost", 740, 40}}, {}},
      {"moved: only its changed fields written", kPanel, 0,
       {{0, "Mph", 25, 20}, {1, "Egt", 240, 30}, {2, "Boost", 740, 40}}, {}},
      {"resized: a width added, one put in the empty field, one changed", kPanel, 0,
       {{0, "Mph", 20, 20, 180}, {1, "Egt", 240, 32, 90}, {2, "Boost", 740, 40, 200}}, {}},
      {"added: numbered on, after the last gauge line", kPanel, 0,
       {{0, "Mph", 20, 20}, {1, "Egt", 240, 32}, {2, "Boost", 740, 40}, {-1, "New", 4, 5, 60}, {-1, "Two", 6, 7}}, {}},
      {"removed: the lines after it move up, renumbered", kPanel, 0, {{1, "Egt", 240, 32}, {2, "Boost", 740, 40}}, {}},
      {"the last removed and one added in its place", kPanel, 0,
       {{0, "Mph", 20, 20}, {1, "Egt", 240, 32}, {-1, "New", 1, 2}}, {}},
      {"all removed", kPanel, 0, {}, {}},
      {"reordered and renamed", kPanel, 0, {{2, "Boost", 740, 40}, {0, "Renamed", 20, 20}, {1, "Egt", 240, 32}}, {}},
      {"a size given replaces the size_mm line", kPanel, 0,
       {{0, "Mph", 20, 20}, {1, "Egt", 240, 32}, {2, "Boost", 740, 40}}, {"", "", 1000.0 / 3, 250}},
      {"the other window, before none of its own lines", kPanel, 1, {{-1, "New", 3, 3}, {0, "Other", 1, 1}}, {}},
      {"numbers out of order, kept with one added up to gauge99", kScattered, 1,
       {{0, "C", 2, 2}, {1, "B", 5, 5}, {2, "D", 9, 9}, {-1, "E", 4, 4}}, {}},
      {"past gauge99: renumbered from gauge00", kScattered, 1,
       {{0, "C", 2, 2}, {1, "B", 5, 5}, {2, "D", 9, 9}, {-1, "E", 4, 4}, {-1, "F", 6, 6}}, {}},
      {"the last line, without its line end, removed and one added", kScattered, 1,
       {{0, "C", 2, 2}, {1, "B", 5, 5}, {-1, "E", 4, 4}}, {}},
      {"the last line, without its line end, moved and one added after it", kScattered, 1,
       {{0, "C", 2, 2}, {1, "B", 5, 5}, {2, "D", 10, 9}, {-1, "E", 4, 4}}, {}},
      {"without a bitmap: a size given goes after the header", kBare, 0,
       {{0, "A", 10, 10}, {1, "B", 20, 20}, {-1, "C", 30, 30}}, {"", "", 300, 200}},
      {"without a bitmap, its size not given", kBare, 0, {{1, "B", 20, 20}}, {}},
      {"a line before the bitmap's removed", kLate, 0, {{1, "B", 2, 2}}, {}},
      {"a size_mm line put before the bitmap's", "[Window00]\ngauge00=A,1,1\nfile=late.bmp\n", 0, {{0, "A", 1, 1}},
       {"", "", 200}},
      {"a new window into a file with its titles", kPanel, 2, {{-1, "Mph", 1, 1}, {-1, "Egt", 2, 2, 90}},
       {"Radio", "radio.bmp", 300}},
      {"a new window, the file's titles naming it already, no final line end", kScattered + "\n[Window Titles]\nWindow02=Old",
       2, {{-1, "Mph", 1, 1}}, {"New", "", 0}},
      {"a new window without a title into a file without titles", kBare, 3, {{-1, "Mph", 1, 1}}, {"", " spaced , comma // cut ", 120}},
      {"a new file", "", 4, {{-1, "Mph", 20, 20}, {-1, "Egt", 240, 32, 150}}, {" Main panel ", "panel.bmp", 512, 384}, false},
      {"a new file, its window empty", "", 0, {}, {"", "", 0}, false},
  };
}

TEST(PanelWritten, TellsTheWindowTheReaderReadsOfTheBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    formats::PanelFile file = c.exists ? formats::ParsePanelFile("panel.cfg", c.text) : formats::EmptyPanelFile("panel.cfg");
    formats::PanelWindow window = formats::ReadPanelWindow(file, c.window, true);
    formats::PanelWritten told = formats::WrittenPanelWindow(file, window, c.edits, c.fresh);
    EXPECT_EQ(told.bytes, formats::WritePanelWindow(file, window, c.edits, c.fresh));

    formats::PanelFile back = formats::ParsePanelFile("panel.cfg", told.bytes);
    formats::PanelWindow read = formats::ReadPanelWindow(back, c.window);
    std::vector<std::string> lines;
    for (const formats::PanelGauge& g : read.gauges) lines.push_back(std::string(back.Text(g.line)));
    EXPECT_EQ(Described(told.window, told.lines), Described(read, lines)) << told.bytes;
    EXPECT_EQ(told.lines.size(), told.window.gauges.size());
    EXPECT_TRUE(told.window.notes.empty());
  }
}

// What the reader would refuse of the bytes is refused by the writer, which
// no longer has the reader to refuse it.
TEST(PanelWritten, RefusesWhatTheReaderWouldNotRead) {
  formats::PanelFile none = formats::EmptyPanelFile("new.cfg");
  formats::PanelWindow window = formats::ReadPanelWindow(none, 0, true);
  auto refused = [&](const formats::PanelNewWindow& fresh) {
    try {
      formats::WrittenPanelWindow(none, window, {}, fresh);
    } catch (const formats::PanelError& e) {
      return std::string(e.what());
    }
    return std::string("(written)");
  };
  EXPECT_EQ(refused({"a\nb", "", 0}), "new.cfg: the title holds a control character: nothing was saved");
  EXPECT_EQ(refused({"", "a\x7f", 0}), "new.cfg: the bitmap's name holds a control character: nothing was saved");
  EXPECT_EQ(refused({"", "", 0.5}), "size_mm 0.5 is out of range (1 to 8192 mm)");
  EXPECT_EQ(refused({"", "", 100, 9000}), "size_mm's height 9000 is out of range (1 to 8192 mm)");
  EXPECT_EQ(refused({"", "", 8192.00000000001}), "(written)");   // written as 8192, which reads

  // Bytes over the reader's limit: a file just under it, one gauge added.
  std::string big = "[Window00]\n// " + std::string(formats::kPanelFileLimit - 20, '-') + "\n";
  formats::PanelFile file = formats::ParsePanelFile("big.cfg", big);
  formats::PanelWindow w = formats::ReadPanelWindow(file, 0);
  EXPECT_NO_THROW(formats::WrittenPanelWindow(file, w, {}));
  try {
    formats::WrittenPanelWindow(file, w, {{-1, "A long enough name", 0, 0}});
    ADD_FAILURE() << "written over the limit";
  } catch (const formats::PanelError& e) {
    EXPECT_EQ(std::string(e.what()), "big.cfg: over the limit of 1048576 bytes for a panel configuration");
  }
}

}  // namespace panel_written_test
