#include "gaugebench/picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {
namespace {

void PutLittle(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

}  // namespace

std::string FrameDeltas(uint64_t frame, const std::vector<const host::Image*>& now, std::vector<host::Image>& sent) {
  std::string out;
  sent.resize(now.size());
  std::vector<uint8_t> raw;
  for (size_t i = 0; i < now.size(); ++i) {
    const host::Image& to = *now[i];
    host::Image& from = sent[i];
    const size_t w = size_t(std::max(0, to.width)), h = size_t(std::max(0, to.height));
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || to.pixels.size() != w * h || i > 65535) continue;
    if (from.width != to.width || from.height != to.height || from.pixels.size() != w * h) {
      from.width = to.width;
      from.height = to.height;
      from.pixels.assign(w * h, host::Rgb{});
    }
    // The rectangle round every pixel that changed.
    size_t left = w, right = 0, top = h, bottom = 0;
    for (size_t y = 0; y < h; ++y) {
      const host::Rgb* a = &from.pixels[y * w];
      const host::Rgb* b = &to.pixels[y * w];
      if (std::memcmp(a, b, w * sizeof(host::Rgb)) == 0) continue;
      size_t x0 = 0, x1 = w;
      while (x0 < w && std::memcmp(&a[x0], &b[x0], sizeof(host::Rgb)) == 0) ++x0;
      while (x1 > x0 && std::memcmp(&a[x1 - 1], &b[x1 - 1], sizeof(host::Rgb)) == 0) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (top >= bottom) continue;
    const size_t rw = right - left, rh = bottom - top;
    raw.resize(rw * rh * 3);
    uint8_t* q = raw.data();
    for (size_t y = top; y < bottom; ++y)
      for (size_t x = left; x < right; ++x) {
        const host::Rgb& a = from.pixels[y * w + x];
        const host::Rgb& b = to.pixels[y * w + x];
        *q++ = a.r ^ b.r;
        *q++ = a.g ^ b.g;
        *q++ = a.b ^ b.b;
      }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::string packed(packed_size, '\0');
    // Not sent: the page keeps the old picture, and so does `sent`.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), uLong(raw.size()), 1) != Z_OK)
      continue;
    for (size_t y = top; y < bottom; ++y)
      std::memcpy(&from.pixels[y * w + left], &to.pixels[y * w + left], rw * sizeof(host::Rgb));
    if (out.empty()) PutLittle(out, uint32_t(frame), 4);
    PutLittle(out, uint32_t(i), 2);
    PutLittle(out, uint32_t(left), 2);
    PutLittle(out, uint32_t(top), 2);
    PutLittle(out, uint32_t(rw), 2);
    PutLittle(out, uint32_t(rh), 2);
    PutLittle(out, uint32_t(packed_size), 4);
    out.append(packed.data(), packed_size);
  }
  return out;
}

}  // namespace bench
