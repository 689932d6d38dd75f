// The table checker: what the boost gauge loads from a table file, found by
// running the gauge's own reader on it, and why, as warnings that point at
// the file's lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace turvane_check {

constexpr int kSlots = 12;
constexpr int kTables = 10;

// The gauge's columns after a load.
struct Columns {
  uint16_t altitude[kSlots] = {}, low[kSlots] = {}, high[kSlots] = {};
  uint16_t last_row = 0;
};

struct Warning {
  int table = -1;            // -1: the file as a whole
  size_t line = 0, column = 0;  // 1-based; 0: no place in the file
  std::string text;
};

struct TableResult {
  int index = 0;
  bool found = false;        // what LoadMapTable answered
  bool built_in = false;     // no file: the gauge's built-in table
  size_t header_line = 0;    // where the header the gauge found lies
  Columns columns;           // loaded into a freshly loaded module
  std::string report;        // the exact text of turvane.dat after the load
  std::string lamp;
};

enum class FileState { kRead, kMissing, kUnreadable };

struct FileCheck {
  FileState state = FileState::kRead;
  std::string error;         // why the file could not be read
  std::vector<TableResult> tables;
  std::vector<Warning> warnings;
  std::vector<std::string> notes;   // worth knowing, not wrong
};

// Checks every table the file holds (and table 0 always), or only `table`
// when it is 0 to 9.  Never throws.
//
// The gauge reads and writes fixed names under the current directory, so
// the check copies the file into a hidden scratch folder made inside
// `scratch_parent` (the system's temporary folder when empty; one that does
// not exist is not made, and the answer is then kUnreadable), makes that
// folder current around each load, and removes it at the end.  The current
// directory is the caller's again whenever this returns, error or not; but
// while it runs no other thread may depend on the current directory, and
// no two checks may run at once (the gauge's reader has one set of tables).
FileCheck CheckFile(const std::string& path, int table = -1, const std::string& scratch_parent = "");

// Loads `table` of the file as the gauge does, into a freshly loaded module
// (the built-in table when the file is missing), ready for the computation
// in flight.h.  False when the file cannot be read.
bool LoadForFlight(const std::string& path, int table, Columns* loaded);

}  // namespace turvane_check
