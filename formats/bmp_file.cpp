/*
 * Turns the bytes of an uncompressed BMP file into a bare bitmap (a 40-byte header, the palette
 * and the rows, without the file header) and back. ParseBmp does the checking and reports by its
 * return value: an empty string for success, otherwise the reason for refusal. ReadBmpFile feeds
 * it from a file and puts the path before its reason. BmpFileBytes goes the other way and parses
 * its own result again, so both directions accept the same bitmaps.
 */
#include "formats/bmp_file.h"

#include <cstdio>
#include <exception>

#include "cli/cli.h"
#include "cli/files.h"

namespace formats {
namespace {

constexpr uint64_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;

void Put32(uint8_t* p, uint32_t v) {
  // Lowest byte first, whatever the machine's own order: 1078 (0x436) is stored as 36 04 00 00.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::string Number(uint64_t n) { return std::to_string(n); }

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case 1: return "run-length compressed (8 bits)";
    case 2: return "run-length compressed (4 bits)";
    case 3: return "of bit fields";
    case 4: return "a JPEG picture";
    case 5: return "a PNG picture";
    case 6: return "of alpha bit fields";
    default: return "compressed in an unknown way";
  }
}

}  // namespace

std::string ParseBmp(const uint8_t* data, size_t size, BmpFile& out) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return "not a BMP file: it does not start with \"BM\"";
  // 18 bytes cover the two reads that follow, at offsets 10 and 14, of 4 bytes each.
  if (size < kFileHeader + 4) return "cut short: " + Number(size) + " bytes, too few for the file header";
  const uint32_t pixels_at = BmpLe32(data + 10);
  const uint32_t header_size = BmpLe32(data + 14);
  if (header_size == 12) return "an old OS/2 bitmap (12-byte header), which is not read";
  if (header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 && header_size != 124)
    return "a header of " + Number(header_size) + " bytes is no bitmap header";
  if (kFileHeader + header_size > size)
    return "cut short: " + Number(size) + " bytes, too few for its " + Number(header_size) + "-byte header";
  // The header is at least 40 bytes long and lies within the data by now, so the fields read
  // below, up to h + 35, do too.
  const uint8_t* h = data + kFileHeader;
  const int32_t width = int32_t(BmpLe32(h + 4));
  const int32_t height = int32_t(BmpLe32(h + 8));
  const uint16_t planes = BmpLe16(h + 12);
  const uint16_t bits = BmpLe16(h + 14);
  const uint32_t compression = BmpLe32(h + 16);
  const uint32_t image_size = BmpLe32(h + 20);
  const uint32_t colours_used = BmpLe32(h + 32);

  if (planes != 1) return Number(planes) + " colour planes (a bitmap has 1)";
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    return "a " + Number(bits) + "-bit bitmap; bitmaps of 1, 4, 8 and 24 bits a pixel are read";
  if (compression != 0) return std::string("compressed: the bitmap is ") + CompressionName(compression) +
                               "; only uncompressed bitmaps are read";
  // A negative height is valid and means that the top row comes first. INT32_MIN is refused
  // because its magnitude does not fit the int32_t that out.height takes.
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return "a size of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  const int64_t rows = height < 0 ? -int64_t(height) : height;
  if (width > kMaxBmpSide || rows > kMaxBmpSide || int64_t(width) * rows > kMaxBmpPixels)
    return Number(uint64_t(width)) + " x " + Number(uint64_t(rows)) + " pixels, more than the " +
           Number(kMaxBmpSide) + " a side and " + Number(kMaxBmpPixels) + " in all that are read";

  uint64_t colours = 0;
  if (bits <= 8) {
    const uint64_t most = uint64_t(1) << bits;
    if (colours_used > most)
      return "a palette of " + Number(colours_used) + " colours, longer than " + Number(bits) +
             " bits a pixel can name";
    // A count of 0 stands for the full palette, 16 colours at 4 bits. At 24 bits colours stays 0
    // and the palette takes no room.
    colours = colours_used == 0 ? most : colours_used;
  } else if (colours_used != 0) {
    return "a 24-bit bitmap with a palette of " + Number(colours_used) + " colours, which is not read";
  }
  // The pixels must start exactly where the palette ends, because both are copied below as one
  // block. With a 40-byte header and 2 colours that is byte 14 + 40 + 8 = 62.
  const uint64_t palette_at = kFileHeader + header_size;
  const uint64_t palette_end = palette_at + 4 * colours;
  if (pixels_at < palette_end)
    return "the pixels start at byte " + Number(pixels_at) + ", inside the headers and the palette (of " +
           Number(colours) + " colours), which end at byte " + Number(palette_end);
  if (pixels_at > palette_end)
    return Number(pixels_at - palette_end) + " bytes between the palette of " + Number(colours) +
           " colours the header gives and the pixels: a palette longer than the header says";
  const uint64_t stride = BmpStride(uint64_t(width), bits);
  const uint64_t pixel_bytes = stride * uint64_t(rows);
  // 0 is accepted as "not given", and a size larger than needed passes too; the rows are measured
  // by pixel_bytes in either case.
  if (image_size != 0 && image_size < pixel_bytes)
    return "the header gives the rows " + Number(image_size) + " bytes, fewer than " + Number(width) + " x " +
           Number(rows) + " pixels of " + Number(bits) + " bits need (" + Number(pixel_bytes) + ")";
  // The first test keeps size - palette_end from wrapping below zero. Bytes after the last row are
  // accepted but not copied.
  if (palette_end > size || pixel_bytes > size - palette_end)
    return "cut short: " + Number(size) + " bytes, where the palette and the rows end at byte " +
           Number(palette_end + pixel_bytes);

  // Every pixel must name a colour of the palette.
  const uint8_t* rows_at = data + palette_end;
  // A full palette needs no scan, since an index of that many bits cannot exceed it; only a
  // shorter one can be overrun.
  if (bits <= 8 && colours < (uint64_t(1) << bits)) {
    for (int64_t row = 0; row < rows; ++row) {
      const uint8_t* line = rows_at + stride * uint64_t(row);
      for (int32_t x = 0; x < width; ++x) {
        uint32_t index;
        // The leftmost pixel sits in the highest bits: at 4 bits the byte 0x2F holds index 2, then
        // 15; at 1 bit x = 0 is bit 7.
        if (bits == 8) index = line[x];
        else if (bits == 4) index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        else index = (line[x / 8] >> (7 - x % 8)) & 1;
        if (index >= colours) {
          // Rows are stored bottom first unless the height is negative, and the message counts
          // from the top: of 10 such rows, stored row 0 is y = 9.
          const int64_t y = height < 0 ? row : rows - 1 - row;
          return "the pixel at " + Number(uint64_t(x)) + ", " + Number(uint64_t(y)) + " names colour " +
                 Number(index) + " of a palette of " + Number(colours);
        }
      }
    }
  }

  // Nothing is written to out before this point, so a refused file leaves it as it was.
  out.width = width;
  out.height = int32_t(rows);
  out.top_down = height < 0;
  out.bit_count = bits;
  out.colours = uint32_t(colours);
  // A longer header is cut to its first 40 bytes and its size field rewritten to match, so that
  // the palette follows directly. The height inside dib keeps its sign, while out.height is
  // positive.
  out.dib.assign(h, h + kInfoHeader);
  Put32(out.dib.data(), kInfoHeader);
  out.dib.insert(out.dib.end(), data + palette_at, data + palette_end + pixel_bytes);
  return "";
}

std::string ReadBmpFile(const std::filesystem::path& path, BmpFile& out) {
  std::string bytes;
  try {
    bytes = cli::ReadRegularFile(path, uint64_t(kMaxBmpFileBytes));
  } catch (const std::exception& e) {   // cli::Error, cli::FileRefused: "<file>: <why>"
    return e.what();
  }
  const std::string message = ParseBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return message.empty() ? "" : cli::NativePath(path) + ": " + message;
}

std::vector<uint8_t> BmpFileBytes(const std::vector<uint8_t>& dib) {
  if (dib.size() < kInfoHeader) return {};
  const uint32_t header_size = BmpLe32(dib.data());
  const uint16_t bits = BmpLe16(dib.data() + 14);
  const uint32_t colours_used = BmpLe32(dib.data() + 32);
  uint64_t colours = 0;
  if (bits <= 8 && bits > 0) colours = colours_used == 0 ? uint64_t(1) << bits : colours_used;
  const uint64_t pixels_at = kFileHeader + uint64_t(header_size) + 4 * colours;
  const uint64_t file_size = kFileHeader + dib.size();
  // Both values go into 32-bit fields of the file header, where a larger one would be cut off.
  if (pixels_at > 0xFFFFFFFFu || file_size > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> file(size_t(kFileHeader), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file.data() + 2, uint32_t(file_size));
  Put32(file.data() + 10, uint32_t(pixels_at));
  file.insert(file.end(), dib.begin(), dib.end());
  // Requiring the same dib back refuses what ParseBmp would alter, such as a 124-byte header,
  // which returns as 40 bytes, or extra bytes after the rows. An empty vector means refusal.
  BmpFile back;
  if (!ParseBmp(file.data(), file.size(), back).empty() || back.dib != dib) return {};
  return file;
}

}  // namespace formats
