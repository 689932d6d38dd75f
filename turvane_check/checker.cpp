// The checker's logic.  What loads always comes from the gauge: its own
// reader runs on the start of the file, held in memory (reader.h), and its
// trace says which characters each token came from.  The checks are passes,
// each giving its warnings, that look at those characters, and at the rest
// of the file, to say why the table came out as it did; CheckFile runs them
// in the order the warnings are listed.
#include "turvane_check/checker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "turvane_check/flight.h"
#include "turvane_check/reader.h"
#include "turvane_check/table_file.h"

namespace turvane_check {
namespace {

constexpr uint64_t kFileLimit = 64u << 20;        // bytes of the file the checker looks over
constexpr size_t kPiece = 64u << 10;              // looked over in pieces of this size
constexpr double kFixedOne = 1024.0;

using Warnings = std::vector<Warning>;

void Append(Warnings* to, const Warnings& more) { to->insert(to->end(), more.begin(), more.end()); }

// ---- places and quoting -----------------------------------------------------------

struct Place { size_t line = 1, column = 1; };

Place PlaceIn(const std::string& text, size_t offset) {
  Place p;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') { ++p.line; p.column = 1; }
    else if (text[i] != '\r') ++p.column;
  }
  return p;
}

// A short, printable rendering of some text for a message.
std::string Quote(const std::string& s, size_t limit = 40) {
  std::string out = "'";
  size_t shown = 0;
  for (unsigned char c : s) {
    if (shown++ == limit) { out += "..."; break; }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c >= 127) { char hex[8]; std::snprintf(hex, sizeof hex, "\\x%02X", c); out += hex; }
    else out += char(c);
  }
  return out + "'";
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool Blank(const std::string& s) { return Trim(s).empty(); }

std::string Inches(uint16_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v / kFixedOne);
  std::string s = buf;
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

std::string Header(int n) { return "[maptable" + std::to_string(n) + "]"; }

// ---- numbers as the user wrote them ------------------------------------------------

// How far a value's text reads as a number, and what the whole of that number
// is before the gauge keeps its low 16 bits.
struct Reading {
  bool digits = false;
  double value = 0;        // the number read, in full
  size_t lead = 0;         // white space before it
  size_t length = 0;       // characters of the number
};

Reading ReadInteger(const std::string& s) {
  Reading r;
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  r.lead = i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t first = i;
  while (i < s.size() && IsDigit(s[i])) {
    if (r.value < 1e15) r.value = r.value * 10 + (s[i] - '0');
    ++i;
  }
  r.digits = i > first;
  if (negative) r.value = -r.value;
  r.length = r.digits ? i - r.lead : 0;
  return r;
}

Reading ReadDecimal(const std::string& s) {
  Reading r;
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  r.lead = i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = 0;
  while (i < s.size() && IsDigit(s[i])) { ++i; ++mantissa; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) { ++i; ++mantissa; }
  }
  if (mantissa == 0) return r;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t q = i + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (q < s.size() && IsDigit(s[q])) {
      while (q < s.size() && IsDigit(s[q])) ++q;
      i = q;
    }
  }
  r.digits = true;
  r.value = std::strtod(s.substr(start, i - start).c_str(), nullptr);
  r.length = i - start;
  return r;
}

// A plain zero as written: "0", "0.0", "-0.00" and the like.
bool WrittenAsZero(const std::string& s) {
  std::string t = Trim(s);
  size_t line_end = t.find('\n');
  if (line_end != std::string::npos) t = Trim(t.substr(0, line_end));
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
  bool digit = false;
  for (char c : t) {
    if (c == '0') digit = true;
    else if (c != '.') return false;
  }
  return digit;
}

// What the rest of a value's line probably means.
std::string GuessRest(const std::string& rest, bool integer, bool last_value = false) {
  char c = rest.empty() ? 0 : rest[0];
  if (c == ',') return "a decimal comma or a fourth value? Write decimals with a point and give three values";
  if (last_value && (c == ';' || c == '#' || c == '/'))
    return "a comment? Comments belong at the top of the file, before the first table";
  if (c == ';') return "';' is not a separator: use commas";
  if (integer && c == '.') return "altitudes are whole feet";
  if (std::isalpha((unsigned char)c) || c == '"' || c == '\'')
    return "a unit or a typo? Write the number alone (feet, inches of mercury)";
  return "a typo?";
}

// ---- the checks of one table --------------------------------------------------------

class TableChecker {
 public:
  TableChecker(const std::string& text, int table, std::vector<Warning>* out)
      : text_(text), table_(table), out_(out) {}

  void Warn(size_t offset, const std::string& message) {
    Place p = PlaceIn(text_, offset);
    out_->push_back(Warning{table_, p.line, p.column, message});
  }

  std::string Slice(const Token& t) const { return text_.substr(t.start, t.end - t.start); }

  // Offset of the first character of a token that is not white space.
  size_t FirstVisible(const Token& t) const {
    size_t i = t.start;
    while (i < t.end && IsSpace(text_[i])) ++i;
    return i < t.end ? i : t.start;
  }

  // A key or value whose text runs past the end of its line into another
  // line that holds something: the separator the gauge looked for is missing.
  bool RunsOn(const Token& t, int row, const char* what, const char* separator) {
    std::string s = Slice(t);
    size_t visible = FirstVisible(t) - t.start;
    size_t nl = s.find('\n', visible);
    if (nl == std::string::npos || Blank(s.substr(nl))) return false;
    size_t next = nl + 1;
    while (next < s.size() && IsSpace(s[next])) ++next;
    std::string first_line = s.substr(visible, nl - visible);
    std::string cause = first_line.find(';') != std::string::npos
        ? "';' is not a separator: use commas"
        : "a value or separator is missing here (each row is key=altitude,low,high with commas)";
    Warn(t.start + visible,
         "row " + std::to_string(row) + ": the " + what + " " + Quote(Trim(s)) +
         " runs on to line " + std::to_string(PlaceIn(text_, t.start + next).line) +
         ", because the gauge reads it up to the next " + separator + ": " + cause +
         "; the values after it are read one place out");
    return true;
  }

  // A value read only in part, or as 0, and a value that wraps.
  void CheckValue(const Token& t, int row, bool integer, uint16_t stored, const char* what) {
    std::string s = Slice(t);
    size_t nl = s.find('\n', FirstVisible(t) - t.start);
    std::string line = nl == std::string::npos ? s : s.substr(0, nl);
    Reading r = integer ? ReadInteger(line) : ReadDecimal(line);
    size_t at = t.start + r.lead;
    bool last_value = t.step == 'a';
    // A high value is shown to the end of its line, though its token ends at
    // the next small a ("1.0 ; max boost", not "1.0 ; m").
    std::string written = line.substr(r.lead);
    if (last_value) {
      size_t line_end = text_.find_first_of(std::string("\n\0", 2), at);
      written = text_.substr(at, (line_end == std::string::npos ? text_.size() : line_end) - at);
    }
    std::string rest = Trim(written.substr(std::min(written.size(), r.length)));
    std::string shown = Trim(written);
    if (!r.digits) {
      Warn(at, "row " + std::to_string(row) + ": the " + what + " " + Quote(shown) +
                   " is not a number and is stored as 0 (" + GuessRest(rest, integer, last_value) + ")");
      return;
    }
    if (!rest.empty()) {
      Warn(at, "row " + std::to_string(row) + ": the " + what + " " + Quote(shown) + " is read only as far as " +
                   Quote(line.substr(r.lead, r.length)) + " and stored as " +
                   (integer ? std::to_string(stored) : Inches(stored)) + "; " + Quote(rest) +
                   " is ignored (" + GuessRest(rest, integer, last_value) + ")");
    }
    if (integer && (r.value < 0 || r.value > 65535)) {
      Warn(at, "row " + std::to_string(row) + ": the altitude " + Quote(line.substr(r.lead, r.length)) +
                   " wraps and is stored as " + std::to_string(stored) +
                   " (the gauge keeps its low 16 bits: altitudes run from 0 to 65535; for a band "
                   "reaching above every other, write 65535)");
    }
    if (!integer) {
      double fixed = std::trunc(r.value * kFixedOne);
      if (fixed < 0 || fixed > 65535) {
        Warn(at, "row " + std::to_string(row) + ": the " + what + " " + Quote(line.substr(r.lead, r.length)) +
                     " wraps and is stored as " + Inches(stored) +
                     " (the gauge keeps the low 16 bits of value x 1024: boosts run from 0 to 63.999)");
      }
    }
  }

  // The text of a high value's token after its own line: what lies between
  // the value and the next key (or header).
  void CheckBetweenRows(const Token& high, int row, const Token* key) {
    bool ended_by_key = key != nullptr;
    std::string s = Slice(high);
    size_t nl = s.find('\n', FirstVisible(high) - high.start);
    if (nl == std::string::npos) return;
    std::string between = s.substr(nl + 1);
    if (Blank(between)) return;
    size_t skip = 0;
    while (skip < between.size() && IsSpace(between[skip])) ++skip;
    size_t at = high.start + nl + 1 + skip;
    std::string first_line = between.substr(skip, between.find('\n', skip) - skip);
    std::string tail_line = between.substr(between.rfind('\n') == std::string::npos ? 0 : between.rfind('\n') + 1);
    if (between.find('=') != std::string::npos) {
      std::string key = first_line.substr(0, first_line.find('='));
      std::string meant = key;
      if (!meant.empty()) meant[0] = 'a';
      Warn(at, "the line " + Quote(first_line) + " is not read as a row: its key " + Quote(Trim(key)) +
                   " does not begin with the small letter a, so the gauge takes the line as part of row " +
                   std::to_string(row) + "'s high value and the row is lost (did you mean " +
                   Quote(Trim(meant)) + "?)");
    } else if (ended_by_key && between.find('\n') == std::string::npos) {
      std::string rest = Slice(*key);
      rest = rest.substr(0, rest.find_first_of("\n]"));
      Warn(at, "the key " + Quote(Trim(tail_line) + "a" + rest) + " does not begin with the small letter a: "
                   "the gauge starts the key at its first small a and ignores " + Quote(Trim(tail_line)));
    } else {
      Warn(at, "the text " + Quote(Trim(between)) + " after row " + std::to_string(row) +
                   " is ignored (the gauge reads it as part of that row's high value); comments belong at "
                   "the top of the file, before the first table");
    }
  }

  // Walks the reader's tokens row by row.
  void CheckRows(const std::vector<Token>& tk, const Columns& loaded, size_t header_at) {
    if (tk.empty() || !tk[0].present) {
      Warn(header_at, "table " + std::to_string(table_) + " has no rows: the gauge finds it (green lamp) "
                          "but stores nothing, so the table in use stays as it was");
      return;
    }
    std::string key0 = Slice(tk[0]);
    size_t bracket = key0.find(']');
    if (bracket != std::string::npos) {
      size_t open = key0.rfind('[', bracket);
      std::string other = open == std::string::npos ? key0.substr(0, bracket + 1)
                                                    : key0.substr(open, bracket + 1 - open);
      if (Trim(other) != Header(table_)) Warn(header_at, "table " + std::to_string(table_) + " has no rows of its own: the gauge does not look "
                          "at the first key, so it reads the rows after " + Quote(Trim(other)) + " (line " +
                          std::to_string(PlaceIn(text_, tk[0].start + (open == std::string::npos ? 0 : open)).line) +
                          ") as this table's");
    }
    if (Blank(key0) && (tk.size() < 2 || !tk[1].present)) {
      Warn(header_at, "table " + std::to_string(table_) + " has no rows: the gauge finds it (green lamp) "
                          "but stores nothing, so the table in use stays as it was");
      return;
    }
    CheckKeyLines(tk[0], 0);
    int row = 0;
    size_t i = 1;
    for (;; ++row) {
      // altitude, low, high, key
      const Token* alt = i < tk.size() ? &tk[i] : nullptr;
      if (!alt || !alt->present) {
        BrokeOff(tk[i - 1], row, "after its key: nothing is stored in its slot, which keeps its old values");
        break;
      }
      if (!RunsOn(*alt, row, "altitude", "comma"))
        CheckValue(*alt, row, true, loaded.altitude[row], "altitude");
      const Token* low = i + 1 < tk.size() ? &tk[i + 1] : nullptr;
      if (!low || !low->present) { BrokeOff(*alt, row, "after its altitude: its low and high slots keep"); break; }
      if (!RunsOn(*low, row, "low-stage value", "comma"))
        CheckValue(*low, row, false, loaded.low[row], "low-stage value");
      const Token* high = i + 2 < tk.size() ? &tk[i + 2] : nullptr;
      if (!high || !high->present) { BrokeOff(*low, row, "after its low-stage value: its high slot keeps"); break; }
      CheckValue(*high, row, false, loaded.high[row], "high-stage value");
      const Token* key = i + 3 < tk.size() ? &tk[i + 3] : nullptr;
      bool ended_by_key = high->end < text_.size() && text_[high->end] == 'a';
      CheckBetweenRows(*high, row, ended_by_key && key && key->present ? key : nullptr);
      if (!key || !key->present) break;
      std::string k = Slice(*key);
      if (k.find(']') != std::string::npos) {
        if (ended_by_key) {
          Warn(key->start - 1, "the key " + Quote("a" + k.substr(0, k.find(']') + 1)) +
                                   " holds ']': the gauge takes it for the next table's header and ends table " +
                                   std::to_string(table_) + " after row " + std::to_string(row) +
                                   " (write keys as alt1, alt2, ...)");
        }
        break;
      }
      if (row == kSlots - 1) {
        Warn(key->start - 1, "row 12 and the rows after it are not read: a table holds at most 12 rows "
                             "(rows 0 to 11)");
        break;
      }
      CheckKeyLines(*key, row + 1);
      i += 4;
    }
    cut_ = text_.size() == kReadLimit && !tk.empty() && !tk.back().present;
  }

  // A key's content is never examined, but the lines it spans before its
  // own are lost to the table: one that reads like a row has lost its '='.
  void CheckKeyLines(const Token& key, int row) {
    std::string k = Slice(key);
    size_t line_start = 0;
    for (size_t nl; (nl = k.find('\n', line_start)) != std::string::npos; line_start = nl + 1) {
      std::string line = k.substr(line_start, nl - line_start);
      if (line.find(',') != std::string::npos && line.find('[') == std::string::npos) {
        size_t from = key.start + line_start;
        if (line_start == 0 && from > 0 && text_[from - 1] == 'a') line = text_.substr(--from, nl + 1);
        Warn(from, "the line " + Quote(Trim(line)) + " has no '=': the gauge reads the "
             "text up to the next '=' as the key of row " + std::to_string(row) + " and skips this line, so "
             "the rows after it move up by one");
        return;
      }
    }
  }

  void BrokeOff(const Token& last, int row, const std::string& what) {
    bool limit = text_.size() == kReadLimit;
    bool zero = last.end < text_.size() && text_[last.end] == '\0';
    Warn(FirstVisible(last), "row " + std::to_string(row) + " breaks off " + what +
                                 (what.find("nothing") == std::string::npos ? " old values" : "") +
                                 " (0 after the module loads, or what an earlier table left there), yet the "
                                 "report lists it" +
                                 (limit ? ": the 4095-character limit cuts it"
                                        : zero ? ": a zero byte ends the text here" : ": the file ends here"));
  }

  bool cut() const { return cut_; }

  // Bands that can never be chosen: the computation takes the first band at
  // or above the altitude, so a band not above every band before it is
  // skipped.
  void CheckOrder(const std::vector<Token>& tk, const Columns& c) {
    uint16_t highest = 0;
    for (int i = 0; i <= c.last_row && i < kSlots; ++i) {
      size_t token = 1 + 4 * size_t(i);
      if (i > 0 && c.altitude[i] <= highest && token < tk.size() && tk[token].present) {
        Warn(FirstVisible(tk[token]),
             "row " + std::to_string(i) + ": the band up to " + std::to_string(c.altitude[i]) +
             " ft is not above the band before it (" + std::to_string(highest) +
             " ft): the gauge takes the first band at or above the altitude, so this row is never used; "
             "list the bands from low to high");
      }
      highest = std::max(highest, c.altitude[i]);
    }
  }

 private:
  const std::string& text_;
  int table_;
  std::vector<Warning>* out_;
  bool cut_ = false;
};

// The boost word the gauge writes for every altitude where the table's
// bands change, in one stage: what the table does in flight, compared across
// loads.  Driven through the gauge's own computation under the standard
// atmosphere at full throttle.
std::vector<int32_t> Profile(const Columns& c, const std::vector<uint32_t>& altitudes, int stage) {
  std::vector<int32_t> out;
  for (uint32_t a : altitudes) {
    FlightInputs in;
    in.altitude_ft = a;
    in.ambient_mb16 = StandardAmbientMb16(a);
    out.push_back(ManifoldWord(c, in, stage));
  }
  return out;
}

void AddEdges(const Columns& c, std::vector<uint32_t>* altitudes) {
  for (uint16_t a : c.altitude) {
    altitudes->push_back(a);
    if (a < 65535) altitudes->push_back(a + 1u);
  }
}

// ---- the file as a whole ------------------------------------------------------------

// What the gauge makes of the start of the file.
struct Source {
  const TableFile* file = nullptr;
  const std::string* head = nullptr;   // the file's first bytes (reader.h)
  std::string text;          // as the gauge reads it
  bool utf16 = false;
  size_t zero = std::string::npos;   // the first zero byte in the text
  size_t searched = 0;       // the text searched for headers: up to that byte
  uint64_t consumed = 0;     // the file's bytes behind the text (CR LF counts once)
};

bool LooksUtf16(const std::string& head) {
  if (head.size() >= 2 && ((uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xFE) ||
                           (uint8_t(head[0]) == 0xFE && uint8_t(head[1]) == 0xFF)))
    return true;
  if (head.size() < 8) return false;
  // Without a mark: in UTF-16 text of Latin letters one byte of each pair is
  // zero, the other not.
  size_t zeros[2] = {0, 0}, n = std::min<size_t>(head.size(), 4096) & ~size_t(1);
  for (size_t i = 0; i < n; ++i) zeros[i % 2] += head[i] == 0;
  return (zeros[0] * 10 > n * 4 && zeros[1] * 10 < n / 2) || (zeros[1] * 10 > n * 4 && zeros[0] * 10 < n / 2);
}

Source ReadSource(const TableFile& file, const Reader& gauge, const std::string& head) {
  Source s;
  s.file = &file;
  s.head = &head;
  s.text = gauge.Run(Columns{}, 0).text;
  s.utf16 = LooksUtf16(head);
  s.zero = s.text.find('\0');
  s.searched = s.zero == std::string::npos ? s.text.size() : s.zero;
  size_t consumed = 0;
  for (size_t chars = 0; chars < s.text.size() && consumed < head.size(); ++chars)
    consumed += head[consumed] == '\r' && consumed + 1 < head.size() && head[consumed + 1] == '\n' ? 2 : 1;
  s.consumed = consumed;
  return s;
}

// A header the gauge does not match as written: "[MapTable0]", "[maptable 1]".
struct NearMiss {
  int table;                 // -1: no single digit
  Place place;
  std::string written;
};

// What lies anywhere in the file (up to kFileLimit), also past what the gauge
// reads, found in one pass over it piece by piece.
struct Survey {
  std::vector<NearMiss> misses;
  // The first exact header of each table from ten bytes before the end of the
  // gauge's text on; line 0 where there is none.
  Place past_header[kTables] = {};
  bool rest_blank = true;    // nothing but white space after the gauge's text
};

Survey SurveyFile(const Source& src) {
  const std::string& head = *src.head;
  Survey survey;
  for (Place& p : survey.past_header) p.line = 0;
  const uint64_t from = src.consumed > 10 ? src.consumed - 10 : 0;
  const uint64_t end = std::min(src.file->size(), kFileLimit);
  constexpr size_t kLook = 31;   // a header-like text: '[', at most 29 more, ']'
  std::string window = head.substr(0, std::min<uint64_t>(head.size(), end));
  uint64_t window_at = 0;        // the file offset of window[0]
  Place place;
  bool last = false;
  for (;;) {
    last = last || window_at + window.size() >= end;
    const size_t stop = last ? window.size() : window.size() - std::min(window.size(), kLook);
    for (size_t i = 0; i < stop; ++i) {
      const uint64_t offset = window_at + i;
      const char c = window[i];
      if (offset >= src.consumed && !IsSpace(c)) survey.rest_blank = false;
      if (c == '[') {
        const std::string_view look = std::string_view(window).substr(i, kLook);
        size_t close = look.find_first_of("]\n[", 1);
        if (close != std::string_view::npos && look[close] == ']') {
          const std::string written(look.substr(0, close + 1));
          std::string letters;
          int digit = -1, digits = 0;
          for (char k : written.substr(1, close - 1)) {
            if (std::isalpha((unsigned char)k)) letters += char(std::tolower((unsigned char)k));
            else if (IsDigit(k)) { digit = k - '0'; ++digits; }
          }
          const bool exact = digits == 1 && written == Header(digit);
          if (letters == "maptable" && !exact && !src.utf16) survey.misses.push_back(NearMiss{digits == 1 ? digit : -1, place, written});
          if (exact && offset >= from && survey.past_header[digit].line == 0) survey.past_header[digit] = place;
        }
      }
      if (c == '\n') { ++place.line; place.column = 1; }
      else if (c != '\r') ++place.column;
    }
    if (last) break;
    window.erase(0, stop);
    window_at += stop;
    const uint64_t next = window_at + window.size();
    // A read error, or a file shorter than it was: what was read counts.
    if (!src.file->ReadAt(next, size_t(std::min<uint64_t>(kPiece, end - next)), &window) ||
        window_at + window.size() == next)
      last = true;
  }
  return survey;
}

// An empty file, one in UTF-16, a byte-order mark (a note) and a zero byte.
Warnings EncodingPass(const Source& src, std::vector<std::string>* notes) {
  Warnings out;
  auto warn = [&](size_t offset, const std::string& message) {
    Place p = PlaceIn(src.text, offset);
    out.push_back(Warning{-1, p.line, p.column, message});
  };
  if (src.file->size() == 0) {
    warn(0, "the file is empty: the gauge finds no table in it");
  } else if (src.utf16) {
    warn(0, "the file is in UTF-16 (two bytes to a character, one of them zero): the gauge's text ends at the "
            "first zero byte, so it will not find any [maptable] header. Save the file as plain text (ANSI or "
            "UTF-8)");
  } else if (src.head->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    notes->push_back("the file begins with a UTF-8 byte-order mark; the gauge reads it as three characters of "
                     "text before the first table, which does no harm");
  }
  if (!src.utf16 && src.zero != std::string::npos) {
    warn(src.zero, "a zero byte: the gauge's text ends here, so nothing after it (" +
                       std::to_string(src.text.size() - src.zero - 1) +
                       " characters) is searched for a table or read");
  }
  return out;
}

// Where the gauge stops reading, and the headers that lie past it.
Warnings ReadLimitPass(const Source& src, const Survey& survey) {
  const std::string& head = *src.head;
  Warnings out;
  if (src.consumed >= src.file->size() || survey.rest_blank) return out;
  const bool at_limit = src.text.size() >= kReadLimit;
  const std::string reason = at_limit ? "the gauge reads only the first 4095 characters of the file"
                             : uint8_t(head[src.consumed]) == 0x1A
                                 ? "a Ctrl-Z character, which the gauge takes for the end of the file"
                                 : "the gauge stops reading here";
  Place p = PlaceIn(head, src.consumed);
  out.push_back(Warning{-1, p.line, p.column, reason + ": the rest (" +
                        std::to_string(src.file->size() - src.consumed) + " bytes) is never read"});
  for (int n = 0; n < kTables; ++n) {
    const Place& at = survey.past_header[n];
    if (at.line == 0 || src.text.find(Header(n)) != std::string::npos) continue;
    out.push_back(Warning{n, at.line, at.column,
        Header(n) + " lies past the point where the gauge stops reading, so table " + std::to_string(n) +
        " is not found; move it up or shorten the text before it"});
  }
  return out;
}

// Which tables to report: the found ones, table 0 always, and any named by
// a header the gauge does not match or by a warning already given.
std::vector<int> TablesToReport(const Source& src, const Survey& survey, const Warnings& so_far, int only_table) {
  std::vector<int> tables;
  for (int n = 0; n < kTables; ++n) {
    if (only_table >= 0 && n != only_table) continue;
    bool present = src.text.substr(0, src.searched).find(Header(n)) != std::string::npos;
    bool named = n == 0 || n == only_table;
    for (const NearMiss& m : survey.misses) named = named || m.table == n;
    for (const Warning& w : so_far) named = named || w.table == n;
    if (present || named) tables.push_back(n);
  }
  return tables;
}

// ---- one table ------------------------------------------------------------------------

// A header inside another line, and a second header of the same table.
Warnings HeaderPass(const Source& src, int n, size_t at, size_t header_line) {
  Warnings out;
  TableChecker check(src.text, n, &out);
  if (at > 0 && src.text[at - 1] != '\n') {
    size_t line_start = src.text.rfind('\n', at);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::string before = src.text.substr(line_start, at - line_start);
    if (!Blank(before) && before != "\xEF\xBB\xBF")
      check.Warn(at, "the first " + Header(n) + " in the file is inside another line: the gauge starts table " +
                         std::to_string(n) + " here");
  }
  size_t again = src.text.find(Header(n), at + 1);
  if (again != std::string::npos && again < src.searched)
    check.Warn(again, "a second " + Header(n) + ": the gauge reads only the first, at line " +
                          std::to_string(header_line));
  return out;
}

// The rows as the reader's tokens cut them, the read limit's cut, and bands
// out of order.
Warnings RowsPass(const Source& src, int n, const Load& load, size_t at) {
  Warnings out;
  TableChecker check(src.text, n, &out);
  check.CheckRows(load.tokens, load.table, at);
  if (check.cut())
    check.Warn(src.text.size(), "table " + std::to_string(n) + " is cut by the 4095-character limit: the rows "
                                "after this point are not read");
  check.CheckOrder(load.tokens, load.table);
  return out;
}

// Rows left by an earlier, longer table: the first other table after which
// this one flies differently than alone.
Warnings LeftoverPass(const Reader& gauge, const std::vector<Load>& fresh, int n, const TableResult& t) {
  std::vector<uint32_t> altitudes = {0, 65535};
  for (const Load& f : fresh) AddEdges(f.table, &altitudes);
  std::sort(altitudes.begin(), altitudes.end());
  altitudes.erase(std::unique(altitudes.begin(), altitudes.end()), altitudes.end());
  for (int u = 0; u < kTables; ++u) {
    if (u == n || !fresh[u].found) continue;
    const Columns after = gauge.Run(fresh[u].table, n).table;
    for (int stage = 0; stage < 2; ++stage) {
      std::vector<int32_t> alone = Profile(t.columns, altitudes, stage);
      std::vector<int32_t> mixed = Profile(after, altitudes, stage);
      for (size_t k = 0; k < altitudes.size(); ++k) {
        if (alone[k] == mixed[k]) continue;
        int slot = 0;
        while (slot < kSlots - 1 && after.altitude[slot] < altitudes[k]) ++slot;
        std::string choice = n == 0 ? "choose table " + std::to_string(u) +
                                          " on the panel, then restart the panel (every start loads table 0)"
                                    : "choose table " + std::to_string(u) + ", then table " + std::to_string(n);
        auto boost = [&](int32_t word) {
          return word < 0 ? std::string("no boost") : Inches(uint16_t(word)) + " inHg";
        };
        return {Warning{n, t.header_line, 0,
            "rows left over from table " + std::to_string(u) + ": " + choice + ", and row " +
            std::to_string(slot) + " of table " + std::to_string(u) + " (up to " +
            std::to_string(after.altitude[slot]) + " ft) still counts, because table " + std::to_string(n) +
            " has fewer rows; at " + std::to_string(altitudes[k]) + " ft the " + (stage == 0 ? "low" : "high") +
            " stage then writes " + boost(mixed[k]) + " instead of " + boost(alone[k]) +
            " (standard atmosphere, full throttle). End the table with a band at 65535 ft (alt" +
            std::to_string(std::min<int>(t.columns.last_row + 1, kSlots - 1)) +
            "=65535,0.0,0.0) to make it independent of earlier tables"}};
      }
    }
  }
  return {};
}

// A stage without boost anywhere, unless every value says 0 in so many words.
Warnings DeadStagePass(const Source& src, const Load& load, int n, size_t header_line) {
  Warnings out;
  for (int stage = 0; stage < 2; ++stage) {
    bool none = true;
    for (int s = 0; s < kSlots; ++s) none = none && (stage == 0 ? load.table.low : load.table.high)[s] == 0;
    if (!none) continue;
    bool deliberate = true;
    size_t values = 0;
    for (size_t k = 1; k < load.tokens.size(); ++k) {
      const Token& token = load.tokens[k];
      if (!token.present || (k - 1) % 4 != size_t(stage + 1)) continue;
      ++values;
      deliberate = deliberate && WrittenAsZero(src.text.substr(token.start, token.end - token.start));
    }
    if (!deliberate && values > 0) {
      out.push_back(Warning{n, header_line, 0,
          std::string("the ") + (stage == 0 ? "low" : "high") + " stage is 0 in every band: with the switch at " +
          (stage == 0 ? "L" : "H") + " the gauge never raises the manifold pressure (write 0.0 for each of its "
          "values if that is what you mean)"});
    }
  }
  return out;
}

// A table the gauge does not find: the headers meant for it, or that it is
// simply not there (unless a warning already said why).
Warnings NotFoundPass(const Survey& survey, const Warnings& so_far, int n) {
  Warnings out;
  bool explained = false;
  for (const Warning& w : so_far) explained = explained || w.table == n;
  for (const NearMiss& m : survey.misses) {
    if (m.table != n && m.table != -1) continue;
    std::string why = m.table == -1 ? "has no single table digit" : "is not written exactly so (small letters, no spaces)";
    out.push_back(Warning{n, m.place.line, m.place.column,
        Quote(m.written) + " " + why + ": the gauge matches " + Header(n) + " letter for letter, so table " +
        std::to_string(n) + " is not found (did you mean " + Header(n) + "?)"});
    explained = true;
  }
  if (!explained)
    out.push_back(Warning{n, 0, 0, "table " + std::to_string(n) + " is not in the file (" + Header(n) + " not found)"});
  return out;
}

}  // namespace

FileCheck CheckFile(const std::filesystem::path& path, int only_table) {
  FileCheck result;
  try {
    TableFile file;
    std::string head;
    switch (file.Open(path, &result.error)) {
      case TableFile::Opened::kRefused:
        result.state = FileState::kUnreadable;
        return result;
      case TableFile::Opened::kMissing: {
        result.state = FileState::kMissing;
        result.error = "no such file (the gauge would use its built-in table and show the amber lamp)";
        TableResult t;
        t.index = only_table >= 0 ? only_table : 0;
        Load load = Reader(nullptr).Run(Columns{}, t.index);
        t.found = load.found;
        t.columns = load.table;
        t.report = load.report;
        t.built_in = true;
        t.lamp = "amber";
        result.tables.push_back(t);
        return result;
      }
      case TableFile::Opened::kOpen:
        if (!file.ReadAt(0, kHeadBytes, &head)) {
          result.state = FileState::kUnreadable;
          result.error = "cannot be read";
          return result;
        }
        break;
    }
    const Reader gauge(&head);
    const Source src = ReadSource(file, gauge, head);
    const Survey survey = SurveyFile(src);

    Append(&result.warnings, EncodingPass(src, &result.notes));
    Append(&result.warnings, ReadLimitPass(src, survey));

    // Each table from a freshly loaded module, as the gauge would load it.
    std::vector<Load> fresh;
    for (int n = 0; n < kTables; ++n) fresh.push_back(gauge.Run(Columns{}, n));

    for (int n : TablesToReport(src, survey, result.warnings, only_table)) {
      const Load& load = fresh[n];
      TableResult t;
      t.index = n;
      t.found = load.found;
      t.columns = load.table;
      t.report = load.report;
      Warnings w;
      if (t.found) {
        size_t at = src.text.find(Header(n));
        t.header_line = PlaceIn(src.text, at).line;
        t.lamp = "green";
        Append(&w, HeaderPass(src, n, at, t.header_line));
        Append(&w, RowsPass(src, n, load, at));
        Append(&w, LeftoverPass(gauge, fresh, n, t));
        Append(&w, DeadStagePass(src, load, n, t.header_line));
      } else {
        t.lamp = n == 0 ? "amber at every start (red when chosen); the table in memory stays as it was: "
                          "all zeros after the module loads, so no boost at all"
                        : "red; the table in use stays as it was";
        Append(&w, NotFoundPass(survey, result.warnings, n));
      }
      Append(&result.warnings, w);
      result.tables.push_back(t);
    }
  } catch (const std::exception& e) {
    result.state = FileState::kUnreadable;
    result.error = std::string("cannot be checked: ") + e.what();
  }
  return result;
}

}  // namespace turvane_check
