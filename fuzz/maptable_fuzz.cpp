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
// The reader uses the fixed relative path ./gauges/turvane.cfg, so the target
// works in a fresh temporary directory of its own, removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "gauges/boost/maptable.h"

namespace {

using namespace boostgauge;

constexpr char kConfig[] = "gauges/turvane.cfg";
constexpr char kReport[] = "gauges/turvane.dat";
char work_dir[] = "/tmp/maptable-fuzz-XXXXXX";

struct Table {
  uint16_t altitude[kMapSlots], low[kMapSlots], high[kMapSlots];
  uint16_t last_row;
};

Table Snapshot() {
  Table t;
  std::memcpy(t.altitude, map_altitude, sizeof t.altitude);
  std::memcpy(t.low, map_low, sizeof t.low);
  std::memcpy(t.high, map_high, sizeof t.high);
  t.last_row = map_last_row;
  return t;
}

bool SameSlots(const Table& a, const Table& b, int first) {
  for (int i = first; i < kMapSlots; ++i) {
    if (a.altitude[i] != b.altitude[i] || a.low[i] != b.low[i] || a.high[i] != b.high[i])
      return false;
  }
  return true;
}

// A pattern no reader result is likely to match by chance: every slot differs.
void SetPattern(uint16_t last_row) {
  for (int i = 0; i < kMapSlots; ++i) {
    map_altitude[i] = uint16_t(0xA100 + i);
    map_low[i] = uint16_t(0xB200 + i);
    map_high[i] = uint16_t(0xC300 + i);
  }
  map_last_row = last_row;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Line feeds in the report, or -1 when there is no report.
long ReportLines() {
  FILE* f = std::fopen(kReport, "r");
  if (!f) return -1;
  long lines = 0;
  for (int c; (c = std::getc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

void RemoveWorkDir() {
  std::remove(kConfig);
  std::remove(kReport);
  rmdir("gauges");
  if (chdir("/") == 0) rmdir(work_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(work_dir) || chdir(work_dir) != 0 || mkdir("gauges", 0700) != 0) {
    std::perror("maptable_fuzz: work directory");
    std::exit(1);
  }
  std::atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::remove(kReport);
  bool have_file = size > 0;
  if (have_file) {
    table_index = uint16_t(data[0] % 10);
    SetPattern(uint16_t(data[0] / 10 % kMapSlots));
    FILE* f = std::fopen(kConfig, "wb");
    Check(f != nullptr);
    Check(std::fwrite(data + 1, 1, size - 1, f) == size - 1);
    Check(std::fclose(f) == 0);
  } else {
    table_index = 0;
    SetPattern(0);
    std::remove(kConfig);
  }

  const Table before = Snapshot();
  int32_t found = LoadMapTable();
  const Table after = Snapshot();

  Check(found == 0 || found == 1);
  Check(map_last_row < kMapSlots);
  if (!have_file) {
    Check(found == 0);
    Check(map_last_row == 6 && map_altitude[0] == 2000 && map_altitude[5] == 20000);
  } else if (found == 0) {
    Check(after.last_row == before.last_row && SameSlots(after, before, 0));
  } else {
    Check(SameSlots(after, before, map_last_row + 1));
  }

  WriteMapReport();
  Check(ReportLines() == long(map_last_row) + 3);
  return 0;
}
