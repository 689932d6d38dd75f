// Animated PNG files: see apng.h.  The frame chunks (acTL, fcTL, fdAT) are
// those of the APNG extension: every frame a rectangle of the canvas,
// disposed of by leaving it (APNG_DISPOSE_OP_NONE), drawn over what is there
// (APNG_BLEND_OP_OVER) or in its place (APNG_BLEND_OP_SOURCE).
#include "host/apng.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "host/png_chunks.h"

namespace host {
namespace {

constexpr int64_t kMostTicks = 0xffff;   // a frame's delay numerator is 16 bits
constexpr uint8_t kDisposeNone = 0, kBlendSource = 0, kBlendOver = 1;

}  // namespace

ApngWriter::ApngWriter(int width, int height, int pictures_per_second, Pixels pixels)
    : width_(width), height_(height), pace_(pictures_per_second), pixels_(pixels) {
  if (width < 1 || height < 1 || pictures_per_second < 1 || pictures_per_second > 0xffff)
    throw std::invalid_argument("an animation needs a size and a pace of 1 to 65535 pictures a second");
  CheckImageSize(width, height, "an animation");
  out_.assign(png::kSignature, 8);
  std::string header;
  png::PutBig32(header, uint32_t(width));
  png::PutBig32(header, uint32_t(height));
  // 8 bits a sample, RGB with alpha or without, deflate, no filter, no interlace.
  header += {'\x08', pixels == Pixels::kRgba ? '\x06' : '\x02', '\0', '\0', '\0'};
  png::PutChunk(out_, "IHDR", header);
  actl_at_ = out_.size() + 8;
  std::string actl;
  png::PutBig32(actl, 0);   // the frame count, written by Finish
  png::PutBig32(actl, 0);   // played for ever
  png::PutChunk(out_, "acTL", actl);
}

void ApngWriter::Add(const Image& picture, int64_t ticks) {
  if (finished_) throw std::logic_error("the animation is finished");
  if (picture.width != width_ || picture.height != height_ ||
      picture.pixels.size() != size_t(width_) * size_t(height_))
    throw std::invalid_argument("a picture of " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + " pixels in an animation of " +
                                std::to_string(width_) + " x " + std::to_string(height_));
  if (ticks < 1) throw std::invalid_argument("a picture is shown for one picture time or more");
  counts_.pictures += ticks;
  if (!have_frame_) {
    have_frame_ = true;
    counts_.changed_bytes += uint64_t(picture.pixels.size()) * 3;
    Store(0, 0, width_, height_, picture);
  } else {
    // The rectangle around every changed pixel.
    int left = width_, right = -1, top = height_, bottom = -1;
    uint64_t changed = 0;
    for (int y = 0; y < height_; ++y) {
      const Rgb* now = &picture.at(0, y);
      const Rgb* was = &shown_.at(0, y);
      for (int x = 0; x < width_; ++x)
        if (!(now[x] == was[x])) {
          ++changed;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = y;
        }
    }
    counts_.changed_bytes += changed * 3;
    if (changed) {
      Flush();
      Store(left, top, right - left + 1, bottom - top + 1, picture);
    }
  }
  // A frame lasts at most kMostTicks; a longer one goes on as a frame that
  // changes nothing: its one pixel as it is.
  pending_.ticks += ticks;
  while (pending_.ticks > kMostTicks) {
    const int64_t rest = pending_.ticks - kMostTicks;
    pending_.ticks = kMostTicks;
    Flush();
    Store(0, 0, 1, 1, shown_);
    pending_.ticks = rest;
  }
}

// Encodes the rectangle of `picture` as the pending frame (its ticks
// still to come), and takes it as shown.
void ApngWriter::Store(int x, int y, int width, int height, const Image& picture) {
  const bool rgba = pixels_ == Pixels::kRgba, first = counts_.frames == 0;
  const int pixel = rgba ? 4 : 3;
  std::vector<uint8_t> rows(size_t(width) * pixel * size_t(height));
  uint8_t* q = rows.data();
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) {
      const Rgb& p = picture.at(col, row);
      if (rgba && !first && p == shown_.at(col, row)) {
        q[0] = q[1] = q[2] = q[3] = 0;   // left as it is
      } else {
        q[0] = p.r, q[1] = p.g, q[2] = p.b;
        if (rgba) q[3] = 0xff;
      }
      q += pixel;
    }
  pending_ = {x, y, width, height, rgba && !first, {}, 0};
  pending_.data = png::FilterAndDeflate(rows.data(), size_t(width) * pixel, size_t(width) * pixel,
                                        size_t(height), pixel);
  if (pending_.data.empty()) failed_ = true;
  ++counts_.frames;
  if (first) shown_ = picture;
  else
    for (int row = y; row < y + height; ++row)
      std::copy(&picture.at(x, row), &picture.at(x, row) + width, &shown_.at(x, row));
}

// Writes the pending frame: its control chunk, then its data (the default
// image's IDAT for the first, fdAT after).
void ApngWriter::Flush() {
  if (pending_.width == 0) return;
  std::string control;
  png::PutBig32(control, sequence_++);
  png::PutBig32(control, uint32_t(pending_.width));
  png::PutBig32(control, uint32_t(pending_.height));
  png::PutBig32(control, uint32_t(pending_.x));
  png::PutBig32(control, uint32_t(pending_.y));
  png::PutBig16(control, uint16_t(pending_.ticks));
  png::PutBig16(control, uint16_t(pace_));
  control += {char(kDisposeNone), char(pending_.over ? kBlendOver : kBlendSource)};
  png::PutChunk(out_, "fcTL", control);
  if (!wrote_image_) {
    wrote_image_ = true;
    png::PutChunk(out_, "IDAT", pending_.data);
  } else {
    std::string data;
    png::PutBig32(data, sequence_++);
    data += pending_.data;
    png::PutChunk(out_, "fdAT", data);
  }
  pending_ = {};
}

std::string ApngWriter::Finish() {
  if (finished_) throw std::logic_error("the animation is finished");
  finished_ = true;
  if (!have_frame_ || failed_) return {};
  Flush();
  png::PutChunk(out_, "IEND", "");
  // The frame count, and the acTL chunk's CRC again with it.
  std::string counted;
  png::PutBig32(counted, uint32_t(counts_.frames));
  png::PutBig32(counted, 0);
  std::string chunk;
  png::PutChunk(chunk, "acTL", counted);
  out_.replace(actl_at_ - 8, chunk.size(), chunk);
  return std::move(out_);
}

}  // namespace host
