// libFuzzer target: the boost table reader against a model of the table
// file's grammar, so that a change to the reader that changes what a file
// means is found, not only one that breaks an invariant.
//
// The model is written from the file format's description, not from the
// reader: Windows text mode (CR LF is one line feed, Ctrl-Z ends the file),
// the first 4095 characters, a plain substring search for the section
// header, parsing from 12 characters after its first character, strtok-like
// steps with their own delimiter sets, values stored the moment they are
// read, at most 12 rows.  Numbers are read as decimal prefixes and kept as
// their low 16 bits (fixed point: truncated value x 1024; not a finite
// number: 0).  It then predicts the report byte for byte.
//
// Input: as fuzz/maptable_fuzz.cpp (first byte: table number and the last
// row left from before; the rest: the configuration file; empty: no file).
// A difference in the result, any slot, the last row or the report traps.
//
// This file is compiled for SSE2, so the model's arithmetic is plain
// float64; the reader is compiled as the modules are.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/memory_files.h"
#include "gauges/boost/maptable.h"

namespace {

using namespace boostgauge;

fuzz_support::MemoryFiles files;

using Table = MapTable;

// ---- the model --------------------------------------------------------------------

// What a program reading the file in text mode gets, cut to what the reader
// keeps: 4095 characters, and as a C string, up to the first NUL.
std::string TextModeText(const uint8_t* data, size_t size) {
  std::string text;
  text.reserve(size < 4095 ? size : 4095);
  for (size_t i = 0; i < size && text.size() < 4095; ++i) {
    uint8_t c = data[i];
    if (c == 0x1a || c == 0) break;                                     // Ctrl-Z; a C string ends at NUL
    if (c == '\r' && i + 1 < size && data[i + 1] == '\n') continue;   // the LF follows
    text += char(c);
  }
  return text;
}

bool White(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// A whole number's low 16 bits: white space, a sign, digits.
uint16_t WholeNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && White(s[i])) ++i;
  bool minus = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
  uint32_t low = 0;   // the number modulo 65536
  for (; i < s.size() && Digit(s[i]); ++i) low = (low * 10 + uint32_t(s[i] - '0')) % 65536;
  return uint16_t(minus ? (65536 - low) % 65536 : low);
}

// The decimal number at the start of s: white space, a sign, digits with an
// optional fraction (at least one digit in all), an optional exponent.
double DecimalNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && White(s[i])) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && Digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && Digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && Digit(s[j])) {
      while (j < s.size() && Digit(s[j])) ++j;
      i = j;
    }
  }
  return std::strtod(s.substr(start, i - start).c_str(), nullptr);
}

// A value truncated toward zero, then its low 16 bits; not a number or
// infinite: 0.
uint16_t Low16(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  if (std::fabs(v) < 0x1p62) return uint16_t(uint64_t(int64_t(v)));
  double r = std::fmod(v, 65536.0);   // exact
  return uint16_t(r < 0 ? r + 65536.0 : r);
}

uint16_t Boost(const std::string& token) { return Low16(DecimalNumber(token) * 1024.0); }

// strtok over one string with a delimiter set per step.
class Tokens {
 public:
  Tokens(const std::string& text, size_t from) : text_(text), at_(from) {}
  bool Next(const char* delimiters, std::string& token) {
    auto delimiter = [&](char c) { return std::strchr(delimiters, c) != nullptr; };
    while (at_ < text_.size() && delimiter(text_[at_])) ++at_;
    if (at_ >= text_.size()) return false;
    size_t end = at_;
    while (end < text_.size() && !delimiter(text_[end])) ++end;
    token.assign(text_, at_, end - at_);
    at_ = end < text_.size() ? end + 1 : end;
    return true;
  }

 private:
  const std::string& text_;   // holds no NUL: strchr never matches the terminator
  size_t at_;
};

// The load: its result, with `t` changed as the reader must change it.
int ModelLoad(const uint8_t* file, size_t size, int index, Table& t) {
  const std::string text = TextModeText(file, size);
  const std::string header = "[maptable" + std::to_string(index) + "]";
  size_t at = text.find(header);
  if (at == std::string::npos) return 0;
  Tokens tokens(text, std::min(at + 12, text.size()));
  std::string token;
  int r = 0;
  if (tokens.Next("=", token) && tokens.Next(",", token)) {
    for (;;) {
      t.altitude[r] = WholeNumber(token);
      if (!tokens.Next(",", token)) break;
      t.low[r] = Boost(token);
      if (!tokens.Next("a[", token)) break;
      t.high[r] = Boost(token);
      if (!tokens.Next("=", token) || token.find(']') != std::string::npos) break;
      if (r == kMapSlots - 1) break;          // twelve rows: the table ends
      bool more = tokens.Next(",", token);
      ++r;
      if (!more) break;
    }
  }
  t.last_row = uint16_t(r);
  return 1;
}

void ModelDefaults(Table& t) {
  const uint16_t rows[6][3] = {
      {2000, 9216, 0}, {5000, 12492, 0}, {10000, 17920, 0},
      {15000, 22835, 28979}, {17000, 24473, 30822}, {20000, 0, 34304},
  };
  for (int i = 0; i < 6; ++i) {
    t.altitude[i] = rows[i][0];
    t.low[i] = rows[i][1];
    t.high[i] = rows[i][2];
  }
  t.last_row = 6;
}

std::string ModelReport(const Table& t) {
  std::string report = "Altitude and MAP values loaded:\n\n";
  char line[96];
  for (int i = 0; i <= t.last_row; ++i) {
    std::snprintf(line, sizeof line, "alt%d = %d, lo = %3.1f, hi = %3.1f\n", i, int(t.altitude[i]),
                  t.low[i] / 1024.0, t.high[i] / 1024.0);
    report += line;
  }
  return report;
}

// ---- the reader, and the comparison -----------------------------------------------

void SetPattern(Table& t, uint16_t last_row) {
  for (int i = 0; i < kMapSlots; ++i) {
    t.altitude[i] = uint16_t(0xA100 + i);
    t.low[i] = uint16_t(0xB200 + i);
    t.high[i] = uint16_t(0xC300 + i);
  }
  t.last_row = last_row;
}

[[noreturn]] void Differs(const char* what, int slot, long reader, long model) {
  std::fprintf(stderr, "maptable_model_fuzz: %s", what);
  if (slot >= 0) std::fprintf(stderr, " of slot %d", slot);
  std::fprintf(stderr, ": the reader gives %ld, the model %ld\n", reader, model);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Table expected;
  int index = size > 0 ? data[0] % 10 : 0;
  SetPattern(expected, uint16_t(size > 0 ? data[0] / 10 % kMapSlots : 0));
  expected.index = uint16_t(index);
  map_table = expected;
  files.ClearReport();
  int expected_found = 0;
  if (size > 0) {
    files.SetConfig(data + 1, size - 1);
    expected_found = ModelLoad(data + 1, size - 1, index, expected);
  } else {
    files.RemoveConfig();
    ModelDefaults(expected);
  }

  int found = LoadMapTable(map_table, files.Files());
  const Table& got = map_table;
  if (found != expected_found) Differs("the load's result", -1, found, expected_found);
  if (got.last_row != expected.last_row) Differs("the last row", -1, got.last_row, expected.last_row);
  if (got.index != expected.index) Differs("the table number", -1, got.index, expected.index);
  for (int i = 0; i < kMapSlots; ++i) {
    if (got.altitude[i] != expected.altitude[i]) Differs("the altitude", i, got.altitude[i], expected.altitude[i]);
    if (got.low[i] != expected.low[i]) Differs("the low-stage value", i, got.low[i], expected.low[i]);
    if (got.high[i] != expected.high[i]) Differs("the high-stage value", i, got.high[i], expected.high[i]);
  }
  WriteMapReport(map_table, files.Files());
  if (files.Report() != ModelReport(expected)) {
    std::fprintf(stderr, "maptable_model_fuzz: the report differs:\n--- reader\n%s--- model\n%s",
                 files.Report().c_str(), ModelReport(expected).c_str());
    __builtin_trap();
  }
  return 0;
}
