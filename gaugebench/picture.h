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
// from what the page holds; `sent` becomes `now`.  A picture the page never
// had is sent whole.  "" when nothing changed.
//
// The message, all numbers little-endian: the frame (32 bits) and the
// number of rectangles (16 bits); for each rectangle the gauge's index and
// the rectangle's x, y, width and height in the gauge's picture (16 bits
// each); then one zlib stream of the rectangles' rows, one after the other
// in that order.  A row is where in it the changed pixels start and how
// many they span (16 bits each), then those pixels' RGBA bytes: a pixel
// that changed opaque, one between them that did not all zero
// (transparent), so that the page lays them over what it holds.  A whole
// picture's rows span it all, opaque throughout.
std::string FrameDeltas(uint64_t frame, const std::vector<const host::Image*>& now, std::vector<host::Image>& sent);

}  // namespace bench
