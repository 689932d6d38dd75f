// How the checker speaks of a table file's text: places in it, quoted
// pieces of it, and the numbers and names it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace turvane_check {

struct Place { size_t line = 1, column = 1; };

// The line and column of an offset into the text (1-based; a CR is no column).
Place PlaceIn(const std::string& text, size_t offset);

// A short, printable rendering of some text for a message.
std::string Quote(const std::string& s, size_t limit = 40);

// White space and digits as the C library's reading of numbers knows them.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& s);
inline bool Blank(const std::string& s) { return Trim(s).empty(); }

// A boost word in inches of mercury, to four decimals at most ("12.1992").
std::string Inches(uint16_t word);

// "[maptableN]"
inline std::string Header(int n) { return "[maptable" + std::to_string(n) + "]"; }

}  // namespace turvane_check
