// The host's small fixed-pitch bitmap font: 5x7 dot-matrix glyphs for the
// printable ASCII characters, used for gauge text readouts and captions.
// Descenders (g j p q y , ;) reach two rows below the 7-row cell.
#pragma once

namespace host::font {

constexpr int kGlyphWidth = 5;    // pixels of a glyph's cell, not counting spacing
constexpr int kGlyphHeight = 7;   // capitals and digits fill it; the baseline is its last row
constexpr int kGlyphDescent = 2;  // rows below the baseline, lit only by descenders

// Whether pixel (column, row) of character c's glyph is set; column 0..4, row 0..8 (row 0 at the
// top, rows 7 and 8 the descent).  Characters without a glyph draw as a hollow box over rows 0..6
// (so missing glyphs are visible); space is empty.
bool GlyphPixel(char c, int column, int row);
// The same for a whole row at once: bit n set for column n lit; 0 outside rows 0..8.
unsigned GlyphRow(char c, int row);
bool HasGlyph(char c);

}  // namespace host::font
