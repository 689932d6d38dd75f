// Pictures the stand-in host works with: the modules' bitmaps, decoded, and
// the RGB images it renders and writes as PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool black() const { return r == 0 && g == 0 && b == 0; }
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;               // row by row, top row first

  Image() = default;
  Image(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A module's bitmap as loaded: its pixels and its bit depth.
struct Bitmap {
  int   number = 0;
  int   bit_count = 0;
  Image image;
};

// Decodes a device-independent bitmap as a module's resources hold it (a
// BITMAPINFOHEADER, the palette, the rows).  Palette images of 1, 4 and 8 bits
// and 24-bit images are read.  Returns an empty message on success.
std::string DecodeDib(const uint8_t* data, size_t size, Bitmap& out);

// Writes an image as PNG; returns false if the file cannot be written.
bool WritePng(const Image& image, const std::string& path);

// Copies source onto target with its top-left corner at x, y.
void Blit(Image& target, const Image& source, int x, int y, bool skip_black);

}  // namespace host
