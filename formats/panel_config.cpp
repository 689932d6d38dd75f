// The panel configuration file: see panel_config.h.
#include "formats/panel_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/files.h"
#include "formats/panel_lines.h"
#include "formats/text_file.h"

namespace formats {

using namespace panel_lines;

namespace {

// Why a bitmap was not read, without its path when the message begins with it.
std::string Reason(const PanelBitmap& bitmap) {
  // An error that already begins with the bitmap's path and ": " loses that prefix, because the
  // notice names the path itself just before. What is left comes back as " (why)" with its leading
  // space, so the caller can append it directly; an empty error adds nothing.
  std::string_view why = bitmap.error;
  if (why.substr(0, bitmap.path.size() + 2) == bitmap.path + ": ") why.remove_prefix(bitmap.path.size() + 2);
  return why.empty() ? std::string() : " (" + std::string(why) + ")";
}

}  // namespace

// ---- the file -------------------------------------------------------------------

int PanelFile::Find(std::string_view name) const {
  // The comparison is exact, so the caller passes the name in lower case, as ParsePanelFile stores
  // it. Of two sections with the same name, the first is found.
  for (size_t i = 0; i < sections.size(); ++i)
    if (sections[i].name == name) return int(i);
  return -1;
}

std::string PanelFile::At(size_t line, const std::string& what) const {
  return path + ":" + std::to_string(line + 1) + ": " + what;
}

PanelFile EmptyPanelFile(const std::string& path) {
  PanelFile file;
  file.path = path;
  // There is no first line end to take over, so CR LF is set here, the same choice ParsePanelFile
  // makes for a file without one.
  file.line_end = "\r\n";
  file.exists = false;
  return file;
}

PanelFile ReadPanelFile(const std::string& path) {
  return ParsePanelFile(path, cli::ReadRegularFile(cli::Path(path), kPanelFileLimit));
}

PanelFile ReadPanelFileOrNew(const std::string& path) {
  std::string bytes;
  try {
    bytes = cli::ReadRegularFile(cli::Path(path), kPanelFileLimit);
  } catch (const cli::UnopenedFile& e) {
    // Just the kind that means nothing is there becomes an empty model. Any other reason goes on
    // to the caller with its own type; otherwise a file that exists but could not be opened would
    // be taken for a new one.
    if (e.kind == cli::NotOpened::kMissing) return EmptyPanelFile(path);
    throw;
  }
  return ParsePanelFile(path, std::move(bytes));
}

PanelFile ParsePanelFile(const std::string& path, std::string bytes) {
  PanelFile file;
  file.path = path;
  // Checked here too, because bytes can reach this function without having passed through
  // ReadRegularFile and its limit.
  if (bytes.size() > kPanelFileLimit) throw PanelError(OverFileLimit(path));
  // The bytes move in before any line is measured. Lines are kept as offsets into them, not as
  // pointers or views, so they stay right when the PanelFile is moved or copied.
  file.bytes = std::move(bytes);
  const std::string& b = file.bytes;
  // First pass: find the line ends. "ab\r\ncd" gives a line at 0 of length 2 with end_length 2,
  // then one at 4 of length 2 with end_length 0. A file that ends in a line end gets no extra
  // empty line, and an empty file has no lines at all.
  for (size_t begin = 0; begin < b.size();) {
    size_t nl = b.find('\n', begin);
    PanelLine line;
    line.begin = begin;
    if (nl == std::string::npos) {
      line.length = b.size() - begin;
      begin = b.size();
    } else {
      // The nl > begin test keeps an empty line from looking at the byte before its own start,
      // which belongs to the line above or, at offset 0, lies outside the file.
      bool crlf = nl > begin && b[nl - 1] == '\r';
      line.length = nl - begin - (crlf ? 1 : 0);
      line.end_length = crlf ? 2 : 1;
      if (file.line_end.empty()) file.line_end = crlf ? "\r\n" : "\n";
      begin = nl + 1;
    }
    file.lines.push_back(line);
  }
  if (file.line_end.empty()) file.line_end = "\r\n";
  if (size_t nul = b.find('\0'); nul != std::string::npos) {
    // The number of '\n' bytes before the NUL is the 0-based index of its line, which is what At
    // expects.
    size_t line = std::count(b.begin(), b.begin() + std::ptrdiff_t(nul), '\n');
    throw PanelError(file.At(line, "a NUL byte: not a text file"));
  }

  // Second pass: assign lines to sections and note what is not understood. Nothing here changes
  // the bytes; a note is just a record beside them.
  for (size_t i = 0; i < file.lines.size(); ++i) {
    std::string_view text = file.Text(i);
    // The mark is skipped in this local view alone; the bytes and the line's offsets still include
    // it. Without the skip, a '[' on the first line would not be the first character and its
    // section would be missed.
    if (i == 0 && text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);   // a UTF-8 byte-order mark
    std::string_view content = Trim(Content(text));
    // Provisionally the section still open from the lines above, or -1 before the first one. A
    // header line is given its own new section further down.
    file.lines[i].section = int(file.sections.size()) - 1;
    if (content.empty()) continue;
    int number = int(i) + 1;
    if (content[0] == '[') {
      size_t close = content.find(']');
      // No section begins here and the open one is not closed, so the lines that follow still
      // count as part of the section above.
      if (close == std::string_view::npos) {
        file.notes.push_back({number, "a section name without its ']': kept as it is, not read"});
        continue;
      }
      if (!Trim(content.substr(close + 1)).empty())
        file.notes.push_back({number, "text after the section's ']' kept as it is, not read: " +
                                          Shown(Trim(content.substr(close + 1)))});
      // A section ends where the next header stands. Each new one starts with the file's line
      // count as its end, which the last section keeps, so header and end form a half-open range
      // of line indices.
      if (!file.sections.empty()) file.sections.back().end = i;
      file.sections.push_back({Lower(Trim(content.substr(1, close - 1))), i, file.lines.size()});
      file.lines[i].section = int(file.sections.size()) - 1;
      continue;
    }
    if (content.find('=') == std::string_view::npos)
      file.notes.push_back({number, "neither a section, a key=value line nor a comment: kept as it is, not read"});
    else if (file.sections.empty())
      file.notes.push_back({number, "a key before the first section: kept as it is, not read"});
  }
  return file;
}

// ---- a window -------------------------------------------------------------------

PanelWindow ReadPanelWindow(const PanelFile& file, int window, bool may_be_new) {
  if (window < 0 || window > 99) throw PanelError("window " + std::to_string(window) + ": windows are numbered 00 to 99");
  PanelWindow w;
  w.number = window;
  std::string key = WindowKey(window);
  // The first six characters of the key are the word "window"; the digits after them are put into
  // the label in the form the file's author would write it.
  std::string label = "[Window" + key.substr(6) + "]";
  // All sections are looked through instead of stopping at the first match as Find does, since a
  // second section for this window has to be refused. Repeated sections of other names do not
  // matter here.
  for (size_t s = 0; s < file.sections.size(); ++s) {
    if (file.sections[s].name != key) continue;
    if (w.section >= 0)
      throw PanelError(file.At(file.sections[s].header, "section " + label + " again (first at line " +
                                                            std::to_string(file.sections[w.section].header + 1) +
                                                            "): a window is read from one section"));
    w.section = int(s);
  }
  if (w.section < 0 && !may_be_new) throw PanelError(file.path + ": no section " + label);

  // Read before the early return, so that a window with no section yet still gets a title already
  // present for its number.
  w.title = TitleIn(file, key).value_or("");
  if (w.section < 0) return w;

  const PanelSection& section = file.sections[w.section];
  // Indexed by gauge number, holding the 1-based line where that number was first seen, or -1. Its
  // 100 entries cover the numbers 0 to 99; -1 and -2 from GaugeNumber are sorted out before it is
  // indexed.
  std::vector<int> line_of(kPanelMaxGauges, -1);
  for (const PanelNote& n : file.notes)
    if (n.line > int(section.header) && n.line <= int(section.end)) w.notes.push_back(n);
  for (size_t i = section.header + 1; i < section.end; ++i) {
    std::string_view text = file.Text(i);
    auto k = SplitKeyLine(text);
    if (!k) continue;
    std::string name = Lower(k->key.Of(text));
    int line = int(i) + 1;
    auto field = [&](size_t f) { return k->fields[f].Of(text); };
    if (name == "file") {
      // A line number other than 0 doubles as the mark that the key was seen, so even an empty
      // file= counts as the first. A repeat is noted and ignored, unlike a repeated gauge number,
      // which is refused.
      if (w.bitmap_line) {
        w.notes.push_back({line, "file= again (first at line " + std::to_string(w.bitmap_line) + "): the first counts"});
        continue;
      }
      w.bitmap = ValueOf(*k, text);
      w.bitmap_line = line;
    } else if (name == "size_mm") {
      if (w.size_line) {
        w.notes.push_back({line, "size_mm= again (first at line " + std::to_string(w.size_line) + "): the first counts"});
        continue;
      }
      for (size_t f = 0; f < std::min<size_t>(k->fields.size(), 2); ++f) {
        // A trailing comma, as in "size_mm=400,", is accepted: the height stays 0, which means not
        // given.
        if (f == 1 && field(1).empty()) break;
        const char* what = f == 0 ? "size_mm" : "size_mm's height";
        std::optional<double> v = ParseDecimal(field(f));
        if (!v) throw PanelError(file.At(i, std::string(what) + " is not a number: " + Shown(field(f))));
        if (!SizeInRange(*v))
          throw PanelError(file.At(i, std::string(what) + " " + Shown(field(f)) + " is out of range (" +
                                          Number(kPanelMinSizeMm) + " to " + std::to_string(kPanelMaxSide) + " mm)"));
        (f == 0 ? w.size_mm : w.height_mm) = *v;
      }
      if (k->fields.size() > 2)
        w.notes.push_back({line, "size_mm's fields after width,height kept as they are, not read"});
      // GaugeNumber answers -1 for a key that is no gauge key and -2 for a number past the limit.
      // The -2 has to enter this branch so that it is refused, not merely noted.
      w.size_line = line;
    } else if (int number = GaugeNumber(k->key.Of(text)); number != -1) {
      std::string gauge = std::string(k->key.Of(text));
      if (number == -2)
        throw PanelError(file.At(i, Shown(gauge) + ": a window holds at most " + std::to_string(kPanelMaxGauges) +
                                        " gauges, numbered gauge00 to gauge99"));
      if (line_of[number] >= 0)
        throw PanelError(file.At(i, Shown(gauge) + " again (first at line " + std::to_string(line_of[number]) +
                                        "): each number names one gauge"));
      line_of[number] = line;
      if (k->fields.size() < 3 || field(0).empty())
        throw PanelError(file.At(i, Shown(gauge) + ": a gauge line is " + Shown(gauge) + "=name,x,y[,width]"));
      PanelGauge g;
      g.number = number;
      g.line = i;
      // The length limit is on the whole field, including any part after '!', and is checked
      // before that part is cut off.
      std::string_view whole = field(0);
      if (whole.size() > size_t(kPanelMaxName))
        throw PanelError(file.At(i, Shown(gauge) + ": a name of " + std::to_string(whole.size()) +
                                        " bytes, over the limit of " + std::to_string(kPanelMaxName)));
      // A name may carry the gauge's own name after '!'; the module's file is what comes first.
      g.name = std::string(Trim(whole.substr(0, whole.find('!'))));
      if (g.name.empty()) throw PanelError(file.At(i, Shown(gauge) + ": no module name before the '!'"));
      // The range is tested on the 64-bit value, and only then is it narrowed to int, so a huge
      // number in the file is reported and cannot wrap into a valid one.
      auto integer = [&](size_t f, const char* what, int64_t lo, int64_t hi) {
        std::optional<int64_t> v = ParseInteger(field(f));
        if (!v) throw PanelError(file.At(i, Shown(gauge) + ": " + what + " is not a whole number: " + Shown(field(f))));
        if (*v < lo || *v > hi)
          throw PanelError(file.At(i, Shown(gauge) + ": " + what + " " + Shown(field(f)) + " is out of range (" +
                                          Range(lo, hi) + ")"));
        return int(*v);
      };
      g.x = integer(1, "x", -kPanelMaxCoordinate, kPanelMaxCoordinate);
      g.y = integer(2, "y", -kPanelMaxCoordinate, kPanelMaxCoordinate);
      // A missing or empty fourth field leaves the width at 0, the same as a written 0: the layout
      // then picks the size.
      if (k->fields.size() > 3 && !field(3).empty()) g.width = integer(3, "width", 0, kPanelMaxSide);
      if (k->fields.size() > 4) {
        size_t from = k->commas[3], to = k->fields.back().end;
        w.notes.push_back({line, Shown(gauge) + ": fields after the width kept as they are, not read: " +
                                     Shown(text.substr(from, to - from))});
      }
      w.gauges.push_back(std::move(g));
    } else if (Lower(k->key.Of(text)).rfind("gauge", 0) == 0) {
      w.notes.push_back({line, Shown(std::string(k->key.Of(text))) +
                                   ": not a gauge line the simulator reads (gaugeNN, two digits): kept as it is"});
    }
  }
  // Numbers are unique by now, so the order is fully determined. The lines may stand in any order
  // in the file, and PanelGaugeSize and PanelPlacement lists are matched to this sorted order by
  // index.
  std::sort(w.gauges.begin(), w.gauges.end(), [](const PanelGauge& a, const PanelGauge& b) { return a.number < b.number; });
  // The file's notes were copied in ahead of those found in this loop, so the two groups have to
  // be merged by line.
  std::sort(w.notes.begin(), w.notes.end(), [](const PanelNote& a, const PanelNote& b) { return a.line < b.line; });
  return w;
}

// ---- the layout ------------------------------------------------------------------

std::string PanelBitmapPath(const PanelFile& file, const PanelWindow& window) {
  if (window.bitmap.empty()) return "";
  // The file the simulator opens by the name's bytes: its name in UTF-8.
  std::string name = DecodeText(window.bitmap, EncodingOf(file.bytes));
#ifndef _WIN32
  // Done after decoding, because in UTF-8 a backslash byte is always a real backslash and never
  // part of a longer character.
  std::replace(name.begin(), name.end(), '\\', '/');   // written for Windows
#endif
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(cli::Path(file.path), ec).parent_path();
  // If the name is itself an absolute path, the / operator drops dir and the name stands alone.
  // Normalising works on the text alone, so "a/../b.bmp" becomes "b.bmp" without the disk being
  // consulted.
  return cli::NativePath((dir / cli::Path(name)).lexically_normal());
}

PanelLayout LayOutPanelWindow(const PanelFile& file, const PanelWindow& window, const PanelBitmap& bitmap,
                              const std::vector<PanelGaugeSize>& sizes) {
  if (sizes.size() != window.gauges.size()) throw std::logic_error("LayOutPanelWindow: one size per gauge");
  PanelLayout layout;
  // Takes the 1-based line numbers a PanelWindow holds, so it does not go through At; 0 means no
  // such line and gives the path alone.
  auto window_line = [&](int line) { return line ? file.path + ":" + std::to_string(line) : file.path; };
  if (bitmap.width > 0 && bitmap.height > 0) {
    // The side limit alone would let through 8192 x 8192, four times the pixels allowed in all, so
    // the product is checked as well.
    int64_t pixels = int64_t(bitmap.width) * bitmap.height;
    if (bitmap.width > kPanelMaxSide || bitmap.height > kPanelMaxSide || pixels > kPanelMaxWindowPixels)
      throw PanelError(window_line(window.bitmap_line) + ": the background bitmap " + bitmap.path + " is " +
                       std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) +
                       " pixels, over the limit of " + std::to_string(kPanelMaxSide) + " a side and " +
                       std::to_string(kPanelMaxWindowPixels) + " in all");
    layout.width = bitmap.width;
    layout.height = bitmap.height;
    layout.from_bitmap = true;
    // A bitmap 1024 pixels wide for size_mm=256 gives 4 pixels per millimetre. 0 means the ratio
    // is unknown and turns off sizing by millimetres below.
    layout.pixels_per_mm = window.size_mm > 0 ? bitmap.width / window.size_mm : 0;
  } else {
    layout.pixels_per_mm = window.size_mm > 0 ? 1 : 0;
    std::string why = window.bitmap.empty()
                          ? std::string("no background bitmap (file=)")
                          : "the background bitmap " + bitmap.path + " was not read" + Reason(bitmap);
    layout.notice = window.size_mm > 0
                        ? why + ": the window is laid out at one pixel per millimetre of its size_mm=" +
                              Number(window.size_mm)
                        : why + " and no size_mm: each gauge without a width is drawn at its own size";
  }

  int64_t total = 0;
  int right = 0, bottom = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const PanelGauge& g = window.gauges[i];
    const PanelGaugeSize& s = sizes[i];
    PanelPlacement p;
    p.x = g.x;
    p.y = g.y;
    std::string because;
    // An unknown gauge keeps scale 1 and its 120-pixel square; even a width given in its line is
    // not applied.
    if (s.known) {
      double width = g.width;
      if (width > 0) {
        because = "its width " + std::to_string(g.width);
      } else if (layout.pixels_per_mm > 0 && s.width_mm > 0) {
        width = s.width_mm * layout.pixels_per_mm;
        because = "its " + Number(s.width_mm) + " mm at " + Number(layout.pixels_per_mm) +
                  " pixels a millimetre (size_mm=" + Number(window.size_mm) + ")";
      } else {
        width = s.width;
        because = "its own size";
      }
      // Wanted width over root image width: a 50 mm gauge at 4 pixels per millimetre wants 200
      // pixels, and a root image 100 wide then gives scale 2. Both operands are held to at least
      // 1, which avoids a division by zero and a scale of zero.
      p.scale = std::max(width, 1.0) / std::max(s.width, 1);
    }
    double bw = s.known ? s.bw : 120, bh = s.known ? s.bh : 120;
    // The size comes from the box the gauge draws in, not from its root image, so a box wider than
    // the image is counted in full. Rounding never leaves less than one pixel a side.
    double pw = std::max(1.0, std::round(bw * p.scale)), ph = std::max(1.0, std::round(bh * p.scale));
    // Compared as doubles first, so that no size too large for an int is ever converted.
    if (!(pw <= kPanelMaxSide && ph <= kPanelMaxSide) || int64_t(pw) * int64_t(ph) > kPanelMaxGaugePixels)
      throw PanelError(file.At(g.line, "gauge" + std::string(g.number < 10 ? "0" : "") + std::to_string(g.number) +
                                           " " + Shown(g.name) + " would be drawn " + Number(pw) + " x " +
                                           Number(ph) + " pixels (" + because + "), over the limit of " +
                                           std::to_string(kPanelMaxGaugePixels) + " pixels a gauge"));
    // Four gauges of the largest size allowed use up the window's sum exactly; any further gauge
    // is refused, with the error on its own line.
    total += int64_t(pw) * int64_t(ph);
    if (total > kPanelMaxWindowPixels)
      throw PanelError(file.At(g.line, "the gauges up to here would be drawn in " + std::to_string(total) +
                                           " pixels, over the limit of " + std::to_string(kPanelMaxWindowPixels) +
                                           " for a window's gauges together"));
    p.pw = int(pw);
    p.ph = int(ph);
    // Where the drawing begins is the module's own: held within reach of the window.
    auto offset = [&](int b) {
      // Rounds down, so an offset of -1.5 becomes -2. The clamp comes before the conversion
      // because a double outside int's range has no defined int value; it also keeps the sums with
      // x, y and the size small enough for int.
      return int(std::clamp(std::floor((s.known ? b : 0) * p.scale), -2.0 * kPanelMaxSide, 2.0 * kPanelMaxSide));
    };
    p.px = g.x + offset(s.bx);
    p.py = g.y + offset(s.by);
    right = std::max(right, p.px + p.pw);
    bottom = std::max(bottom, p.py + p.ph);
    layout.gauges.push_back(p);
  }
  // Without a bitmap the size comes from size_mm or, failing that, from how far the gauges reach,
  // at least 120 pixels. This has to follow the loop, which is what works out right and bottom.
  if (!layout.from_bitmap) {
    layout.width = window.size_mm > 0 ? int(std::lround(window.size_mm)) : std::max(right, 120);
    layout.height = window.height_mm > 0 ? int(std::lround(window.height_mm * layout.pixels_per_mm))
                                         : std::max(bottom, 120);
    // The width is clamped first because the height's cap is derived from it: 8192 wide leaves
    // 16777216 / 8192 = 2048 rows, while at 1000 wide the side limit of 8192 is the smaller one.
    layout.width = std::clamp(layout.width, 1, kPanelMaxSide);
    layout.height = std::clamp<int>(layout.height, 1,
                                    int(std::min<int64_t>(kPanelMaxSide, kPanelMaxWindowPixels / layout.width)));
  }
  return layout;
}

// ---- the checks -------------------------------------------------------------------

size_t NameDistance(std::string_view a, std::string_view b) {
  // Edit distance with one row kept instead of a table: after round i, row[j] is the distance
  // between the first i characters of a and the first j of b. The starting row is the cost of
  // building b's prefix from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, as it is the diagonal for the next
      // column. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
      size_t up = row[j];
      size_t same = LowerChar(a[i - 1]) == LowerChar(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + same});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::vector<PanelCheck> CheckPanelLayout(const PanelFile& file, const PanelWindow& window,
                                         const PanelLayout& layout, const std::vector<PanelGaugeSize>& sizes,
                                         const std::vector<std::string>& modules) {
  (void)file;
  if (sizes.size() != window.gauges.size() || layout.gauges.size() != window.gauges.size())
    throw std::logic_error("CheckPanelLayout: one size and one placement per gauge");
  const auto& gauges = window.gauges;
  // A gauge as a check names it; the line is the check's own for the first.
  auto named = [&](size_t i, bool with_line = false) {
    char key[16];
    std::snprintf(key, sizeof key, "gauge%02d", gauges[i].number);
    return std::string(key) + " " + Shown(gauges[i].name) +
           (with_line ? " (line " + std::to_string(gauges[i].line + 1) + ")" : "");
  };
  auto line = [&](size_t i) { return int(gauges[i].line) + 1; };
  std::vector<PanelCheck> checks;

  for (size_t i = 0; i < gauges.size(); ++i) {
    if (!sizes[i].missing) continue;
    PanelCheck c{"missing", {int(i)}, line(i), named(i) + ": no such module in the module folder"};
    const std::string* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const std::string& m : modules) {
      // Names far apart in length cannot be near; the distance is not worth working out.
      size_t apart = m.size() > gauges[i].name.size() ? m.size() - gauges[i].name.size() : gauges[i].name.size() - m.size();
      // The difference in length is the least the distance can be, so a name that cannot beat the
      // best so far is skipped too. A name of 8 bytes allows a distance of up to 3 + 8 / 4 = 5.
      if (apart >= best || apart > 3 + gauges[i].name.size() / 4) continue;
      size_t d = NameDistance(gauges[i].name, m);
      // Strictly less, so among equally near names the first in modules is suggested.
      if (d < best) best = d, nearest = &m;
    }
    if (nearest && best <= 3 + gauges[i].name.size() / 4) c.text += "; did you mean " + Shown(*nearest) + "?";
    checks.push_back(std::move(c));
  }

  // A gauge that binds a named variable when it starts finds it only when the
  // gauge that registers it started before, that is, stands before it in the list.
  for (size_t i = 0; i < gauges.size(); ++i)
    for (const std::string& name : sizes[i].reads) {
      // Looks for the first gauge after this one that registers the name. If none does, there is
      // no order to suggest and nothing is reported.
      size_t j = i + 1;
      while (j < gauges.size() && std::find(sizes[j].registers.begin(), sizes[j].registers.end(), name) ==
                                      sizes[j].registers.end())
        ++j;
      if (j == gauges.size()) continue;
      std::string order = Shown(gauges[j].name);
      // The suggested order moves gauge j to just before i and leaves the rest as they were: for i
      // = 2 and j = 5 it lists 5, 2, 3, 4.
      for (size_t k = i; k < j; ++k) order += ", " + Shown(gauges[k].name);
      checks.push_back({"order", {int(i), int(j)}, line(i),
                        named(i) + " is listed before " + named(j, true) + ", whose named variable " + Shown(name) +
                            " it reads from its start: it finds nothing there. List them in the order " + order});
    }

  // Where a gauge without its module draws is not known: only the others are placed.
  const auto& p = layout.gauges;
  for (size_t i = 0; i < gauges.size(); ++i) {
    if (!sizes[i].known) continue;
    // The far edge is one past the last pixel, so a gauge at 900 that is 124 wide just fits a
    // window of 1024.
    if (p[i].px < 0 || p[i].py < 0 || int64_t(p[i].px) + p[i].pw > layout.width ||
        int64_t(p[i].py) + p[i].ph > layout.height)
      checks.push_back({"outside", {int(i)}, line(i),
                        named(i) + " reaches outside the window (" + std::to_string(layout.width) + " x " +
                            std::to_string(layout.height) + "): it covers " + std::to_string(p[i].px) + ".." +
                            std::to_string(int64_t(p[i].px) + p[i].pw) + " x " + std::to_string(p[i].py) + ".." +
                            std::to_string(int64_t(p[i].py) + p[i].ph)});
  }
  for (size_t i = 0; i < gauges.size(); ++i)
    for (size_t j = i + 1; j < gauges.size() && sizes[i].known; ++j) {
      if (!sizes[j].known) continue;
      // The shared width is the nearer right edge minus the farther left edge: 0..100 and 90..190
      // share 100 - 90 = 10. Pictures that merely touch give 0, and ones apart give a negative
      // number, so both w and h must be positive.
      int64_t w = std::min<int64_t>(p[i].px + p[i].pw, p[j].px + p[j].pw) - std::max(p[i].px, p[j].px);
      int64_t h = std::min<int64_t>(p[i].py + p[i].ph, p[j].py + p[j].ph) - std::max(p[i].py, p[j].py);
      if (w > 0 && h > 0)
        checks.push_back({"overlap", {int(i), int(j)}, line(i),
                          named(i) + " and " + named(j, true) + " overlap by " + std::to_string(w) + " x " +
                              std::to_string(h) + " pixels at " + std::to_string(std::max(p[i].px, p[j].px)) + "," +
                              std::to_string(std::max(p[i].py, p[j].py))});
    }
  // Stable, so checks on the same line stay in the order they were made: missing, order, outside,
  // overlap.
  std::stable_sort(checks.begin(), checks.end(), [](const PanelCheck& a, const PanelCheck& b) { return a.line < b.line; });
  return checks;
}

}  // namespace formats
