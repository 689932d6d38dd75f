// The panel's frames as the page takes them, encoded for the wire (the
// whole pictures are host::EncodePng's PNG files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

namespace bench {

// One panel frame for a page that holds `sent` (one picture per gauge, as it
// last drew each): the changed rectangle of each gauge whose picture differs
// from what the page holds, as the XOR of old and new RGB bytes deflated by
// zlib; `sent` becomes `now`.  A picture the page never had counts as black.
// "" when nothing changed.  The message, all numbers little-endian: the
// frame (32 bits), then for each changed gauge its index, x, y, width and
// height (16 bits each) and the deflated bytes' length (32 bits), then
// those bytes.
std::string FrameDeltas(uint64_t frame, const std::vector<const host::Image*>& now, std::vector<host::Image>& sent);

}  // namespace bench
