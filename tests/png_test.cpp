// The host's PNG files, read back as a strict decoder reads them: the
// signature, each chunk's length and CRC, the header, and image data that
// inflates to exactly the rows (filter 0, then RGB).
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "host/image.h"

namespace png_test {

uint32_t Big32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

struct Chunk {
  std::string type, data;
};

// The chunks of a PNG file; a failure for anything a strict decoder refuses.
std::vector<Chunk> Chunks(const std::string& png) {
  std::vector<Chunk> out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = Big32(png, at);
    if (length > png.size() - at - 12) {
      ADD_FAILURE() << "a chunk runs past the file at " << at;
      return out;
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(png.data()) + at + 4, 4 + length);
    EXPECT_EQ(uint32_t(crc), Big32(png, at + 8 + length)) << "the CRC of chunk " << out.size();
    out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
  return out;
}

TEST(Png, ReadsBackAsTheImageUnderAStrictDecoder) {
  host::Image image(5, 3);
  for (int i = 0; i < 15; ++i) image.pixels[size_t(i)] = host::Rgb{uint8_t(i * 17), uint8_t(255 - i), uint8_t(i * 3)};
  const std::vector<Chunk> chunks = Chunks(host::EncodePng(image));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, std::string("\0\0\0\5\0\0\0\3\x08\x02\0\0\0", 13));  // 8-bit RGB
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_EQ(chunks[2].data, "");

  std::string rows;
  for (int y = 0; y < 3; ++y) {
    rows += '\0';
    for (int x = 0; x < 5; ++x) {
      const host::Rgb& p = image.pixels[size_t(y * 5 + x)];
      rows += {char(p.r), char(p.g), char(p.b)};
    }
  }
  std::string inflated(rows.size() + 1, '\x7f');
  uLongf size = uLongf(inflated.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(chunks[1].data.data()), uLong(chunks[1].data.size())),
            Z_OK);
  inflated.resize(size);
  EXPECT_EQ(inflated, rows);
}

TEST(Png, NothingForAnImageWithoutPixelsToShow) {
  host::Image short_of_pixels(4, 4);
  short_of_pixels.pixels.resize(15);
  host::Image no_rows, empty;
  no_rows.width = 3;
  for (const host::Image* image : {&empty, &no_rows, &short_of_pixels}) EXPECT_EQ(host::EncodePng(*image), "");
}

}  // namespace png_test
