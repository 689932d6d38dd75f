// The pictures the page shows, encoded for the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

namespace bench {

// The image as a PNG file: 8-bit RGB, deflated by zlib at its fastest level
// (about a millisecond for a gauge), which keeps the panel's clock on time
// while the server encodes between two frames.  "" for an empty image or one
// whose pixels do not fill its size.
std::string Png(const host::Image& image);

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
