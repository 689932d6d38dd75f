// The boost table: three columns of 12 altitude bands, read from one section
// of the user's configuration file, with the built-in table as the fallback
// and a report file listing what is in memory.  Shared inside the boostgauge
// module only (hidden visibility keeps it out of the module's exports).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/numbers.h"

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

// "Truncated toward zero, low 16 bits", decided on the stored double: the
// conversion of every module (frame/numbers.h).
using frame::TruncatedLow16;

}  // namespace boostgauge
