// libFuzzer target for the boost gauge's table file reader.
//
// Input: the first byte picks the table (byte % 10) and the row count left
// from an earlier load (byte / 10 % 12); the remaining bytes are the whole of
// gauges/turvane.cfg.  An empty input runs the load without a file.  Each
// input then loads the table and writes the report, and a broken invariant
// traps:
//   - the last row stays within the table's 12 slots;
//   - the load answers 0 or 1;
//   - a load that answers 0 while the file exists leaves the table as it was;
//   - a load that answers 1 leaves the slots after its last row as they were;
//   - without a file the built-in table is in memory;
//   - the report holds its title line, a blank line and one line for every
//     slot up to the last row: map_last_row + 3 lines.
// The table is set to a fixed pattern before each load, so that every input
// behaves the same whatever ran before it and a crash reproduces alone.
//
// Both files are kept in memory, handed to the reader as its opener
// (fuzz/memory_files.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/memory_files.h"
#include "gauges/boost/maptable.h"

namespace {

using namespace boostgauge;

fuzz_support::MemoryFiles files;

bool SameSlots(const MapTable& a, const MapTable& b, int first) {
  for (int i = first; i < kMapSlots; ++i) {
    if (a.altitude[i] != b.altitude[i] || a.low[i] != b.low[i] || a.high[i] != b.high[i])
      return false;
  }
  return true;
}

// A pattern no reader result is likely to match by chance: every slot differs.
MapTable Pattern(uint16_t last_row, uint16_t index) {
  MapTable t;
  for (int i = 0; i < kMapSlots; ++i) {
    t.altitude[i] = uint16_t(0xA100 + i);
    t.low[i] = uint16_t(0xB200 + i);
    t.high[i] = uint16_t(0xC300 + i);
  }
  t.last_row = last_row;
  t.index = index;
  return t;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Line feeds in the report, or -1 when there is no report.
long ReportLines() {
  if (!files.HaveReport()) return -1;
  long lines = 0;
  for (char c : files.Report()) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files.ClearReport();
  bool have_file = size > 0;
  if (have_file) {
    map_table = Pattern(uint16_t(data[0] / 10 % kMapSlots), uint16_t(data[0] % 10));
    files.SetConfig(data + 1, size - 1);
  } else {
    map_table = Pattern(0, 0);
    files.RemoveConfig();
  }

  const MapTable before = map_table;
  int32_t found = LoadMapTable(map_table, files.Files());
  const MapTable after = map_table;

  Check(found == 0 || found == 1);
  Check(after.last_row < kMapSlots && after.index == before.index);
  if (!have_file) {
    Check(found == 0);
    Check(after.last_row == 6 && after.altitude[0] == 2000 && after.altitude[5] == 20000);
  } else if (found == 0) {
    Check(after.last_row == before.last_row && SameSlots(after, before, 0));
  } else {
    Check(SameSlots(after, before, after.last_row + 1));
  }

  WriteMapReport(map_table, files.Files());
  Check(ReportLines() == long(after.last_row) + 3);
  return 0;
}
