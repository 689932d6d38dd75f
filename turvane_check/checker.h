// The table checker: what the boost gauge loads from a table file, found by
// running the gauge's own reader on it, and why, as warnings that point at
// the file's lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gauges/boost/maptable.h"

namespace turvane_check {

constexpr int kSlots = 12;
constexpr int kTables = 10;

// The gauge's table after a load: the reader's own record.
using Columns = boostgauge::MapTable;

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
  Columns columns{};         // loaded into a freshly loaded module
  // The text of turvane.dat after the load, its numbers as the gauge writes
  // them on Windows, its line ends this platform's.
  std::string report;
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
// when it is 0 to 9.  Never throws.  Only a regular file is read, and of it
// only the start the gauge reads is held, in memory; the gauge's reader is
// handed that, so the check writes no file and leaves the current folder
// alone.  One check at a time: the boost computation it flies for the
// leftover rows has one set of state.
FileCheck CheckFile(const std::filesystem::path& path, int table = -1);

// The same for the bytes of a table file held in memory (an editor's text
// not saved): the warnings CheckFile gives for a file of those bytes.
FileCheck CheckText(const std::string& bytes, int table = -1);

}  // namespace turvane_check
