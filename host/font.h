// The host's small fixed-pitch bitmap font: 5x7 dot-matrix glyphs for the
// printable ASCII characters, used for gauge text readouts and captions.
#pragma once

namespace host::font {

constexpr int kGlyphWidth = 5;    // pixels of a glyph's cell, not counting spacing
constexpr int kGlyphHeight = 7;

// Whether pixel (column, row) of character c's glyph is set; column 0..4, row 0..6 (row 0 at the top).
// Characters without a glyph draw as a hollow box (so missing glyphs are visible); space is empty.
bool GlyphPixel(char c, int column, int row);
bool HasGlyph(char c);

}  // namespace host::font
