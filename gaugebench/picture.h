// The pictures the page shows, encoded for the wire.
#pragma once

#include <string>

#include "host/image.h"

namespace bench {

// The image as a PNG file: 8-bit RGB, deflated by zlib at its fastest level
// (about a millisecond for a gauge), which keeps the panel's clock on time
// while the server encodes between two frames.  "" for an empty image or one
// whose pixels do not fill its size.
std::string Png(const host::Image& image);

}  // namespace bench
