// The host's 5x7 font: every printable character has a glyph of its own,
// letters stand on one baseline with only descenders hanging below it, and
// anything else shows up as a hollow box.
#include "host/font.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace font_test {

using host::font::GlyphPixel;
using host::font::HasGlyph;
using host::font::kGlyphDescent;
using host::font::kGlyphHeight;
using host::font::kGlyphWidth;

constexpr int kRows = kGlyphHeight + kGlyphDescent;

// A glyph as text, one row per line, descent included, so a failure shows its picture.
std::string Picture(char c) {
  std::string s;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kGlyphWidth; ++col) s += GlyphPixel(c, col, row) ? '#' : '.';
    s += '\n';
  }
  return s;
}

bool RowLit(char c, int row) {
  for (int col = 0; col < kGlyphWidth; ++col)
    if (GlyphPixel(c, col, row)) return true;
  return false;
}

const std::string kHollowBox =
    "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n"
    ".....\n.....\n";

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
  EXPECT_EQ(Picture(' '), ".....\n.....\n.....\n.....\n.....\n.....\n.....\n.....\n.....\n");
}

TEST(Font, CharactersWithoutAGlyphDrawAHollowBox) {
  for (char c : {'\0', '\t', '\n', '\x1f', '\x7f', '\x80', '\xb0', '\xff'}) {
    SCOPED_TRACE(int(static_cast<unsigned char>(c)));
    EXPECT_FALSE(HasGlyph(c));
    EXPECT_EQ(Picture(c), kHollowBox);
  }
}

TEST(Font, OnlyDescendersReachBelowTheBaseline) {
  const std::string descenders = "gjpqy,;";
  for (char c = 0x20; c <= 0x7e; ++c) {
    bool descends = descenders.find(c) != std::string::npos;
    EXPECT_EQ(RowLit(c, kGlyphHeight) || RowLit(c, kGlyphHeight + 1), descends)
        << "'" << c << "':\n" << Picture(c);
  }
  // The letters' tails run to the last row, not just past the baseline.
  for (char c : std::string("gjpqy")) EXPECT_TRUE(RowLit(c, kRows - 1)) << "'" << c << "':\n" << Picture(c);
}

TEST(Font, LettersStandOnTheBaselineAndShortOnesKeepToTheXHeight) {
  // Every letter reaches the cell's last row; a descender drawn raised into
  // the cell (its tail ending on the baseline) would start above the x-height.
  const std::string short_letters = "acegmnopqrsuvwxyz";
  for (char c = 'A'; c <= 'z'; ++c) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    SCOPED_TRACE(std::string("'") + c + "':\n" + Picture(c));
    EXPECT_TRUE(RowLit(c, kGlyphHeight - 1)) << "not on the baseline";
    if (short_letters.find(c) != std::string::npos) {
      EXPECT_FALSE(RowLit(c, 0) || RowLit(c, 1)) << "above the x-height";
      EXPECT_TRUE(RowLit(c, 2)) << "below the x-height";
    }
  }
}

TEST(Font, PixelsOutsideTheGlyphAreClear) {
  // '#' and the box light the cell's edges and 'p' 'q' 'j' the descent's, so
  // a loose bound would show here.
  struct Point { int column, row; } outside[] = {
      {-1, 0}, {kGlyphWidth, 0}, {0, -1}, {0, kRows}, {-1, -1}, {kGlyphWidth, kRows},
      {kGlyphWidth - 1, kRows}, {kGlyphWidth, kGlyphHeight - 1}, {-1, kRows - 1},
      {kGlyphWidth, kRows - 1}, {1000, 3}, {2, -1000}, {0, 1000}};
  for (char c : {'#', '@', 'W', 'p', 'q', 'j', '\x01'})
    for (Point p : outside)
      EXPECT_FALSE(GlyphPixel(c, p.column, p.row)) << "'" << c << "' at " << p.column << "," << p.row;
}

}  // namespace font_test
