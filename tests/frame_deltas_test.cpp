// The bench's frames for the page, read back by the wire format that
// gaugebench/picture.h documents: a picture the page never had comes whole
// and opaque; after that only the rectangle round the changed pixels, each
// of its rows trimmed to the span of changed pixels, the unchanged ones
// within the span all zero (transparent) so that the page keeps its own;
// laid over what the page held, the message gives the new picture.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gaugebench/picture.h"

namespace frame_deltas_test {

struct Rectangle { int gauge, x, y, width, height; };
struct Row { int start, span; std::vector<uint8_t> rgba; };
struct Message {
  uint32_t frame = 0;
  std::vector<Rectangle> rectangles;
  std::vector<std::vector<Row>> rows;   // each rectangle's
};

uint32_t Little(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
  return v;
}

Message Read(const std::string& wire) {
  Message m;
  m.frame = Little(wire, 0, 4);
  const size_t count = Little(wire, 4, 2);
  size_t at = 6;
  for (size_t i = 0; i < count; ++i, at += 10)
    m.rectangles.push_back({int(Little(wire, at, 2)), int(Little(wire, at + 2, 2)), int(Little(wire, at + 4, 2)),
                            int(Little(wire, at + 6, 2)), int(Little(wire, at + 8, 2))});
  std::vector<uint8_t> rows(1 << 20);
  uLongf size = uLongf(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(wire.data() + at), uLong(wire.size() - at)),
            Z_OK);
  size_t p = 0;
  for (const Rectangle& r : m.rectangles) {
    m.rows.emplace_back();
    for (int y = 0; y < r.height; ++y) {
      Row row{int(rows[p] | rows[p + 1] << 8), int(rows[p + 2] | rows[p + 3] << 8), {}};
      p += 4;
      row.rgba.assign(rows.begin() + long(p), rows.begin() + long(p) + row.span * 4);
      p += size_t(row.span) * 4;
      m.rows.back().push_back(std::move(row));
    }
  }
  EXPECT_EQ(p, size) << "the rows fill the stream";
  return m;
}

// The message laid over the pictures the page holds, as the page lays it.
void LayOver(const Message& m, std::vector<host::Image>& held) {
  for (size_t i = 0; i < m.rectangles.size(); ++i) {
    const Rectangle& r = m.rectangles[i];
    for (int y = 0; y < r.height; ++y) {
      const Row& row = m.rows[i][size_t(y)];
      for (int k = 0; k < row.span; ++k) {
        const uint8_t* q = &row.rgba[size_t(k) * 4];
        if (q[3] == 0) continue;
        held[size_t(r.gauge)].at(r.x + row.start + k, r.y + y) = {q[0], q[1], q[2]};
      }
    }
  }
}

TEST(FrameDeltas, SendsAPictureWholeThenOnlyTheChangedPixels) {
  host::Image a(40, 30, {10, 20, 30}), b(8, 8, {200, 0, 0});
  std::vector<host::Image> sent;
  std::vector<host::Image> page = {host::Image(40, 30), host::Image(8, 8)};

  // Never sent: whole, every row spanning it, opaque throughout.
  Message first = Read(bench::FrameDeltas(7, {&a, &b}, sent));
  EXPECT_EQ(first.frame, 7u);
  ASSERT_EQ(first.rectangles.size(), 2u);
  EXPECT_EQ(first.rectangles[0].width * first.rectangles[0].height, 40 * 30);
  for (const auto& rows : first.rows)
    for (const Row& row : rows) {
      EXPECT_EQ(row.start, 0);
      for (size_t k = 3; k < row.rgba.size(); k += 4) ASSERT_EQ(row.rgba[k], 255);
    }
  LayOver(first, page);
  EXPECT_EQ(page[0].pixels, a.pixels);
  EXPECT_EQ(page[1].pixels, b.pixels);

  // Nothing changed: nothing to send.
  EXPECT_EQ(bench::FrameDeltas(8, {&a, &b}, sent), "");

  // Two pixels of one row and one of another change in the first picture.
  a.at(5, 3) = {1, 2, 3};
  a.at(9, 3) = {4, 5, 6};
  a.at(7, 6) = {7, 8, 9};
  Message next = Read(bench::FrameDeltas(9, {&a, &b}, sent));
  ASSERT_EQ(next.rectangles.size(), 1u);
  const Rectangle& r = next.rectangles[0];
  EXPECT_EQ((std::vector<int>{r.gauge, r.x, r.y, r.width, r.height}), (std::vector<int>{0, 5, 3, 5, 4}));
  ASSERT_EQ(next.rows[0].size(), 4u);
  const Row& third = next.rows[0][0];
  EXPECT_EQ(std::make_pair(third.start, third.span), std::make_pair(0, 5));
  EXPECT_EQ(third.rgba, (std::vector<uint8_t>{1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 255}));
  EXPECT_EQ(next.rows[0][1].span, 0) << "a row without a change spans nothing";
  EXPECT_EQ(std::make_pair(next.rows[0][3].start, next.rows[0][3].span), std::make_pair(2, 1));
  LayOver(next, page);
  EXPECT_EQ(page[0].pixels, a.pixels);
  EXPECT_EQ(sent[0].pixels, a.pixels);
}

}  // namespace frame_deltas_test
