// PNG chunks and deflated rows: see png_chunks.h.
#include "host/png_chunks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace host::png {

void PutBig32(std::string& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

void PutBig16(std::string& out, uint16_t v) {
  const char bytes[2] = {char(v >> 8), char(v)};
  out.append(bytes, 2);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, uint32_t(data.size()));
  const size_t from = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()) + from, uInt(out.size() - from));
  PutBig32(out, uint32_t(crc));
}

namespace {

// The Paeth predictor of the PNG specification.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row `row` filtered by `type` (0 none, 1 sub, 2 up, 3 average, 4 Paeth)
// into out; `above` is the row before it, or null for the first.
void Filter(int type, const uint8_t* row, const uint8_t* above, size_t bytes, int pixel, uint8_t* out) {
  for (size_t i = 0; i < bytes; ++i) {
    const int a = i >= size_t(pixel) ? row[i - pixel] : 0;
    const int b = above ? above[i] : 0;
    const int c = above && i >= size_t(pixel) ? above[i - pixel] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = Paeth(a, b, c); break;
    }
    out[i] = uint8_t(row[i] - predicted);
  }
}

// The rows filtered: each by `only` (0 to 4), or with -1 each by the filter
// that leaves it smallest by the usual measure.
std::vector<uint8_t> Filtered(const uint8_t* rows, size_t stride, size_t row_bytes, size_t height, int pixel,
                              int only) {
  std::vector<uint8_t> filtered((row_bytes + 1) * height), trial(row_bytes);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + y * stride;
    const uint8_t* above = y ? row - stride : nullptr;
    uint8_t* out = filtered.data() + y * (row_bytes + 1);
    uint64_t best = UINT64_MAX;
    for (int type = only < 0 ? 0 : only; type <= (only < 0 ? 4 : only); ++type) {
      Filter(type, row, above, row_bytes, pixel, trial.data());
      uint64_t cost = 0;
      for (uint8_t v : trial) cost += uint64_t(std::abs(int(int8_t(v))));
      if (cost < best) {
        best = cost;
        out[0] = uint8_t(type);
        std::copy(trial.begin(), trial.end(), out + 1);
      }
    }
  }
  return filtered;
}

// Deflated at zlib's best level, with its most memory.
std::string Deflated(const std::vector<uint8_t>& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string packed(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = uInt(packed.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  packed.resize(z.total_out);
  deflateEnd(&z);
  return done ? packed : std::string();
}

}  // namespace

// Three ways of filtering, each deflated, the smallest kept: each row by
// the filter the usual measure picks, every row unfiltered (best where
// most of the pixels are the transparent ones of an animation frame), and
// every row by the row above.
std::string FilterAndDeflate(const uint8_t* rows, size_t stride, size_t row_bytes, size_t height, int pixel) {
  std::string best;
  for (int only : {-1, 0, 2}) {
    std::string packed = Deflated(Filtered(rows, stride, row_bytes, height, pixel, only));
    if (packed.empty()) return {};
    if (best.empty() || packed.size() < best.size()) best = std::move(packed);
  }
  return best;
}

}  // namespace host::png
