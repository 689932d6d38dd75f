// The gauge's own table reader, run on the start of the user's file held in
// memory: each load starts from a table given as a value and gives back the
// table it leaves, the report it writes and the reader's trace (the text it
// read and each token it took), so the checker can say which characters of
// the file each stored value came from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "turvane_check/checker.h"

namespace turvane_check {

constexpr size_t kReadLimit = 4095;   // characters the gauge reads
// Bytes of the file that always hold those characters (a CR LF is two bytes
// for one character, and a CR's next byte is looked at).
constexpr size_t kHeadBytes = 2 * kReadLimit + 2;

struct Token {
  char step = 0;          // '=' key, ',' altitude or low value, 'a' high value
  bool present = false;
  size_t start = 0, end = 0;   // offsets into the text
};

struct Load {
  bool found = false;     // what LoadMapTable answered
  Columns table{};        // what the load left
  std::string report;     // turvane.dat after it
  std::string text;       // the text as the gauge read it, before tokens cut it
  std::vector<Token> tokens;
};

class Reader {
 public:
  // `head`: the file's first kHeadBytes bytes (all of a shorter file);
  // nullptr: there is no file.  Kept by reference.
  explicit Reader(const std::string* head) : head_(head) {}

  // Table n loaded over `before`, then the report written, as the gauge does
  // at each load.
  Load Run(const Columns& before, int n) const;

 private:
  const std::string* head_;
};

}  // namespace turvane_check
