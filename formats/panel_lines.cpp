// The panel configuration's shared line rules: see panel_lines.h.
#include "formats/panel_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace formats::panel_lines {

// Reads the pieces of one configuration line and formats the values that go back into lines and
// messages. SplitKeyLine cuts off the comment with Content, trims with Space, and gives positions
// in the original text instead of copies, so that a writer can replace one field and leave the
// other bytes alone. TitleIn runs it over the lines of one section. The number parsers take the
// whole text they are given or refuse it, and nothing here keeps state between calls.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Space(s.front())) s.remove_prefix(1);
  while (!s.empty() && Space(s.back())) s.remove_suffix(1);
  return s;
}

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string_view Content(std::string_view text) {
  size_t c = text.find("//");
  return c == std::string_view::npos ? text : text.substr(0, c);
}

std::string Shown(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The length is tested before each byte, so an escape begun at 59 characters still goes in
    // whole: at most 63 characters, then the dots.
    if (out.size() >= 60) return out + "...";
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

std::string WindowKey(int window) {
  char key[16];
  std::snprintf(key, sizeof key, "window%02d", window);
  return key;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    // Up to (INT64_MAX - 9) / 10, v * 10 + 9 still fits. A larger v sticks at INT64_MAX through
    // the remaining digits, and its negative fits as well.
    v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

std::optional<double> ParseDecimal(std::string_view s) {
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  // "5." and ".5" each have a digit and pass; "." and "+" have none.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t e = ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t first = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    }
    if (i == first || e == s.size()) return std::nullopt;
  }
  // strtod by itself would take "nan", "0x10" or leading spaces, so it is reached only when the
  // whole text has matched the form above.
  if (i != s.size()) return std::nullopt;
  double v = std::strtod(std::string(s).c_str(), nullptr);   // overflow gives inf, refused by the ranges
  return v;
}

std::optional<KeyLine> SplitKeyLine(std::string_view text) {
  std::string_view content = Content(text);
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Content returns a prefix, so a position in content is the same position in text.
  auto trimmed = [&](size_t a, size_t b) {
    while (a < b && Space(text[a])) ++a;
    while (b > a && Space(text[b - 1])) --b;
    return Span{a, b};
  };
  KeyLine k;
  k.key = trimmed(0, eq);
  size_t start = eq + 1;
  // "gauge00 = Foo, 10,20 // c" gives the key 0-7, the fields 10-13, 15-17 and 18-20, and the
  // commas 13 and 17.
  for (size_t i = start;; ++i) {
    if (i == content.size() || content[i] == ',') {
      k.fields.push_back(trimmed(start, i));
      if (i == content.size()) break;
      k.commas.push_back(i);
      start = i + 1;
    }
  }
  return k;
}

std::string ValueOf(const KeyLine& k, std::string_view text) {
  // SplitKeyLine stores at least one field, an empty one for an empty value, so front() and back()
  // exist.
  size_t from = k.fields.front().begin, to = k.fields.back().end;
  return std::string(text.substr(from, to - from));
}

std::optional<std::string> TitleIn(const PanelFile& file, const std::string& key) {
  int titles = file.Find("window titles");
  if (titles < 0) return std::nullopt;
  const PanelSection& t = file.sections[titles];
  for (size_t i = t.header + 1; i < t.end; ++i) {
    auto k = SplitKeyLine(file.Text(i));
    if (k && Lower(k->key.Of(file.Text(i))) == key) return ValueOf(*k, file.Text(i));
  }
  return std::nullopt;
}

bool SizeInRange(double mm) { return mm >= kPanelMinSizeMm && mm <= kPanelMaxSide; }

std::string OverFileLimit(const std::string& path) {
  return path + ": over the limit of " + std::to_string(kPanelFileLimit) + " bytes for a panel configuration";
}

int GaugeNumber(std::string_view key) {
  if (key.size() < 6 || Lower(key.substr(0, 5)) != "gauge") return -1;
  std::string_view digits = key.substr(5);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  if (digits.size() == 2) return (digits[0] - '0') * 10 + (digits[1] - '0');
  // Leading zeros do not make a number large: "gauge100" gives -2, but "gauge012" gives -1, as its
  // first other digit is among the last two.
  if (digits.size() > 2 && digits.find_first_not_of('0') < digits.size() - 2) return -2;
  return -1;
}

std::string Range(int64_t lo, int64_t hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

}  // namespace formats::panel_lines
