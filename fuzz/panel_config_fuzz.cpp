// libFuzzer target for the panel configuration reader, its layout and its
// writer (formats/panel_config.h).
//
// Input: the first byte picks the window (byte % 3, [Window00] to
// [Window02]) and the gauge to move (byte / 3, modulo the window's count);
// the remaining bytes are the whole panel.cfg.  A file or window the reader
// refuses must be refused with a PanelError and nothing else.  For a window
// it reads, a broken invariant traps:
//   - written back with no change, the file comes back byte for byte;
//   - with one gauge moved and given a width, only that gauge's line differs
//     (the bytes before it and after it are the same), and reading the result
//     gives the same gauges, numbers and names, that one moved and sized;
//   - with the list reversed, the result reads back as that list, numbered
//     gauge00 on in its order (a single gauge keeps its number);
//   - laid out (without its bitmap, each module 200 pixels and 100 mm) and
//     checked, the layout has a placement per gauge inside the caps, or is
//     refused with a PanelError.
// A window the file lacks is written as a new one, which must read back.
// Whatever is written, the window the writer tells of it is the one read
// back: each gauge's number, name, place, width, line and line text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/panel_config.h"

namespace {

#define REQUIRE(condition) \
  do {                     \
    if (!(condition)) __builtin_trap(); \
  } while (0)

std::vector<formats::PanelGaugeEdit> Unchanged(const formats::PanelWindow& w) {
  std::vector<formats::PanelGaugeEdit> edits;
  for (size_t i = 0; i < w.gauges.size(); ++i)
    edits.push_back({int(i), w.gauges[i].name, w.gauges[i].x, w.gauges[i].y, std::nullopt});
  return edits;
}

formats::PanelWindow Reread(const std::string& bytes, int window) {
  try {
    return formats::ReadPanelWindow(formats::ParsePanelFile("panel.cfg", bytes), window);
  } catch (const formats::PanelError&) {
    __builtin_trap();   // what the writer wrote must read back
  }
}

// What the writer tells of the window it writes, checked against what
// the reader reads of the bytes; the bytes.
std::string Told(const formats::PanelFile& file, const formats::PanelWindow& w,
                 const std::vector<formats::PanelGaugeEdit>& edits, const formats::PanelNewWindow& fresh = {}) {
  formats::PanelWritten told = formats::WrittenPanelWindow(file, w, edits, fresh);
  formats::PanelFile back;
  formats::PanelWindow read;
  try {
    back = formats::ParsePanelFile("panel.cfg", told.bytes);
    read = formats::ReadPanelWindow(back, w.number);
  } catch (const formats::PanelError&) {
    __builtin_trap();
  }
  const formats::PanelWindow& t = told.window;
  REQUIRE(t.number == read.number && t.section == read.section && t.title == read.title && t.bitmap == read.bitmap);
  REQUIRE(t.bitmap_line == read.bitmap_line && t.size_line == read.size_line);
  REQUIRE(t.size_mm == read.size_mm && t.height_mm == read.height_mm);
  REQUIRE(t.gauges.size() == read.gauges.size() && told.lines.size() == read.gauges.size());
  for (size_t i = 0; i < read.gauges.size(); ++i) {
    const formats::PanelGauge &a = t.gauges[i], &b = read.gauges[i];
    REQUIRE(a.number == b.number && a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width);
    REQUIRE(a.line == b.line && told.lines[i] == back.Text(b.line));
  }
  return told.bytes;
}

void Layout(const formats::PanelFile& file, const formats::PanelWindow& w) {
  std::vector<formats::PanelGaugeSize> sizes(w.gauges.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    formats::PanelGaugeSize& s = sizes[i];
    s.known = i % 3 != 2;
    s.missing = !s.known;
    s.width = 200, s.width_mm = 100, s.bx = -int(i % 5), s.by = 0, s.bw = 200, s.bh = 150;
    if (i % 4 == 0) s.reads = {"shared"};
    if (i % 4 == 3) s.registers = {"shared"};
  }
  try {
    formats::PanelLayout layout = formats::LayOutPanelWindow(file, w, {"/panel.bmp", 0, 0, "not there"}, sizes);
    REQUIRE(layout.gauges.size() == w.gauges.size());
    REQUIRE(layout.width >= 1 && layout.width <= formats::kPanelMaxSide);
    REQUIRE(layout.height >= 1 && layout.height <= formats::kPanelMaxSide);
    REQUIRE(int64_t(layout.width) * layout.height <= formats::kPanelMaxWindowPixels);
    for (const formats::PanelPlacement& p : layout.gauges)
      REQUIRE(p.pw >= 1 && p.ph >= 1 && int64_t(p.pw) * p.ph <= formats::kPanelMaxGaugePixels);
    formats::CheckPanelLayout(file, w, layout, sizes, {"Pelk.Ostrel_MPH", "Pelk.Ostrel_ADF_Knob2", "A"});
  } catch (const formats::PanelError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int number = data[0] % 3;
  const size_t pick = data[0] / 3;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  formats::PanelFile file;
  formats::PanelWindow w;
  try {
    file = formats::ParsePanelFile("panel.cfg", bytes);
    w = formats::ReadPanelWindow(file, number, true);
  } catch (const formats::PanelError&) {
    return 0;
  }

  if (w.section < 0) {
    std::string made = Told(file, w, {{-1, "Pelk.Ostrel_MPH", 20, 30, 100}}, {"New", "panel.bmp", 512});
    REQUIRE(made.compare(0, bytes.size(), bytes) == 0 || file.Find("window titles") >= 0);
    formats::PanelWindow fresh = Reread(made, number);
    REQUIRE(fresh.gauges.size() == 1 && fresh.gauges[0].name == "Pelk.Ostrel_MPH" && fresh.gauges[0].width == 100);
    REQUIRE(fresh.bitmap == "panel.bmp" && fresh.size_mm == 512);
    return 0;
  }

  try {
    Told(file, w, Unchanged(w), {"", "", 300.5, 200});   // its size_mm line made anew, or put after its header
  } catch (const formats::PanelError&) {
    // over the file's limit with it
  }
  REQUIRE(formats::WritePanelWindow(file, w, Unchanged(w)) == bytes);
  Layout(file, w);
  if (w.gauges.empty()) return 0;

  // One gauge moved and sized.
  const size_t k = pick % w.gauges.size();
  std::vector<formats::PanelGaugeEdit> edits = Unchanged(w);
  edits[k].x = w.gauges[k].x < 0 ? w.gauges[k].x + 7 : w.gauges[k].x - 7;
  edits[k].y = w.gauges[k].y < 0 ? w.gauges[k].y + 3 : w.gauges[k].y - 3;
  edits[k].width = w.gauges[k].width == 77 ? 78 : 77;
  std::string moved = Told(file, w, edits);
  const formats::PanelLine& line = file.lines[w.gauges[k].line];
  size_t after = bytes.size() - (line.begin + line.length);
  REQUIRE(moved.size() >= line.begin + after);
  REQUIRE(moved.compare(0, line.begin, bytes, 0, line.begin) == 0);
  REQUIRE(moved.compare(moved.size() - after, after, bytes, line.begin + line.length, after) == 0);
  formats::PanelWindow again = Reread(moved, number);
  REQUIRE(again.gauges.size() == w.gauges.size());
  for (size_t i = 0; i < w.gauges.size(); ++i) {
    const formats::PanelGauge &a = w.gauges[i], &b = again.gauges[i];
    REQUIRE(a.number == b.number && a.name == b.name && a.line == b.line);
    REQUIRE(b.x == (i == k ? edits[k].x : a.x) && b.y == (i == k ? edits[k].y : a.y));
    REQUIRE(b.width == (i == k ? *edits[k].width : a.width));
  }

  // The list reversed: numbered in its new order.
  std::vector<formats::PanelGaugeEdit> reversed(edits.rbegin(), edits.rend());
  formats::PanelWindow turned = Reread(Told(file, w, reversed), number);
  REQUIRE(turned.gauges.size() == reversed.size());
  for (size_t i = 0; i < reversed.size(); ++i)
    REQUIRE(turned.gauges[i].number == (reversed.size() > 1 ? int(i) : w.gauges[0].number) &&
            turned.gauges[i].name == reversed[i].name &&
            turned.gauges[i].x == reversed[i].x);
  return 0;
}
