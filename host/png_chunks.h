// The pieces every PNG file the host writes is made of: big-endian words and
// chunks (length, type, data, CRC), and rows deflated by zlib.
#pragma once

#include <cstdint>
#include <string>

namespace host::png {

inline constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";   // 8 bytes, without the NUL

void PutBig32(std::string& out, uint32_t v);
void PutBig16(std::string& out, uint16_t v);
// A chunk: its length, then its type and data, then the CRC of those two.
void PutChunk(std::string& out, const char* type, const std::string& data);

// Rows of `row_bytes` bytes each (`height` of them, `stride` apart),
// filtered and deflated at zlib's best level as a PNG's image data, the
// smallest of a few ways of filtering them.  `pixel` is the bytes a pixel
// has (3 RGB, 4 RGBA).  Empty when zlib fails.
std::string FilterAndDeflate(const uint8_t* rows, size_t stride, size_t row_bytes, size_t height, int pixel);

}  // namespace host::png
