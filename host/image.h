// Pictures the stand-in host works with: the modules' bitmaps, decoded, and
// the RGB images it renders and writes as PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// The largest picture the host makes: at most kMaxImageSide pixels a side
// and kMaxImagePixels in all (96 MiB of pixels; a panel window of the era's
// screens is a few million).  A size is checked against the caps, in 64
// bits, before anything is allocated or multiplied; over them, or negative,
// it is an ImageSizeError saying so.
inline constexpr int64_t kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 25;

struct ImageSizeError : std::length_error {
  using std::length_error::length_error;
};

// Whether a picture of width x height pixels is within the caps.
bool ImageSizeFits(int64_t width, int64_t height);
// Throws ImageSizeError, naming the size, `what` the picture is, when it is not.
void CheckImageSize(int64_t width, int64_t height, const std::string& what = "a picture");

// A plain record, so pictures copy and clear as blocks of bytes: Rgb{} is
// black, a bare `Rgb c;` is not initialised.
struct Rgb {
  uint8_t r, g, b;
  bool black() const { return r == 0 && g == 0 && b == 0; }
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;               // row by row, top row first

  Image() = default;
  Image(int w, int h, Rgb fill = {});  // every pixel `fill`, black unless told; CheckImageSize first
  Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A module's bitmap as loaded: its pixels and its bit depth, and what
// drawing it needs made once rather than at every frame: where its pixels
// that are not black lie, as runs along its rows (drawing it with black left
// out copies the runs), and its pixels as the needle drawing samples them.
struct Bitmap {
  struct Run { int x, y, length; };
  int              number = 0;
  int              bit_count = 0;
  Image            image;
  std::vector<Run> lit;                  // made by DecodeDib and Prepare
  // The renderer's copy for drawing the bitmap turned (host/render.cpp),
  // made when it is first drawn so, for drawing with black left out or not;
  // Prepare drops it.
  struct Turned {
    std::vector<uint32_t> texels;
    std::vector<uint8_t>  reach;
    int                   skips_black = -1;
  };
  mutable Turned turned;
};

// Makes what drawing needs from bitmap.image, after the image has changed.
void Prepare(Bitmap& bitmap);

// Decodes a device-independent bitmap as a module's resources hold it (a
// BITMAPINFOHEADER, the palette, the rows).  Palette images of 1, 4 and 8 bits
// and 24-bit images are read, uncompressed, within the caps of
// formats/bmp_file.h; every size is checked against `size` before a pixel is
// decoded.  Returns an empty message on success.
std::string DecodeDib(const uint8_t* data, size_t size, Bitmap& out);

// Writes an image as PNG; returns false if the file cannot be written.
bool WritePng(const Image& image, const std::string& path);
// The bytes of the image as a PNG file: 8-bit RGB, deflated by zlib at its
// fastest level.  Empty for an empty image, one whose pixels do not fill its
// size, or one that cannot be encoded.
std::string EncodePng(const Image& image);

// The image scaled to width x height, each axis on its own: shrinking, a
// pixel is the average of the source pixels it covers (in proportion to how
// much of each it covers); enlarging, the linear mix of the two source
// pixels nearest its centre.  At its own size the copy is exact.  A size
// below 1 gives an empty image, an empty source a black one; a size over the
// caps is an ImageSizeError, before any work.
Image Resized(const Image& source, int width, int height);

// Copies source onto target with its top-left corner at x, y; with
// skip_black its black pixels are left out, so the target shows there.
void Blit(Image& target, const Image& source, int x, int y, bool skip_black);
void Blit(Image& target, const Bitmap& source, int x, int y, bool skip_black);

}  // namespace host
