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
// never touched.  |value| is m / 2^shift, m the 53-bit mantissa with its
// leading 1; below 1 the value truncates to 0, and from 2^68 on it is a
// multiple of 2^16, as are the infinities and NaN (exponent field all ones).
inline uint16_t Low16OfBits(uint64_t bits) {
  const uint32_t high = uint32_t(bits >> 32), low = uint32_t(bits);
  // The usual case first, positive and 1 <= value < 2^32: m's top 32 bits,
  // shifted down.
  if (__builtin_expect(high - 0x3ff00000u < 0x02000000u, 1))
    return static_cast<uint16_t>((uint32_t(bits >> 21) | 0x80000000u) >> (1054 - (high >> 20)));
  const int shift = 1075 - int(high >> 20 & 0x7ff);
  uint32_t whole;
  if (shift >= 21 && shift <= 52) {
    whole = (uint32_t(bits >> 21) | 0x80000000u) >> (shift - 21);
  } else if (shift >= 1 && shift <= 20) {
    whole = low >> shift | ((high & 0xfffffu) | 0x100000u) << (32 - shift);
  } else if (shift <= 0 && shift > -16) {
    whole = low << -shift;
  } else {
    return 0;
  }
  return static_cast<uint16_t>(high >> 31 ? 0u - whole : whole);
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
