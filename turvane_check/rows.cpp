/*
 * Turns the reader's trace of one table into warnings placed at the text that caused them. The
 * tokens come in a fixed pattern: token 0 is the first key, then each row adds altitude, low
 * value, high value and the next key, so the walk moves four tokens at a time. Each token's text
 * is parsed again here and set against what the load stored. The walk runs first and notes whether
 * the read limit cut the table; the order of the bands is judged afterwards on the stored
 * altitudes.
 */
#include "turvane_check/rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "turvane_check/text.h"

namespace turvane_check {
namespace {

// Boosts are stored as value x 1024 in 16 bits: 1.5 inches is 1536.
constexpr double kFixedOne = 1024.0;

// ---- numbers as the user wrote them ------------------------------------------------

// How far a value's text reads as a number, and what the whole of that number
// is before the gauge keeps its low 16 bits.
struct Reading {
  bool digits = false;
  double value = 0;        // the number read, in full
  size_t lead = 0;         // white space before it
  size_t length = 0;       // characters of the number
};

// Reads an optional sign and decimal digits after white space and stops at the first other
// character. For " 70000 ft" the lead is 1, the length 5 and the value 70000; a lone sign gives no
// digits and length 0.
Reading ReadInteger(const std::string& s) {
  Reading r;
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  r.lead = i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t first = i;
  while (i < s.size() && IsDigit(s[i])) {
    // Digits past about 1e15 are still counted in the length but no longer added to the value. It
    // is far above 65535 by then, so the wrap warning comes out the same.
    if (r.value < 1e15) r.value = r.value * 10 + (s[i] - '0');
    ++i;
  }
  r.digits = i > first;
  if (negative) r.value = -r.value;
  r.length = r.digits ? i - r.lead : 0;
  return r;
}

// Digits on either side of the point are enough, so ".5" and "5." are numbers and "." is not.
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
    // The exponent counts only when a digit follows: "1.5e2" is read whole as 150, while "1.5e"
    // stops after "1.5" and leaves "e" as the rest.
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

// What the rest of a value's line probably means.
std::string GuessRest(const std::string& rest, bool integer, bool last_value = false) {
  char c = rest.empty() ? 0 : rest[0];
  if (c == ',') return "a decimal comma or a fourth value? Write decimals with a point and give three values";
  // This test comes before the plain ';' one: after a row's last value a ';' more likely starts a
  // comment, while earlier in the row it more likely stands where a comma belongs.
  if (last_value && (c == ';' || c == '#' || c == '/'))
    return "a comment? Comments belong at the top of the file, before the first table";
  if (c == ';') return "';' is not a separator: use commas";
  if (integer && c == '.') return "altitudes are whole feet";
  // The cast matters because isalpha is undefined for the negative values a plain char can hold.
  if (std::isalpha((unsigned char)c) || c == '"' || c == '\'')
    return "a unit or a typo? Write the number alone (feet, inches of mercury)";
  return "a typo?";
}

// ---- the checks of one table --------------------------------------------------------

class TableChecker {
 public:
  // Only a reference to the text is kept, so the text must outlive the checker.
  TableChecker(const std::string& text, int table, std::vector<Warning>* out)
      : text_(text), table_(table), out_(out) {}

  // The offset counts characters of the text as the gauge read it, the same count the tokens use.
  void Warn(size_t offset, const std::string& message) {
    Place p = PlaceIn(text_, offset);
    out_->push_back(Warning{table_, p.line, p.column, message});
  }

  std::string Slice(const Token& t) const { return text_.substr(t.start, t.end - t.start); }

  // Offset of the first character of a token that is not white space.
  size_t FirstVisible(const Token& t) const {
    size_t i = t.start;
    while (i < t.end && IsSpace(text_[i])) ++i;
    // An all-blank token falls back to its start, so a warning still has a place.
    return i < t.end ? i : t.start;
  }

  // A key or value whose text runs past the end of its line into another
  // line that holds something: the separator the gauge looked for is missing.
  bool RunsOn(const Token& t, int row, const char* what, const char* separator) {
    std::string s = Slice(t);
    size_t visible = FirstVisible(t) - t.start;
    // The search starts at the first visible character, so line ends before the value do not
    // count, and blank text after it is no fault either. In "alt0=5000,1.0 2.0" followed by
    // "alt1=8000,..." the low token is "1.0 2.0", a line end and "alt1=8000", which is reported.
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
    // True tells the caller to skip CheckValue, which would only complain a second time about the
    // same text.
    return true;
  }

  // A value read only in part, or as 0, and a value that wraps.
  void CheckValue(const Token& t, int row, bool integer, uint16_t stored, const char* what) {
    // Parses the value's own line again and compares it with what was stored. A value can earn two
    // warnings: "70000ft" is read only in part and also wraps, to 70000 - 65536 = 4464.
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
      // The explicit length 2 keeps the zero byte in the search set; built from the bare literal,
      // the string would end before it.
      size_t line_end = text_.find_first_of(std::string("\n\0", 2), at);
      written = text_.substr(at, (line_end == std::string::npos ? text_.size() : line_end) - at);
    }
    std::string rest = Trim(written.substr(std::min(written.size(), r.length)));
    std::string shown = Trim(written);
    // Without a number there is nothing to test for wrapping, so this case ends here.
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
      // The fraction is dropped before the range test, as in a conversion to integer: 63.999
      // becomes 65534 and fits, 64 becomes 65536 and wraps, and -0.0005 becomes zero and draws no
      // warning.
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
    // A key is passed only when the high value ended at a small a; that a belongs to neither
    // token, so messages put it back.
    bool ended_by_key = key != nullptr;
    std::string s = Slice(high);
    size_t nl = s.find('\n', FirstVisible(high) - high.start);
    if (nl == std::string::npos) return;
    std::string between = s.substr(nl + 1);
    if (Blank(between)) return;
    size_t skip = 0;
    while (skip < between.size() && IsSpace(between[skip])) ++skip;
    size_t at = high.start + nl + 1 + skip;
    // When no line end follows, find gives npos and the count is huge; substr then stops at the
    // end of the string.
    std::string first_line = between.substr(skip, between.find('\n', skip) - skip);
    std::string tail_line = between.substr(between.rfind('\n') == std::string::npos ? 0 : between.rfind('\n') + 1);
    // An '=' here means a whole row was swallowed. With "Alt1=5000,2,3" after row 0, the capital A
    // does not end the high value, so the line becomes part of it, and the message suggests
    // "alt1".
    if (between.find('=') != std::string::npos) {
      std::string key = first_line.substr(0, first_line.find('='));
      std::string meant = key;
      if (!meant.empty()) meant[0] = 'a';
      Warn(at, "the line " + Quote(first_line) + " is not read as a row: its key " + Quote(Trim(key)) +
                   " does not begin with the small letter a, so the gauge takes the line as part of row " +
                   std::to_string(row) + "'s high value and the row is lost (did you mean " +
                   Quote(Trim(meant)) + "?)");
    } else if (ended_by_key && between.find('\n') == std::string::npos) {
      // Here the stray text sits on the key's own line: "Max1=" leaves "M" between the rows and
      // "x1" as the key token, and joining them around the a restores "Max1".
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
    // A ']' in the first key means the reader ran through a header to reach it. The walk still
    // goes on after the warning, because the rows found there are what was loaded.
    size_t bracket = key0.find(']');
    if (bracket != std::string::npos) {
      size_t open = key0.rfind('[', bracket);
      std::string other = open == std::string::npos ? key0.substr(0, bracket + 1)
                                                    : key0.substr(open, bracket + 1 - open);
      // When the bracketed text is this table's own header, the rows are its own and nothing is
      // said.
      if (Trim(other) != Header(table_)) Warn(header_at, "table " + std::to_string(table_) + " has no rows of its own: the gauge does not look "
                          "at the first key, so it reads the rows after " + Quote(Trim(other)) + " (line " +
                          std::to_string(PlaceIn(text_, tk[0].start + (open == std::string::npos ? 0 : open)).line) +
                          ") as this table's");
    }
    // This catches a header followed only by blank text: the first key token exists but holds
    // nothing, and no altitude comes after it.
    if (Blank(key0) && (tk.size() < 2 || !tk[1].present)) {
      Warn(header_at, "table " + std::to_string(table_) + " has no rows: the gauge finds it (green lamp) "
                          "but stores nothing, so the table in use stays as it was");
      return;
    }
    CheckKeyLines(tk[0], 0);
    int row = 0;
    size_t i = 1;
    // At the top of each pass i is the altitude's token, 1 + 4 x row, and row is below kSlots,
    // which keeps the lookups in the loaded columns in range.
    for (;; ++row) {
      // altitude, low, high, key
      const Token* alt = i < tk.size() ? &tk[i] : nullptr;
      if (!alt || !alt->present) {
        // Token i - 1 is this row's key, already known to be present, so the warning has a place
        // to point at.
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
      // The text is kept uncut, so the character at the token's end is still the separator that
      // ended it.
      bool ended_by_key = high->end < text_.size() && text_[high->end] == 'a';
      CheckBetweenRows(*high, row, ended_by_key && key && key->present ? key : nullptr);
      // No further key is the normal end of the last table in the text, so it passes without a
      // warning.
      if (!key || !key->present) break;
      std::string k = Slice(*key);
      // A ']' in the key ends the table. It is reported only when a small a led into it, as with a
      // key written "alt[1]"; otherwise it is taken as the next table's header.
      if (k.find(']') != std::string::npos) {
        if (ended_by_key) {
          Warn(key->start - 1, "the key " + Quote("a" + k.substr(0, k.find(']') + 1)) +
                                   " holds ']': the gauge takes it for the next table's header and ends table " +
                                   std::to_string(table_) + " after row " + std::to_string(row) +
                                   " (write keys as alt1, alt2, ...)");
        }
        break;
      }
      // Tested after the ']' case, so a full table followed by another header is not blamed for
      // extra rows.
      if (row == kSlots - 1) {
        Warn(key->start - 1, "row 12 and the rows after it are not read: a table holds at most 12 rows "
                             "(rows 0 to 11)");
        break;
      }
      CheckKeyLines(*key, row + 1);
      i += 4;
    }
    // The table counts as cut when the text has the full 4095 characters and the reader's last
    // request for a token came back empty. The early returns above leave the flag false.
    cut_ = text_.size() == kReadLimit && !tk.empty() && !tk.back().present;
  }

  // A key's content is never examined, but the lines it spans before its
  // own are lost to the table: one that reads like a row has lost its '='.
  void CheckKeyLines(const Token& key, int row) {
    // If row 1 is written "alt1 5000,1,2", its key token is that line without its first a, plus
    // the next line up to '='. The comma in the skipped line gives it away; a line with '[' is
    // left out, and only the first such line is reported.
    std::string k = Slice(key);
    size_t line_start = 0;
    for (size_t nl; (nl = k.find('\n', line_start)) != std::string::npos; line_start = nl + 1) {
      std::string line = k.substr(line_start, nl - line_start);
      if (line.find(',') != std::string::npos && line.find('[') == std::string::npos) {
        size_t from = key.start + line_start;
        // The small a that ended the previous high value is not in the token, so the offset steps
        // back by one and the length grows by one to show the line as written.
        if (line_start == 0 && from > 0 && text_[from - 1] == 'a') line = text_.substr(--from, nl + 1);
        Warn(from, "the line " + Quote(Trim(line)) + " has no '=': the gauge reads the "
             "text up to the next '=' as the key of row " + std::to_string(row) + " and skips this line, so "
             "the rows after it move up by one");
        return;
      }
    }
  }

  // The wording depends on the text passed in: without the word "nothing" it must end in "keep" or
  // "keeps", because " old values" is then added.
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
    // Works on the stored altitudes, after any wrap, and compares each with the highest so far,
    // not just the previous one. With 5000, 12000, 8000, 10000, both 8000 and 10000 are reported;
    // an equal altitude is too.
    for (int i = 0; i <= c.last_row && i < kSlots; ++i) {
      size_t token = 1 + 4 * size_t(i);
      // Row 0 is exempt, since an altitude of 0 there would match the starting value. A row whose
      // altitude has no token in this text has no place to point at and is passed over.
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

}  // namespace

// Runs the checks for table n; header_at is where warnings go that have no row to point at.
std::vector<Warning> CheckRows(const std::string& text, int n, const Load& load, size_t header_at) {
  std::vector<Warning> out;
  TableChecker check(text, n, &out);
  check.CheckRows(load.tokens, load.table, header_at);
  // Has meaning only after the walk above, which sets the flag.
  if (check.cut())
    check.Warn(text.size(), "table " + std::to_string(n) + " is cut by the 4095-character limit: the rows "
                            "after this point are not read");
  // For a table without rows this adds nothing, because no altitude token is present.
  check.CheckOrder(load.tokens, load.table);
  return out;
}

// Looks only at the first line that holds something and accepts one optional sign, zeros and
// points, with at least one zero: "0", "-0.00" and "+.0" pass, while ".", "0e0" and "0 psi" do
// not.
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

}  // namespace turvane_check
