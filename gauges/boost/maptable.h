// The boost table: three columns of 12 altitude bands, read from one section
// of the user's configuration file, with the built-in table as the fallback
// and a report file listing what is in memory.  Shared inside the boostgauge
// module only (hidden visibility keeps it out of the module's exports).
#pragma once

#include <cstddef>
#include <cstdint>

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

// The one meaning of "truncated toward zero, low 16 bits": finite values are
// truncated and reduced modulo 2^16 (-50 gives 65486, 70000 gives 4464); NaN
// and the infinities give 0.
uint16_t TruncatedLow16(double value);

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
