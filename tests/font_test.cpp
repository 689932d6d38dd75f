// The host's 5x7 font: every printable character has a glyph of its own,
// and anything else shows up as a hollow box.
#include "host/font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using host::font::GlyphPixel;
using host::font::HasGlyph;
using host::font::kGlyphHeight;
using host::font::kGlyphWidth;

// A glyph as text, one row per line, so a failure shows its picture.
std::string Picture(char c) {
  std::string s;
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int col = 0; col < kGlyphWidth; ++col) s += GlyphPixel(c, col, row) ? '#' : '.';
    s += '\n';
  }
  return s;
}

const std::string kHollowBox =
    "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n";

TEST(Font, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::map<std::string, char> seen;
  for (char c = 0x20; c <= 0x7e; ++c) {
    SCOPED_TRACE(std::string("character '") + c + "'");
    EXPECT_TRUE(HasGlyph(c));
    const std::string picture = Picture(c);
    EXPECT_NE(picture, kHollowBox);
    if (c != ' ') {
      EXPECT_NE(picture.find('#'), std::string::npos) << "no pixel set";
    }
    auto [it, fresh] = seen.emplace(picture, c);
    EXPECT_TRUE(fresh) << "same glyph as '" << it->second << "':\n" << picture;
  }
}

TEST(Font, SpaceIsEmpty) {
  EXPECT_EQ(Picture(' '), ".....\n.....\n.....\n.....\n.....\n.....\n.....\n");
}

TEST(Font, CharactersWithoutAGlyphDrawAHollowBox) {
  for (char c : {'\0', '\t', '\n', '\x1f', '\x7f', '\x80', '\xb0', '\xff'}) {
    SCOPED_TRACE(int(static_cast<unsigned char>(c)));
    EXPECT_FALSE(HasGlyph(c));
    EXPECT_EQ(Picture(c), kHollowBox);
  }
}

TEST(Font, PixelsOutsideTheCellAreClear) {
  // '#' and the box light the cell's edges, so a loose bound would show here.
  struct Point { int column, row; } outside[] = {
      {-1, 0}, {kGlyphWidth, 0}, {0, -1}, {0, kGlyphHeight}, {-1, -1},
      {kGlyphWidth, kGlyphHeight}, {kGlyphWidth - 1, kGlyphHeight}, {kGlyphWidth, kGlyphHeight - 1},
      {1000, 3}, {2, -1000}};
  for (char c : {'#', '@', 'W', '\x01'})
    for (Point p : outside)
      EXPECT_FALSE(GlyphPixel(c, p.column, p.row)) << "'" << c << "' at " << p.column << "," << p.row;
}

}  // namespace
