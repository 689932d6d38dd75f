// .bmp files: read as untrusted input, written as Windows' Paint opens them.
//
// A .bmp file is a 14-byte file header ("BM", the file's size, where the
// pixels start) and then a device-independent bitmap as a module's bitmap
// resource holds it: a BITMAPINFOHEADER, the palette, the rows.  Reading
// checks every size against the file before anything is decoded, in 64-bit
// arithmetic, and refuses what it does not read with a message naming the
// file: a file that is not a BMP, is cut short, is larger than the caps,
// is compressed, is of 16 or 32 bits a pixel, has a palette longer than its
// header says or a pixel naming a colour past the palette's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace formats {

// The caps, stated and checked before any pixel is read: a picture of at
// most kMaxBmpSide pixels a side and kMaxBmpPixels in all (a gauge's are a
// few hundred a side), in a file of at most kMaxBmpFileBytes.
inline constexpr int64_t kMaxBmpSide = 16384;
inline constexpr int64_t kMaxBmpPixels = int64_t(4096) * 4096;
inline constexpr int64_t kMaxBmpFileBytes = int64_t(64) << 20;

// What the reader found.  `dib` holds the bitmap as a resource holds it: a
// 40-byte BITMAPINFOHEADER (a longer header of a newer kind is cut to its
// first 40 bytes, the size field saying 40), `colours` palette entries, the
// rows; nothing of the file after the rows.
struct BmpFile {
  int32_t  width = 0;
  int32_t  height = 0;         // rows, whichever way they run
  bool     top_down = false;   // the header's height was negative
  uint16_t bit_count = 0;      // 1, 4, 8 or 24
  uint32_t colours = 0;        // palette entries; 0 for 24 bits
  std::vector<uint8_t> dib;
};

// Reads the bytes of a .bmp file.  Returns an empty message on success,
// otherwise what is wrong (without a file name).
std::string ParseBmp(const uint8_t* data, size_t size, BmpFile& out);

// Reads a .bmp file by the rules of every file a tool reads
// (cli::ReadRegularFile): a regular file of at most kMaxBmpFileBytes.
// Returns an empty message on success, otherwise "<file>: <what is wrong>",
// the file named as cli::NativePath writes the path given.
std::string ReadBmpFile(const std::filesystem::path& path, BmpFile& out);

// The bytes of a .bmp file holding `dib` (a BITMAPINFOHEADER, its palette
// and its rows, as a module's resource or BmpFile::dib holds them): the file
// header and the bitmap as it is, so that reading the file back gives the
// same bitmap byte for byte.  Empty when `dib` is not a bitmap ParseBmp
// reads back.
std::vector<uint8_t> BmpFileBytes(const std::vector<uint8_t>& dib);

// Rows of `width` pixels of `bits` each, padded to four bytes, as a BMP
// stores them; in 64 bits, so that no size read from a file wraps.
inline uint64_t BmpStride(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// The little-endian words of a bitmap's headers.
inline uint32_t BmpLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t BmpLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace formats
