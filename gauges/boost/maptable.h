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

// The reader's whole state: the table in memory and the number of the table
// to load.  One record, so that what a load starts from and what it leaves
// are values: a program that runs the reader for itself (the table checker,
// the fuzz targets) keeps and sets them by assignment.
struct MapTable {
  uint16_t altitude[kMapSlots];  // upper altitude of each band
  uint16_t low[kMapSlots];       // low-stage boost, 1/1024 inch of mercury
  uint16_t high[kMapSlots];      // high-stage boost, same unit
  uint16_t last_row;             // last row the reader began (0 to 11)
  uint16_t index;                // table to load, 0 to 9
};

// The module's table, zero when the module is loaded and never cleared as a
// whole.
extern MapTable map_table;

// Everything the reader reaches outside its table.  The module's own
// (module_files) opens .\gauges\turvane.cfg and writes .\gauges\turvane.dat
// below the current folder as text files; no other way leads the reader to
// a file.  The trace is for the table checker, whose build of the reader
// calls it: the text the reader read (before the tokens cut it up) and every
// token it takes, with the delimiter set of that step.
struct MapFiles {
  // Up to capacity - 1 characters of the configuration file, as the C
  // run-time's text mode reads them: how many, or -1 when it cannot be opened.
  int32_t (*read_config)(void* context, char* text, uint32_t capacity);
  // The report's whole text, its lines ending in a line feed; when the file
  // cannot be made nothing is written and nothing said.
  void (*write_report)(void* context, const char* text, uint32_t length);
  void* context;
  void (*trace_text)(void* context, const char* text, size_t length);
  void (*trace_token)(void* context, const char* delimiters, const char* start, const char* end);  // no token: nullptr
};

extern const MapFiles module_files;

// 1 when the section of table.index was found, 0 otherwise; installs the
// built-in table when the file cannot be opened.
int32_t LoadMapTable(MapTable& table, const MapFiles& files);
void LoadDefaultMapTable(MapTable& table);
void WriteMapReport(const MapTable& table, const MapFiles& files);

// The module's own calls: its table, its files.
inline int32_t LoadMapTable() { return LoadMapTable(map_table, module_files); }
inline void WriteMapReport() { WriteMapReport(map_table, module_files); }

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

}  // namespace boostgauge
