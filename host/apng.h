// Animated PNG files: pictures of one size, drawn at a steady pace, written
// as one PNG file that every browser animates and that a viewer which knows
// no animation shows as its first picture (the file's default image is the
// animation's first frame).
//
// Only what changes is stored again: a picture the same as the one before
// lengthens that one's frame, and any other is stored as the rectangle that
// holds every pixel that changed.  With alpha (the default), the pixels of
// that rectangle that did not change are left transparent and laid over the
// picture before, so that only the changed ones cost anything; without, the
// rectangle is stored whole.  Either way every frame decodes to exactly the
// picture given.
#pragma once

#include <cstdint>
#include <string>

#include "host/image.h"

namespace host {

class ApngWriter {
 public:
  enum class Pixels { kRgba, kRgb };

  // pictures_per_second: the pace the pictures are given at (the panel's
  // 18); each is shown that long unless told otherwise.
  ApngWriter(int width, int height, int pictures_per_second, Pixels pixels = Pixels::kRgba);

  // The next picture, shown for `ticks` (at least 1) picture times.  It must
  // have the animation's size; std::invalid_argument otherwise.
  void Add(const Image& picture, int64_t ticks = 1);

  // The whole file; empty when no picture was added or zlib failed.  The
  // writer takes no picture after it.
  std::string Finish();

  struct Counts {
    int64_t  pictures = 0;        // picture times in all
    int64_t  frames = 0;          // frames the file holds
    uint64_t changed_bytes = 0;   // 3 bytes for every pixel of the first picture and every changed one
  };
  const Counts& counts() const { return counts_; }

 private:
  void Store(int x, int y, int width, int height, const Image& picture);
  void Flush();

  int width_, height_, pace_;
  Pixels pixels_;
  std::string out_;
  size_t actl_at_ = 0;              // where acTL's frame count is written
  uint32_t sequence_ = 0;
  Image shown_;                     // what the animation shows after the last frame
  bool have_frame_ = false, wrote_image_ = false, failed_ = false, finished_ = false;
  // The frame not yet written, held while its picture lasts.
  struct Pending {
    int x = 0, y = 0, width = 0, height = 0;
    bool over = false;
    std::string data;
    int64_t ticks = 0;
  } pending_;
  Counts counts_;
};

}  // namespace host
