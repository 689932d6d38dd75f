// An animated PNG file read back as a strict decoder reads it: every chunk's
// length and CRC, the header, the animation chunks in their order with their
// sequence numbers, each frame's rectangle inside the canvas, its image
// data inflating to exactly its rows under any of the five filters, and the
// frames laid over each other by their blend and dispose operations.  What
// breaks a rule is in `problems`; the pictures are those a player shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

namespace testing_support {

struct ApngFrame {
  host::Image picture;                   // the whole canvas as shown
  int x = 0, y = 0, width = 0, height = 0;
  uint16_t delay_num = 0, delay_den = 0;
  uint8_t dispose = 0, blend = 0;
};

struct ApngFile {
  int width = 0, height = 0, colour_type = 0;
  uint32_t plays = 0;
  std::vector<ApngFrame> frames;
  std::vector<std::string> chunk_types;
  std::vector<std::string> problems;    // empty for a well-formed file
  // Each frame's picture once for every `pace`-th of a second it is shown
  // (its delay must be a whole number of them: a problem otherwise).
  std::vector<host::Image> Ticks(int pace);
};

ApngFile ReadApng(const std::string& bytes);

}  // namespace testing_support
