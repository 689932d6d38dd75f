// The rules for the lines of a panel configuration that its reader
// (panel_config.cpp) and its writer (panel_writer.cpp) share, in one place:
// comments, key lines and their fields, numbers, names in messages, and
// the limits the writer must keep for its bytes to read back.  Only those
// two files include it; the file's own interface is panel_config.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/panel_config.h"

namespace formats::panel_lines {

bool Space(char c);                         // a space, a tab or a CR
std::string_view Trim(std::string_view s);  // without spaces, tabs and CRs at its ends
char LowerChar(char c);                     // ASCII letters only
std::string Lower(std::string_view s);
// What a line says, without its comment: the part before "//".
std::string_view Content(std::string_view text);
// A name or value quoted in a message: printable ASCII as it is, the rest as
// \xNN, and cut short, so that a message never carries control bytes.
std::string Shown(std::string_view s);
std::string Number(double v);               // as the writer writes a size: %.10g
std::string WindowKey(int window);          // "windowNN"
std::string Range(int64_t lo, int64_t hi);  // "LO to HI", for messages

// A decimal integer, [+-]digits.  nullopt when the text is not one; out of
// the int64 range it saturates, which every range check then refuses.
std::optional<int64_t> ParseInteger(std::string_view s);
// A decimal number, [+-]digits[.digits][e[+-]digits] (digits on one side of
// the point at least).  NaN, infinities and hexadecimal are not numbers.
std::optional<double> ParseDecimal(std::string_view s);

// The fields of a key line: where the key, the value and each comma-separated
// field of the value lie in the line's text (each field trimmed).
struct Span {
  size_t begin = 0, end = 0;
  std::string_view Of(std::string_view text) const { return text.substr(begin, end - begin); }
};

struct KeyLine {
  Span                key;
  std::vector<Span>   fields;    // of the value, before any comment
  std::vector<size_t> commas;    // where the commas between them are
};

// The line as a key line, or nullopt when it has no '=' before a comment.
std::optional<KeyLine> SplitKeyLine(std::string_view text);
// A key line's value as a name is read from it (file=, a title): from its
// first field to its last, commas and all, without its comment.
std::string ValueOf(const KeyLine& k, std::string_view text);
// The value of the key line of [Window Titles] that names the window (key
// "windowNN"), or nullopt when it has none: the first such line counts.
std::optional<std::string> TitleIn(const PanelFile& file, const std::string& key);
// The key's gauge number: 0-99 for "gaugeNN", -1 when the key is no gauge
// line of the form the simulator reads, -2 for a number of three digits or
// more (over the file's own numbering).
int GaugeNumber(std::string_view key);

bool SizeInRange(double mm);                        // a size_mm, or its height, the reader takes
std::string OverFileLimit(const std::string& path); // why a file over kPanelFileLimit is refused

}  // namespace formats::panel_lines
