// The panel configuration's writer, and what it tells of the window it
// writes: see panel_config.h.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "formats/panel_config.h"
#include "formats/panel_lines.h"
#include "formats/text_file.h"

namespace formats {

using namespace panel_lines;

namespace {

void CheckEdit(const PanelGaugeEdit& e, size_t index, const PanelWindow& window) {
  std::string where = "gauge " + std::to_string(index + 1) + " of the new list";
  if (e.source < -1 || e.source >= int(window.gauges.size())) throw PanelError(where + ": no such gauge in the window");
  // A name the file already had stays as it was read; a new one must make a line that reads back.
  if (e.source < 0 || e.name != window.gauges[e.source].name) {
    if (e.name.empty() || e.name.size() > size_t(kPanelMaxName))
      throw PanelError(where + ": a name of 1 to " + std::to_string(kPanelMaxName) + " bytes");
    auto unfit = [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || std::string_view(",!/\\:[=").find(c) != std::string_view::npos;
    };
    if (std::any_of(e.name.begin(), e.name.end(), unfit))
      throw PanelError(where + ": the name " + Shown(e.name) + " holds a character a gauge line cannot");
    if (Space(e.name.front()) || Space(e.name.back()))
      throw PanelError(where + ": the name begins or ends with a space");
  }
  auto range = [&](int64_t v, int64_t lo, int64_t hi, const char* what) {
    if (v < lo || v > hi) throw PanelError(where + ": " + what + " " + std::to_string(v) + " out of range (" + Range(lo, hi) + ")");
  };
  range(e.x, -kPanelMaxCoordinate, kPanelMaxCoordinate, "x");
  range(e.y, -kPanelMaxCoordinate, kPanelMaxCoordinate, "y");
  if (e.width) range(*e.width, 1, kPanelMaxSide, "width");
}

std::string GaugeKey(std::string_view like, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", number);
  return std::string(like.empty() ? std::string_view("gauge") : like.substr(0, 5)) + digits;
}

std::string NewLine(int number, const PanelGaugeEdit& e) {
  std::string line = GaugeKey("", number) + "=" + e.name + "," + std::to_string(e.x) + "," + std::to_string(e.y);
  if (e.width) line += "," + std::to_string(*e.width);
  return line;
}

// The gauge's line with its number, name, x, y and width made those given;
// every other byte, and the text of each field whose value stays, as it was.
std::string Rewritten(std::string_view text, const PanelGauge& g, int number, const PanelGaugeEdit& e) {
  KeyLine k = *SplitKeyLine(text);
  struct Change { Span at; std::string with; };
  std::vector<Change> changes;
  if (number != g.number) changes.push_back({k.key, GaugeKey(k.key.Of(text), number)});
  if (e.name != g.name) changes.push_back({k.fields[0], e.name});
  if (e.x != g.x) changes.push_back({k.fields[1], std::to_string(e.x)});
  if (e.y != g.y) changes.push_back({k.fields[2], std::to_string(e.y)});
  if (e.width && *e.width != g.width) {
    if (k.fields.size() > 3) {
      changes.push_back({k.fields[3], std::to_string(*e.width)});
    } else {
      // A width where the line had none: after y, spaced as the comma before y is.
      size_t after = k.commas[1] + 1;
      std::string gap(text.substr(after, k.fields[2].begin - after));
      size_t at = k.fields[2].end;
      changes.push_back({{at, at}, "," + gap + std::to_string(*e.width)});
    }
  }
  std::string out(text);
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at.begin > b.at.begin; });
  for (const Change& c : changes) out.replace(c.at.begin, c.at.end - c.at.begin, c.with);
  return out;
}

// size_mm=W, or W,H with a height.
std::string SizeLine(const PanelNewWindow& fresh) {
  return "size_mm=" + Number(fresh.size_mm) + (fresh.height_mm > 0 ? "," + Number(fresh.height_mm) : "");
}

// A number as the reader reads it back of what SizeLine writes of it.
double WrittenSize(double mm, const char* what) {
  std::optional<double> v = ParseDecimal(Number(mm));
  if (!v || !SizeInRange(*v))
    throw PanelError(std::string(what) + " " + Number(mm) + " is out of range (" + Number(kPanelMinSizeMm) + " to " +
                     std::to_string(kPanelMaxSide) + " mm)");
  return *v;
}

// The bytes being written, with the index of the line the next byte begins
// (or goes on with): a line's index is the number of line ends before it.
struct Output {
  std::string bytes;
  size_t      line = 0;
  void Add(std::string_view s) {
    bytes.append(s);
    line += size_t(std::count(s.begin(), s.end(), '\n'));
  }
};

}  // namespace

PanelWritten WrittenPanelWindow(const PanelFile& file, const PanelWindow& window,
                                const std::vector<PanelGaugeEdit>& gauges, const PanelNewWindow& fresh) {
  if (gauges.size() > size_t(kPanelMaxGauges))
    throw PanelError(std::to_string(gauges.size()) + " gauges: a window holds at most " +
                     std::to_string(kPanelMaxGauges));
  std::vector<bool> used(window.gauges.size());
  for (size_t i = 0; i < gauges.size(); ++i) {
    CheckEdit(gauges[i], i, window);
    if (gauges[i].source >= 0) {
      if (used[gauges[i].source]) throw PanelError("gauge " + std::to_string(i + 1) + " of the new list: listed twice");
      used[gauges[i].source] = true;
    }
  }
  const std::string& eol = file.line_end;
  const std::string key = WindowKey(window.number), label = "Window" + key.substr(6);

  // The window as the reader will read it, told as its lines are written.
  PanelWritten written;
  PanelWindow& w = written.window;
  w.number = window.number;
  w.title = TitleIn(file, key).value_or("");
  w.gauges.resize(gauges.size());
  written.lines.resize(gauges.size());
  // The list's gauge i, numbered, at that line of the bytes written, as that text.
  auto tell = [&](size_t i, int number, size_t line, std::string text) {
    const PanelGaugeEdit& e = gauges[i];
    PanelGauge& g = w.gauges[i];
    g.number = number;
    g.name = e.name;
    g.x = e.x, g.y = e.y;
    g.width = e.width ? *e.width : e.source >= 0 ? window.gauges[e.source].width : 0;
    g.line = line;
    written.lines[i] = std::move(text);
  };
  // A size given, and what the reader reads of it.
  std::string size_line;
  if (fresh.size_mm > 0) {
    size_line = SizeLine(fresh);
    w.size_mm = WrittenSize(fresh.size_mm, "size_mm");
    w.height_mm = fresh.height_mm > 0 ? WrittenSize(fresh.height_mm, "size_mm's height") : 0;
  }
  auto within_limit = [&](const Output& out) {
    if (out.bytes.size() > kPanelFileLimit) throw PanelError(OverFileLimit(file.path));
  };

  if (window.section < 0) {
    // A new window at the end of the file, its title in [Window Titles].
    std::string out = file.bytes;
    // The title and the bitmap's name in the file's own encoding: a new
    // file's is Windows-1252, which the simulator reads.
    const TextEncoding encoding = EncodingOf(file.bytes);
    auto encoded = [&](const std::string& text, const char* what) {
      std::string bytes;
      try {
        bytes = EncodeText(text, encoding, 1);
      } catch (const TextError& e) {
        throw PanelError(file.path + ": " + what + ", its character " + std::to_string(e.column) +
                         " cannot be written in the file's encoding, " + EncodingName(encoding) + ": nothing was saved");
      }
      // A line end would end the line; what the reader takes of the rest is told below.
      if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        throw PanelError(file.path + ": " + what + " holds a control character: nothing was saved");
      return bytes;
    };
    std::string bitmap_line = fresh.bitmap.empty() ? "" : "file=" + encoded(fresh.bitmap, "the bitmap's name");
    int titles = file.Find("window titles");
    std::string title = fresh.title.empty() ? std::string() : label + "=" + encoded(fresh.title, "the title");
    if (!title.empty() && titles >= 0) {
      // After the last line of the titles that is not blank.
      const PanelSection& t = file.sections[titles];
      size_t last = t.header;
      for (size_t i = t.header + 1; i < t.end; ++i)
        if (!Trim(file.Text(i)).empty()) last = i;
      const PanelLine& l = file.lines[last];
      size_t at = l.begin + l.length + l.end_length;
      out.insert(at, (l.end_length ? "" : eol) + title + eol);
    }
    if (!out.empty() && out.back() != '\n') out += eol;
    if (!out.empty()) out += eol;
    if (!title.empty() && titles < 0) out += "[Window Titles]" + eol + title + eol + eol;
    // The titles' first line for the window counts: one the file had stays its title.
    if (!title.empty() && !TitleIn(file, key)) w.title = ValueOf(*SplitKeyLine(title), title);

    Output o;
    o.bytes.reserve(out.size() + 64 * (gauges.size() + 3));
    o.Add(out);
    w.section = int(file.sections.size()) + (!title.empty() && titles < 0 ? 1 : 0);
    o.Add("[" + label + "]" + eol);
    if (!bitmap_line.empty()) {
      w.bitmap = ValueOf(*SplitKeyLine(bitmap_line), bitmap_line);
      w.bitmap_line = int(o.line) + 1;
      o.Add(bitmap_line + eol);
    }
    if (!size_line.empty()) {
      w.size_line = int(o.line) + 1;
      o.Add(size_line + eol);
    }
    for (size_t i = 0; i < gauges.size(); ++i) {
      std::string text = NewLine(int(i), gauges[i]);
      tell(i, int(i), o.line, text);
      o.Add(text + eol);
    }
    within_limit(o);
    written.bytes = std::move(o.bytes);
    return written;
  }

  // Numbers: kept while the list is the window's gauges in their order with
  // new ones only after them, and those fit in gauge99.
  std::vector<int> numbers(gauges.size());
  bool keep = true;
  for (size_t i = 0; i < gauges.size(); ++i)
    keep = keep && (i < window.gauges.size() ? gauges[i].source == int(i) : gauges[i].source == -1);
  keep = keep && gauges.size() >= window.gauges.size() &&
         (window.gauges.empty() ? 0 : window.gauges.back().number) + (gauges.size() - window.gauges.size()) <= 99;
  for (size_t i = 0; i < gauges.size(); ++i)
    numbers[i] = !keep ? int(i)
                 : i < window.gauges.size() ? window.gauges[i].number
                                            : (window.gauges.empty() ? -1 : window.gauges.back().number) +
                                                  int(i - window.gauges.size()) + 1;

  // What becomes of each line: kept, dropped, or replaced by new text; and
  // the list's gauge that stands on it.
  std::vector<std::optional<std::string>> replaced(file.lines.size());
  std::vector<bool> dropped(file.lines.size());
  std::vector<int> listed(file.lines.size(), -1);
  for (size_t s = 0; s < window.gauges.size(); ++s)
    if (!used[s]) dropped[window.gauges[s].line] = true;
  std::vector<size_t> added;   // the new gauges, by their index in the list
  for (size_t i = 0; i < gauges.size(); ++i) {
    if (gauges[i].source < 0) {
      added.push_back(i);
      continue;
    }
    const PanelGauge& g = window.gauges[gauges[i].source];
    listed[g.line] = int(i);
    std::string text = Rewritten(file.Text(g.line), g, numbers[i], gauges[i]);
    if (text != file.Text(g.line)) replaced[g.line] = std::move(text);
  }
  // A size given replaces the window's size_mm line, or goes after its header.
  if (!size_line.empty() && window.size_line > 0) replaced[size_t(window.size_line - 1)] = size_line;
  const bool size_after_header = !size_line.empty() && window.size_line == 0;
  // New lines go after the window's last gauge line, or its last line that is
  // not blank or a comment, or its header.
  const PanelSection& section = file.sections[window.section];
  size_t after = section.header;
  for (size_t i = section.header + 1; i < section.end; ++i)
    if (!Trim(Content(file.Text(i))).empty()) after = i;
  for (const PanelGauge& g : window.gauges) after = std::max(after, g.line);

  w.section = window.section;
  w.bitmap = window.bitmap;
  if (size_line.empty()) w.size_mm = window.size_mm, w.height_mm = window.height_mm;
  Output out;
  out.bytes.reserve(file.bytes.size() + 64 * (added.size() + 1));
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const PanelLine& l = file.lines[i];
    if (!dropped[i]) {
      const int here = int(out.line);   // this line's index in the bytes written
      std::string_view text = replaced[i] ? std::string_view(*replaced[i]) : file.Text(i);
      if (listed[i] >= 0) tell(size_t(listed[i]), numbers[size_t(listed[i])], size_t(here), std::string(text));
      if (int(i) + 1 == window.bitmap_line) w.bitmap_line = here + 1;
      if (int(i) + 1 == window.size_line) w.size_line = here + 1;
      out.Add(text);
      out.Add(std::string_view(file.bytes).substr(l.begin + l.length, l.end_length));
      if (i == section.header && size_after_header) {
        if (!l.end_length) out.Add(eol);
        w.size_line = int(out.line) + 1;
        out.Add(size_line + eol);
      }
    }
    if (i == after && !added.empty()) {
      if (dropped[i] ? (!out.bytes.empty() && out.bytes.back() != '\n') : l.end_length == 0) out.Add(eol);
      for (size_t a : added) {
        std::string text = NewLine(numbers[a], gauges[a]);
        tell(a, numbers[a], out.line, text);
        out.Add(text + eol);
      }
    }
  }
  within_limit(out);
  written.bytes = std::move(out.bytes);
  return written;
}

std::string WritePanelWindow(const PanelFile& file, const PanelWindow& window,
                             const std::vector<PanelGaugeEdit>& gauges, const PanelNewWindow& fresh) {
  return WrittenPanelWindow(file, window, gauges, fresh).bytes;
}

}  // namespace formats
