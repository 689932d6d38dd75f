// The boost table: three columns of 12 altitude bands, read from one section
// of the user's configuration file, with the built-in table as the fallback
// and a report file listing what is in memory.  Shared inside the boostgauge
// module only (hidden visibility keeps it out of the module's exports).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace boostgauge {

constexpr int kMapSlots = 12;  // the table's capacity; no row beyond slot 11

// Module state, zero when the module is loaded and never cleared as a whole.
extern uint16_t map_altitude[kMapSlots];  // upper altitude of each band
extern uint16_t map_low[kMapSlots];       // low-stage boost, 1/1024 inch of mercury
extern uint16_t map_high[kMapSlots];      // high-stage boost, same unit
extern uint16_t map_last_row;             // last row the reader began (0 to 11)
extern uint16_t table_index;              // table to load, 0 to 9

// 1 when the section of table_index was found, 0 otherwise; installs the
// built-in table when the file cannot be opened.
int32_t LoadMapTable();
void LoadDefaultMapTable();
void WriteMapReport();

// The bits of a double as it lies in memory.  Taking a value's bits stores it
// as a 64-bit double first, so a value that the x87 unit still holds at
// extended precision is rounded, or overflows to infinity, exactly as it
// would be stored: every decision below is made on that stored double.
inline uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The one meaning of "truncated toward zero, low 16 bits": finite values are
// truncated and reduced modulo 2^16 (-50 gives 65486, 70000 gives 4464); NaN
// and the infinities give 0.  Worked on the bits alone, so that neither the
// FPU's precision nor its rounding mode takes part and the control word is
// never touched: the value is +-m * 2^e with a 53-bit whole number m; below 1
// (e < -52) it truncates to 0, and from e = 16 on it is a multiple of 2^16,
// which also covers the infinities and NaN (their exponent field is all ones).
inline uint16_t Low16OfBits(uint64_t bits) {
  const int exponent = int(bits >> 52 & 0x7ff) - 1075;
  if (exponent < -52 || exponent >= 16) return 0;
  const uint64_t mantissa = (bits & 0xfffffffffffffULL) | 0x10000000000000ULL;
  const uint32_t whole = exponent >= 0 ? uint32_t(mantissa) << exponent
                                       : uint32_t(mantissa >> -exponent);
  return static_cast<uint16_t>(bits >> 63 ? 0u - whole : whole);
}

inline uint16_t TruncatedLow16(double value) { return Low16OfBits(DoubleBits(value)); }

#if defined(BOOSTGAUGE_READER_TRACE)
// Compiled into the table checker only, never into the module: the reader
// tells it the text it read (before the tokens cut it up) and every token it
// takes, with the delimiter set of that step, so the checker can say which
// characters of the file each stored value came from.  Both are always set.
struct ReaderTrace {
  void (*text)(const char* text, size_t length);
  void (*token)(const char* delimiters, const char* start, const char* end);  // no token: nullptr
};
extern ReaderTrace reader_trace;
#define BOOSTGAUGE_TRACE(call) (::boostgauge::reader_trace.call)
#else
#define BOOSTGAUGE_TRACE(call) ((void)0)
#endif

}  // namespace boostgauge
