#include "gaugebench/picture.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace bench {
namespace {

void PutBig32(std::string& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

// A chunk: its length, then its type and data, then the CRC of those two.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, uint32_t(data.size()));
  size_t from = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()) + from, uInt(out.size() - from));
  PutBig32(out, uint32_t(crc));
}

}  // namespace

std::string Png(const host::Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const size_t w = size_t(image.width), h = size_t(image.height), row = w * 3 + 1;
  if (image.pixels.size() != w * h) return {};
  // Each row: filter type 0 (none), then the row's RGB bytes.
  std::vector<uint8_t> raw(row * h);
  const host::Rgb* pixel = image.pixels.data();
  for (size_t y = 0; y < h; ++y) {
    uint8_t* q = raw.data() + y * row;
    *q++ = 0;
    for (size_t x = 0; x < w; ++x, ++pixel) {
      *q++ = pixel->r;
      *q++ = pixel->g;
      *q++ = pixel->b;
    }
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), uLong(raw.size()), 1) != Z_OK)
    return {};
  packed.resize(packed_size);

  std::string out("\x89PNG\r\n\x1a\n", 8);
  out.reserve(packed.size() + 64);
  std::string header;
  PutBig32(header, uint32_t(w));
  PutBig32(header, uint32_t(h));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", "");
  return out;
}

}  // namespace bench
