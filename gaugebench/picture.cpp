/*
 * Compares each gauge's new picture with the copy last sent and packs the differences into one
 * binary message. A first pass finds a rectangle per changed gauge, a second writes the rows of
 * those rectangles, and these are then compressed together. The sent copies are brought up to date
 * only after compression succeeds, so a failed frame's changes are found again next time. The
 * caller must keep one sent list per page, since it stands for what that page holds.
 */
#include "gaugebench/picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {
namespace {

// Lowest byte first: 300 in 2 bytes is written as 44, 1.
void PutLittle(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

struct Rectangle {
  size_t gauge, x, y, width, height;
  bool whole;
};

// The most a message names: gauges, and pixels a side of a picture.
constexpr size_t kMost = 65535;

}  // namespace

std::string FrameDeltas(uint64_t frame, const std::vector<const host::Image*>& now, std::vector<host::Image>& sent) {
  // Gauges new to the list get an empty picture here, whose size differs, so they go out whole.
  sent.resize(now.size());
  std::vector<Rectangle> changed;
  for (size_t i = 0; i < now.size() && i < kMost; ++i) {
    const host::Image& to = *now[i];
    const host::Image& from = sent[i];
    const size_t w = size_t(std::max(0, to.width)), h = size_t(std::max(0, to.height));
    // A picture that is empty, too large for 16 bits or short of pixels is skipped, and its sent
    // copy stays as it was.
    if (w == 0 || h == 0 || w > kMost || h > kMost || to.pixels.size() != w * h) continue;
    // The pixel count is checked too, as the loops below index from by the new picture's size.
    const bool whole = from.width != to.width || from.height != to.height || from.pixels.size() != w * h;
    // The rectangle round every pixel that changed.
    size_t left = whole ? 0 : w, right = whole ? w : 0, top = whole ? 0 : h, bottom = whole ? h : 0;
    for (size_t y = 0; y < h && !whole; ++y) {
      const host::Rgb* a = &from.pixels[y * w];
      const host::Rgb* b = &to.pixels[y * w];
      if (std::memcmp(a, b, w * sizeof(host::Rgb)) == 0) continue;
      size_t x0 = 0, x1 = w;
      while (x0 < w && std::memcmp(&a[x0], &b[x0], sizeof(host::Rgb)) == 0) ++x0;
      while (x1 > x0 && std::memcmp(&a[x1 - 1], &b[x1 - 1], sizeof(host::Rgb)) == 0) --x1;
      // right and bottom are one past the end. If row 2 changed at x 3 and row 5 at x 6 and 7, the
      // rectangle starts at 3, 2 and is 5 wide and 4 high.
      left = std::min(left, x0);
      right = std::max(right, x1);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (top < bottom) changed.push_back({i, left, top, right - left, bottom - top, whole});
  }
  if (changed.empty()) return {};

  // Each row of a rectangle: where in it the changed pixels start and how
  // many they span, then their RGBA bytes.
  std::vector<uint8_t> rows;
  for (const Rectangle& r : changed) {
    const host::Image& to = *now[r.gauge];
    const host::Image& from = sent[r.gauge];
    const size_t w = size_t(to.width);
    for (size_t y = r.y; y < r.y + r.height; ++y) {
      // A whole picture has no old pixels to compare, so a is null and same is false throughout.
      const host::Rgb* a = r.whole ? nullptr : &from.pixels[y * w];
      const host::Rgb* b = &to.pixels[y * w];
      const auto same = [&](size_t x) { return a && std::memcmp(&a[x], &b[x], sizeof(host::Rgb)) == 0; };
      size_t x0 = r.x, x1 = r.x + r.width;
      while (x0 < x1 && same(x0)) ++x0;
      while (x1 > x0 && same(x1 - 1)) --x1;
      const size_t at = rows.size();
      // The zero fill matters: pixels skipped below stay transparent. In the example above, row 2
      // has start 0, span 1; row 5 has start 3, span 2; the unchanged rows between have start 5,
      // span 0 and take just 4 bytes.
      rows.resize(at + 4 + (x1 - x0) * 4, 0);
      uint8_t* q = &rows[at];
      const size_t start = x0 - r.x, span = x1 - x0;
      *q++ = uint8_t(start);
      *q++ = uint8_t(start >> 8);
      *q++ = uint8_t(span);
      *q++ = uint8_t(span >> 8);
      for (size_t x = x0; x < x1; ++x, q += 4) {
        if (same(x)) continue;
        q[0] = b[x].r;
        q[1] = b[x].g;
        q[2] = b[x].b;
        q[3] = 255;
      }
    }
  }
  // packed_size goes in as the room available and comes back as the length used, so only that much
  // of packed is appended.
  uLongf packed_size = compressBound(uLong(rows.size()));
  std::string packed(packed_size, '\0');
  // Nothing sent: the page keeps the old pictures, and so does `sent`.
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rows.data(), uLong(rows.size()), 1) != Z_OK)
    return {};

  std::string out;
  out.reserve(6 + changed.size() * 10 + packed_size);
  // Only the low 32 bits of the frame number are sent.
  PutLittle(out, uint32_t(frame), 4);
  PutLittle(out, uint32_t(changed.size()), 2);
  for (const Rectangle& r : changed) {
    for (size_t v : {r.gauge, r.x, r.y, r.width, r.height}) PutLittle(out, uint32_t(v), 2);
    host::Image& from = sent[r.gauge];
    const host::Image& to = *now[r.gauge];
    if (r.whole) {
      from = to;
      continue;
    }
    // Outside the rectangle both pictures are already equal, so copying its rows is enough.
    const size_t w = size_t(to.width);
    for (size_t y = r.y; y < r.y + r.height; ++y)
      std::memcpy(&from.pixels[y * w + r.x], &to.pixels[y * w + r.x], r.width * sizeof(host::Rgb));
  }
  out.append(packed.data(), packed_size);
  return out;
}

}  // namespace bench
