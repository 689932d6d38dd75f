#include "host/image.h"

#include <filesystem>
#include <fstream>

#include "formats/bmp_file.h"
#include "host/png_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zlib.h>

namespace host {
namespace {

// How the pixels of one axis of a resized image take from the source's:
// pixel i mixes taps[first[i]] to taps[first[i + 1] - 1], whose weights sum
// to 65536.
struct AxisWeights {
  struct Tap { int index; uint32_t weight; };
  std::vector<size_t> first;
  std::vector<Tap> taps;
};

AxisWeights Weights(int from, int to) {
  AxisWeights a;
  const double scale = double(from) / to;
  std::vector<double> share;
  for (int i = 0; i < to; ++i) {
    a.first.push_back(a.taps.size());
    share.clear();
    size_t start = a.taps.size();
    if (to < from) {
      // The source span [i, i + 1) * scale, each pixel by its overlap.
      double left = i * scale, right = (i + 1) * scale;
      for (int k = int(left); k < from && k < right; ++k) {
        double overlap = std::min(right, k + 1.0) - std::max(left, double(k));
        if (overlap > 0) a.taps.push_back({k, 0}), share.push_back(overlap / scale);
      }
    } else {
      // The source point under the pixel's centre, between two centres.
      double centre = (i + 0.5) * scale - 0.5;
      int k = int(std::floor(centre));
      double f = centre - k;
      a.taps.push_back({std::clamp(k, 0, from - 1), 0}), share.push_back(1 - f);
      a.taps.push_back({std::clamp(k + 1, 0, from - 1), 0}), share.push_back(f);
    }
    // Weights in 1/65536ths, the rounding left over given to the largest.
    uint32_t total = 0;
    size_t largest = start;
    for (size_t t = start; t < a.taps.size(); ++t) {
      a.taps[t].weight = uint32_t(std::lround(share[t - start] * 65536));
      total += a.taps[t].weight;
      if (a.taps[t].weight > a.taps[largest].weight) largest = t;
    }
    a.taps[largest].weight += 65536 - total;
  }
  a.first.push_back(a.taps.size());
  return a;
}

// One row of a resized image from the source row it comes from: each pixel
// the weighted sum of the pixels its taps name.
void MixAcross(const AxisWeights& across, const Rgb* from, Rgb* to, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t r = 32768, g = 32768, b = 32768;
    for (size_t t = across.first[x]; t < across.first[x + 1]; ++t) {
      const Rgb& c = from[across.taps[t].index];
      const uint32_t w = across.taps[t].weight;
      r += w * c.r, g += w * c.g, b += w * c.b;
    }
    to[x] = {uint8_t(r >> 16), uint8_t(g >> 16), uint8_t(b >> 16)};
  }
}

// Row y of a resized image from the rows it comes from: each byte the
// weighted sum of the bytes above and below it that its taps name, summed
// a whole row at a time (in `sum`) so that the loops run along rows.
__attribute__((target("sse2"), optimize("tree-vectorize")))
void MixDown(const AxisWeights& down, int y, const Image& from, Image& to, std::vector<uint32_t>& sum) {
  const size_t length = size_t(from.width) * sizeof(Rgb);
  // A row's pixels as bytes, red, green, blue, red...
  uint8_t* out = reinterpret_cast<uint8_t*>(to.pixels.data() + size_t(y) * to.width);
  auto line = [&](size_t t) {
    return reinterpret_cast<const uint8_t*>(from.pixels.data() + size_t(down.taps[t].index) * from.width);
  };
  const size_t first = down.first[y], end = down.first[y + 1];
  if (end - first == 2) {  // enlarging: two rows
    const uint8_t *a = line(first), *b = line(first + 1);
    const uint32_t wa = down.taps[first].weight, wb = down.taps[first + 1].weight;
    for (size_t k = 0; k < length; ++k) out[k] = uint8_t((wa * a[k] + wb * b[k] + 32768) >> 16);
    return;
  }
  sum.assign(length, 32768);
  uint32_t* s = sum.data();
  for (size_t t = first; t < end; ++t) {
    const uint8_t* a = line(t);
    const uint32_t w = down.taps[t].weight;
    for (size_t k = 0; k < length; ++k) s[k] += w * a[k];
  }
  for (size_t k = 0; k < length; ++k) out[k] = uint8_t(s[k] >> 16);
}

}  // namespace

// Filled by copying blocks: the compiler fills 3-byte pixels one at a time,
// which costs several times a block copy.  Black comes from a block of
// zeros, another colour from one row filled pixel by pixel.
bool ImageSizeFits(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

void CheckImageSize(int64_t width, int64_t height, const std::string& what) {
  if (ImageSizeFits(width, height)) return;
  throw ImageSizeError(what + " of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is more than the host draws (at most " + std::to_string(kMaxImageSide) +
                       " pixels a side and " + std::to_string(kMaxImagePixels) + " in all)");
}

Image::Image(int w, int h, Rgb fill) : width(w), height(h) {
  CheckImageSize(w, h);
  const size_t row = size_t(w), count = row * size_t(h);  // within the caps: no wrap
  pixels.reserve(count);
  if (fill.black()) {
    static const Rgb kBlack[4096] = {};
    while (pixels.size() < count)
      pixels.insert(pixels.end(), kBlack, kBlack + std::min<size_t>(count - pixels.size(), 4096));
    return;
  }
  std::vector<Rgb> one(row, fill);
  for (int y = 0; y < h; ++y) pixels.insert(pixels.end(), one.begin(), one.end());
}

std::string DecodeDib(const uint8_t* data, size_t size, Bitmap& out) {
  // Every size is checked against the bytes there are, in 64 bits, and the
  // picture against the caps, before any pixel is decoded.
  if (size < 40) return "too short for a bitmap header";
  const uint32_t header_size = formats::BmpLe32(data);
  if (header_size < 40 || header_size > size) return "not a BITMAPINFOHEADER";
  const int32_t width = int32_t(formats::BmpLe32(data + 4));
  const int32_t height = int32_t(formats::BmpLe32(data + 8));
  const uint16_t bits = formats::BmpLe16(data + 14);
  const uint32_t compression = formats::BmpLe32(data + 16);
  uint32_t colours = formats::BmpLe32(data + 32);
  if (compression != 0) return "compressed bitmaps are not read";
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return "unsupported bit depth";
  const bool top_down = height < 0;
  const int64_t rows = top_down ? -int64_t(height) : height;
  if (width <= 0 || rows <= 0 || width > formats::kMaxBmpSide || rows > formats::kMaxBmpSide || width * rows > formats::kMaxBmpPixels)
    return "implausible size";
  if (bits <= 8) {
    if (colours > (1u << bits)) return "a palette longer than its bit depth can name";
    if (colours == 0) colours = 1u << bits;
  } else if (colours != 0) {
    return "a 24-bit bitmap with a palette";
  }
  const uint64_t palette = header_size;
  const uint64_t pixels = palette + uint64_t(colours) * 4;
  const uint64_t stride = formats::BmpStride(uint64_t(width), bits);
  if (pixels > size || stride * uint64_t(rows) > size - pixels) return "pixel data is cut short";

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
  Prepare(out);
  return "";
}

bool WritePng(const Image& image, const std::string& path) {
  static_assert(sizeof(Rgb) == 3);
  const std::string png = EncodePng(image);
  std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  out.write(png.data(), std::streamsize(png.size()));
  return !png.empty() && out.good();
}

std::string EncodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const size_t w = size_t(image.width), h = size_t(image.height), row = w * 3 + 1;
  if (image.pixels.size() != w * h || w > 0x7fffffff / 3 || uint64_t(row) * h > 0xffffffffu / 2) return {};
  // Each row: filter type 0 (none), then the row's RGB bytes.
  std::vector<uint8_t> raw(row * h);
  const Rgb* pixel = image.pixels.data();
  for (size_t y = 0; y < h; ++y) {
    uint8_t* q = raw.data() + y * row;
    *q++ = 0;
    for (size_t x = 0; x < w; ++x, ++pixel) {
      *q++ = pixel->r;
      *q++ = pixel->g;
      *q++ = pixel->b;
    }
  }
  // zlib's fastest level: about a millisecond for a gauge, so that the bench
  // encodes between two frames and keeps its clock on time.
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), uLong(raw.size()), 1) != Z_OK)
    return {};
  packed.resize(packed_size);

  std::string out(png::kSignature, 8);
  out.reserve(packed.size() + 64);
  std::string header;
  png::PutBig32(header, uint32_t(w));
  png::PutBig32(header, uint32_t(h));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  png::PutChunk(out, "IHDR", header);
  png::PutChunk(out, "IDAT", packed);
  png::PutChunk(out, "IEND", "");
  return out;
}

Image Resized(const Image& source, int width, int height) {
  if (width < 1 || height < 1) return Image();
  // The intermediate image, one axis done, is no larger than the source or
  // the result.
  CheckImageSize(width, height, "a picture resized");
  if (source.width < 1 || source.height < 1) return Image(width, height);
  if (width == source.width && height == source.height) return source;
  // One axis, then the other: across, each new pixel mixing source pixels
  // of its row; down, each new row mixing whole rows.  Rows are dropped
  // first when the height shrinks, so that fewer rows are mixed across.
  auto across = [](const Image& from, int w) {
    if (w == from.width) return from;
    AxisWeights weights = Weights(from.width, w);
    Image out(w, from.height);
    for (int y = 0; y < from.height; ++y) MixAcross(weights, &from.at(0, y), &out.at(0, y), w);
    return out;
  };
  auto down = [](const Image& from, int h) {
    if (h == from.height) return from;
    AxisWeights weights = Weights(from.height, h);
    Image out(from.width, h);
    std::vector<uint32_t> sum;
    for (int y = 0; y < h; ++y) MixDown(weights, y, from, out, sum);
    return out;
  };
  return height < source.height ? across(down(source, height), width) : down(across(source, width), height);
}

void Prepare(Bitmap& bitmap) {
  bitmap.turned = {};
  bitmap.lit.clear();
  const Image& image = bitmap.image;
  for (int y = 0; y < image.height; ++y) {
    const Rgb* row = &image.pixels[size_t(y) * image.width];
    for (int x = 0; x < image.width;) {
      if (row[x].black()) {
        ++x;
        continue;
      }
      int start = x;
      while (x < image.width && !row[x].black()) ++x;
      bitmap.lit.push_back({start, y, x - start});
    }
  }
}

void Blit(Image& target, const Image& source, int x, int y, bool skip_black) {
  // The part of the source that lands on the target, in source pixels.
  const int left = int(std::max<int64_t>(0, -int64_t(x)));
  const int right = int(std::min<int64_t>(source.width, int64_t(target.width) - x));
  const int top = int(std::max<int64_t>(0, -int64_t(y)));
  const int bottom = int(std::min<int64_t>(source.height, int64_t(target.height) - y));
  if (left >= right) return;
  for (int sy = top; sy < bottom; ++sy) {
    const Rgb* from = &source.at(left, sy);
    Rgb* to = &target.at(x + left, y + sy);
    if (!skip_black) {
      std::copy(from, from + (right - left), to);
      continue;
    }
    for (int i = 0; i < right - left; ++i)
      if (!from[i].black()) to[i] = from[i];
  }
}

namespace {

// A run of pixels copied; a short one in place, where calling memmove would
// cost more than the copy.  (The loop is kept from being turned back into a
// call.)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
void CopyRun(const Rgb* from, size_t count, Rgb* to) {
  if (count > 8) {
    std::memcpy(to, from, count * sizeof(Rgb));
    return;
  }
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

void Blit(Image& target, const Bitmap& source, int x, int y, bool skip_black) {
  if (!skip_black) return Blit(target, source.image, x, y, false);
  const Image& image = source.image;
  if (x >= 0 && y >= 0 && int64_t(x) + image.width <= target.width && int64_t(y) + image.height <= target.height) {
    for (const Bitmap::Run& run : source.lit)
      CopyRun(&image.at(run.x, run.y), size_t(run.length), &target.at(x + run.x, y + run.y));
    return;
  }
  for (const Bitmap::Run& run : source.lit) {
    int64_t ty = int64_t(y) + run.y;
    if (ty < 0 || ty >= target.height) continue;
    int64_t left = std::max<int64_t>(int64_t(x) + run.x, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + run.x + run.length, target.width);
    if (left >= right) continue;
    CopyRun(&image.at(int(left - x), run.y), size_t(right - left), &target.at(int(left), int(ty)));
  }
}

}  // namespace host
