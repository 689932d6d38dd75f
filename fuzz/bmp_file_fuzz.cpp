// libFuzzer target for the .bmp reader (formats/bmp_file.h) and the host's
// bitmap decoder behind it.
//
// Input: any bytes, read as a .bmp file, and the same bytes from the 15th
// on as a module's bitmap resource.  A broken invariant traps:
//   - the reader answers with a message or with a bitmap, never both;
//   - a bitmap read holds exactly its header, palette and rows, within the
//     caps, and the host decodes it to a picture of the size it gives;
//   - a bitmap read, written back as a file, reads back the same.
#include <cstddef>
#include <cstdint>

#include "formats/bmp_file.h"
#include "host/image.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  formats::BmpFile file;
  const std::string message = formats::ParseBmp(data, size, file);
  if (message.empty()) {
    Check(file.width > 0 && file.height > 0 && file.width <= formats::kMaxBmpSide &&
          file.height <= formats::kMaxBmpSide && int64_t(file.width) * file.height <= formats::kMaxBmpPixels);
    Check(file.dib.size() == 40 + 4 * uint64_t(file.colours) +
                                 formats::BmpStride(uint64_t(file.width), file.bit_count) * uint64_t(file.height));
    host::Bitmap bitmap;
    Check(host::DecodeDib(file.dib.data(), file.dib.size(), bitmap).empty());
    Check(bitmap.image.width == file.width && bitmap.image.height == file.height);
    const std::vector<uint8_t> again = formats::BmpFileBytes(file.dib);
    formats::BmpFile back;
    Check(!again.empty() && formats::ParseBmp(again.data(), again.size(), back).empty() && back.dib == file.dib);
  } else {
    Check(file.dib.empty());
  }
  if (size > 14) {
    host::Bitmap bitmap;
    if (host::DecodeDib(data + 14, size - 14, bitmap).empty())
      Check(bitmap.image.width > 0 && bitmap.image.height > 0 &&
            bitmap.image.pixels.size() == size_t(bitmap.image.width) * size_t(bitmap.image.height));
  }
  return 0;
}
