// A strict reader of animated PNG files, for the tests: see apng_reader.h.
#include "tests/support/apng_reader.h"

#include <zlib.h>

#include <cstdlib>

namespace testing_support {
namespace {

// Reads four bytes, high byte first: 00 00 01 02 gives 258. The cast through uint8_t keeps a byte
// of 0x80 or more from sign-extending over the others. The caller makes sure that four bytes are
// there.
uint32_t Word(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}
uint16_t Half(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])); }

// The prediction is whichever of a (left), b (above) and c (above left) lies nearest a + b - c, a
// tie going to a, then b. With a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2
// and 6, and the result is 20.
int PaethOf(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of a width x height rectangle from its image data; false, with a
// problem said, when it does not inflate to exactly them.
bool Unfilter(const std::string& data, int width, int height, int pixel, std::vector<uint8_t>& rows,
              std::vector<std::string>& problems) {
  const size_t row = size_t(width) * pixel;
  // Each row has its filter type byte in front. The one spare byte at the end lets data that is a
  // byte too long show up as a wrong size: a 2 x 3 RGB rectangle needs 3 * 7 = 21 bytes, in a
  // buffer of 22.
  std::string raw((row + 1) * height + 1, '\0');
  uLongf size = uLongf(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 uLong(data.size())) != Z_OK || size != (row + 1) * height) {
    problems.push_back("image data that does not inflate to its rows");
    return false;
  }
  rows.assign(row * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t type = uint8_t(raw[y * (row + 1)]);
    if (type > 4) {
      problems.push_back("filter type " + std::to_string(type));
      return false;
    }
    for (size_t i = 0; i < row; ++i) {
      const int v = uint8_t(raw[y * (row + 1) + 1 + i]);
      // The neighbours come from rows already restored, so the bytes must be worked through from
      // the top left. "Left" is one whole pixel back, the same channel, and a neighbour outside
      // the rectangle counts as 0.
      const int a = i >= size_t(pixel) ? rows[y * row + i - pixel] : 0;
      const int b = y ? rows[(y - 1) * row + i] : 0;
      const int c = y && i >= size_t(pixel) ? rows[(y - 1) * row + i - pixel] : 0;
      const int p = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? PaethOf(a, b, c) : 0;
      // The sum wraps modulo 256, as the filters require: 250 + 10 is stored as 4.
      rows[y * row + i] = uint8_t(v + p);
    }
  }
  return true;
}

}  // namespace

std::vector<host::Image> ApngFile::Ticks(int pace) {
  std::vector<host::Image> out;
  for (const ApngFrame& f : frames) {
    // A denominator of 0 stands for hundredths of a second, by the APNG rules. A delay of 3/30 at
    // a pace of 60 gives 3 * 60 / 30 = 6 copies; a remainder is reported and the count rounded
    // down. Each call reports again.
    const uint16_t den = f.delay_den ? f.delay_den : 100;
    if (uint32_t(f.delay_num) * pace % den) problems.push_back("a delay not a whole number of picture times");
    for (uint32_t t = 0; t < uint32_t(f.delay_num) * pace / den; ++t) out.push_back(f.picture);
  }
  return out;
}

// Walks the chunks once, gathering each frame's data until the next fcTL or IEND completes it.
// Most broken rules are noted and reading goes on; one that leaves nothing sensible to read ends
// the walk, and the closing checks still run. Only a missing signature returns at once.
ApngFile ReadApng(const std::string& png) {
  ApngFile file;
  auto& problems = file.problems;
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    problems.push_back("no PNG signature");
    return file;
  }
  // The frame being gathered. Its compressed stream may be split over several IDAT or fdAT chunks,
  // so it is inflated only when the frame is complete.
  struct Pending { ApngFrame frame; std::string data; bool open = false; } pending;
  uint32_t sequence = 0, frame_count = 0;
  bool seen_actl = false, seen_idat = false, seen_iend = false, idat_in_animation = false;
  host::Image canvas;
  int pixel = 3;
  // Inflates the pending frame and lays it on the canvas. Clearing `open` first makes a second
  // call do nothing. A frame that does not inflate is left out, so it also shows in the final
  // count against acTL.
  auto finish = [&] {
    if (!pending.open) return;
    pending.open = false;
    ApngFrame& f = pending.frame;
    std::vector<uint8_t> rows;
    if (!Unfilter(pending.data, f.width, f.height, pixel, rows, problems)) return;
    // Kept for dispose operation 2, which needs the canvas as it was before this frame was drawn.
    host::Image before = canvas;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const uint8_t* p = &rows[(size_t(y) * f.width + x) * pixel];
        const int alpha = pixel == 4 ? p[3] : 255;
        host::Rgb& c = canvas.at(f.x + x, f.y + y);
        // Blend 0 replaces the pixel; an opaque pixel does the same under either operation. The
        // canvas has no alpha of its own to keep.
        if (f.blend == 0 || alpha == 255) {
          if (alpha != 255) problems.push_back("a pixel not opaque, laid in place on an opaque canvas");
          c = {p[0], p[1], p[2]};
        } else if (alpha != 0) {
          // Adding 127 rounds to the nearest value: 100 over 0 at alpha 129 is 12900 / 255 = 50.6,
          // stored as 51.
          auto mix = [&](int s, int d) { return uint8_t((s * alpha + d * (255 - alpha) + 127) / 255); };
          c = {mix(p[0], c.r), mix(p[1], c.g), mix(p[2], c.b)};
        }
      }
    // The picture is taken before the dispose operation, which changes only what the next frame is
    // drawn on.
    f.picture = canvas;
    file.frames.push_back(f);
    if (f.dispose == 2) canvas = before;
    else if (f.dispose == 1)
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) canvas.at(f.x + x, f.y + y) = {0, 0, 0};
  };
  size_t at = 8;
  while (at < png.size()) {
    // Twelve bytes are the least a chunk can take: length, type and CRC, four each.
    if (at + 12 > png.size()) {
      problems.push_back("a chunk cut short at " + std::to_string(at));
      break;
    }
    const uint32_t length = Word(png, at);
    // Subtracting from the file size, which the check above keeps from going below zero, avoids a
    // sum that a huge length could wrap.
    if (length > png.size() - at - 12) {
      problems.push_back("a chunk runs past the file at " + std::to_string(at));
      break;
    }
    const std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
    // The CRC covers the type and the data but not the length. A mismatch is noted and the chunk
    // is still read.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(png.data()) + at + 4, 4 + length);
    if (uint32_t(crc) != Word(png, at + 8 + length)) problems.push_back("the CRC of " + type);
    at += 12 + length;
    file.chunk_types.push_back(type);
    if (seen_iend) problems.push_back(type + " after IEND");
    if (file.chunk_types.size() == 1 && type != "IHDR") problems.push_back("the first chunk is " + type);
    if (type == "IHDR") {
      if (length != 13) { problems.push_back("IHDR of " + std::to_string(length) + " bytes"); break; }
      file.width = int(Word(data, 0)), file.height = int(Word(data, 4));
      file.colour_type = uint8_t(data[9]);
      if (data[8] != 8 || (file.colour_type != 2 && file.colour_type != 6) || data[10] || data[11] || data[12])
        problems.push_back("a header other than 8-bit RGB or RGBA, deflated, unfiltered, not interlaced");
      // Checked before the canvas is allocated, so a wild size ends the reading instead of asking
      // for the memory.
      if (file.width < 1 || file.height < 1 || file.width > 16384 || file.height > 16384) {
        problems.push_back("a size of " + std::to_string(file.width) + " x " + std::to_string(file.height));
        break;
      }
      pixel = file.colour_type == 6 ? 4 : 3;
      canvas = host::Image(file.width, file.height);
    } else if (type == "acTL") {
      if (seen_idat || seen_actl || length != 8) problems.push_back("acTL twice, after IDAT or of a wrong length");
      seen_actl = true;
      frame_count = Word(data, 0), file.plays = Word(data, 4);
    } else if (type == "fcTL") {
      finish();
      if (length != 26) { problems.push_back("fcTL of a wrong length"); break; }
      // One count, from 0, runs through fcTL and fdAT together: fcTL 0, fcTL 1, fdAT 2, fcTL 3.
      if (Word(data, 0) != sequence++) problems.push_back("fcTL out of sequence");
      ApngFrame f;
      f.width = int(Word(data, 4)), f.height = int(Word(data, 8)), f.x = int(Word(data, 12)), f.y = int(Word(data, 16));
      f.delay_num = Half(data, 20), f.delay_den = Half(data, 22);
      f.dispose = uint8_t(data[24]), f.blend = uint8_t(data[25]);
      // The sums are made in 64 bits so that they cannot overflow, and a word too large for int
      // turns negative and is refused. Drawing in `finish` relies on the rectangle being inside
      // the canvas.
      if (f.width < 1 || f.height < 1 || int64_t(f.x) + f.width > file.width ||
          int64_t(f.y) + f.height > file.height || f.x < 0 || f.y < 0) {
        problems.push_back("a frame outside the canvas");
        break;
      }
      if (f.dispose > 2 || f.blend > 1) problems.push_back("an unknown dispose or blend operation");
      if (file.frames.empty() && !seen_idat && (f.x || f.y || f.width != file.width || f.height != file.height))
        problems.push_back("the default image's frame is not the whole canvas");
      // An fcTL ahead of the first IDAT makes the default image the first frame of the animation.
      if (file.frames.empty() && !seen_idat) idat_in_animation = true;
      pending = {f, {}, true};
    } else if (type == "IDAT") {
      if (!seen_actl) problems.push_back("IDAT before acTL: not an animation");
      seen_idat = true;
      if (!idat_in_animation) problems.push_back("the default image is not the first frame");
      pending.data += data;
    } else if (type == "fdAT") {
      if (!seen_idat || !pending.open || pending.frame.width == 0) problems.push_back("fdAT without its fcTL");
      // The first four bytes are the sequence number; only what follows belongs to the compressed
      // stream. A chunk too short to hold the number does not advance the count.
      if (length < 4 || Word(data, 0) != sequence++) problems.push_back("fdAT out of sequence");
      if (length >= 4) pending.data += data.substr(4);
    } else if (type == "IEND") {
      // No further fcTL comes to complete the last frame, so it is done here.
      finish();
      seen_iend = true;
    } else if (!(type[0] & 0x20)) {
      problems.push_back("an unknown critical chunk " + type);
    }
  }
  if (!seen_iend) problems.push_back("no IEND");
  if (file.frames.size() != frame_count)
    problems.push_back("acTL says " + std::to_string(frame_count) + " frames, the file has " +
                       std::to_string(file.frames.size()));
  return file;
}

}  // namespace testing_support
