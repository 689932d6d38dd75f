#include "host/image.h"

#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILENAME_CONVERSION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace host {
namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::string DecodeDib(const uint8_t* data, size_t size, Bitmap& out) {
  if (size < 40) return "too short for a bitmap header";
  uint32_t header_size = Le32(data);
  if (header_size < 40 || header_size > size) return "not a BITMAPINFOHEADER";
  int32_t width = int32_t(Le32(data + 4));
  int32_t height = int32_t(Le32(data + 8));
  uint16_t bits = Le16(data + 14);
  uint32_t compression = Le32(data + 16);
  uint32_t colours = Le32(data + 32);
  if (compression != 0) return "compressed bitmaps are not read";
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return "unsupported bit depth";
  bool top_down = height < 0;
  int64_t rows = top_down ? -int64_t(height) : height;
  if (width <= 0 || rows <= 0 || width > 16384 || rows > 16384) return "implausible size";
  if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
  if (bits == 24) colours = 0;
  size_t palette = header_size;
  size_t pixels = palette + size_t(colours) * 4;
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  if (pixels > size || stride * size_t(rows) > size - pixels) return "pixel data is cut short";

  out.bit_count = bits;
  out.image = Image(width, int(rows));
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t* src = data + pixels + stride * size_t(row);
    int y = int(top_down ? row : rows - 1 - row);
    for (int x = 0; x < width; ++x) {
      Rgb c;
      if (bits == 24) {
        c = {src[3 * x + 2], src[3 * x + 1], src[3 * x]};
      } else {
        uint32_t index;
        if (bits == 8) index = src[x];
        else if (bits == 4) index = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        else index = (src[x / 8] >> (7 - x % 8)) & 1;
        if (index >= colours) return "palette index out of range";
        const uint8_t* q = data + palette + 4 * index;
        c = {q[2], q[1], q[0]};
      }
      out.image.at(x, y) = c;
    }
  }
  return "";
}

bool WritePng(const Image& image, const std::string& path) {
  static_assert(sizeof(Rgb) == 3);
  return stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                        image.width * 3) != 0;
}

void Blit(Image& target, const Image& source, int x, int y, bool skip_black) {
  for (int sy = 0; sy < source.height; ++sy) {
    for (int sx = 0; sx < source.width; ++sx) {
      const Rgb& c = source.at(sx, sy);
      if (skip_black && c.black()) continue;
      if (target.inside(x + sx, y + sy)) target.at(x + sx, y + sy) = c;
    }
  }
}

}  // namespace host
