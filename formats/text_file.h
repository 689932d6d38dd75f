// The text files a user edits with the tools (turvane.cfg, panel.cfg), kept
// byte for byte: read as bytes, shown as UTF-8, saved with only the lines
// the user changed written anew.
//
//   formats::TextFile file = formats::TextFile::Read(bytes);
//   std::string shown = file.Shown();            // UTF-8, lines ending in "\n"
//   std::string saved = file.Edited(new_shown);  // the file's bytes with the edit; TextError names line and column
//
// The encoding is told from the bytes.  A UTF-8 byte-order mark: UTF-8,
// the mark kept.  Bytes that are UTF-8 and not all ASCII: UTF-8 without a
// mark, kept so.  Anything else, bytes that are not UTF-8 and plain ASCII,
// is Windows-1252: the ANSI code page of Windows in Western Europe and the
// Americas, the encoding Notepad writes when it saves as "ANSI" (its only
// choice before Windows 10, and the choice for files the era's programs
// read), and the one the 1998 simulator and its gauges read their files
// in.  So an accented letter typed into an ASCII file is written as that
// simulator shows it.  Its five unassigned bytes (81, 8D, 8F, 90, 9D) read
// as the control characters of the same numbers, as Windows reads them, and
// are written back as they were.
//
// Line ends are kept line by line: CR LF, LF, and a CR alone each end a line
// (as an editor shows them), and a line the user did not change keeps its
// bytes and its end.  A changed or new line takes the file's usual ending
// (the most frequent; CR LF in a file with none).  A file without a line end
// after its last line keeps it so unless the user adds one.  Lines are
// matched by a line-level diff of the edit against the text as read, so
// moving, adding or removing lines leaves every other line's bytes alone.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

enum class TextEncoding { kUtf8, kUtf8WithMark, kWindows1252 };

// A character of an edit that the file's encoding cannot hold, or an edit
// that is not UTF-8: where, 1-based, in lines and characters of the edit.
struct TextError : std::runtime_error {
  TextError(size_t line, size_t column, const std::string& what)
      : std::runtime_error(what), line(line), column(column) {}
  size_t line, column;
};

class TextFile {
 public:
  // The bytes of a file; no bytes: a file that is not there yet.
  static TextFile Read(std::string bytes);

  TextEncoding encoding() const { return encoding_; }
  // The name of the encoding as a user knows it ("UTF-8", "Windows-1252 (ANSI)").
  std::string EncodingName() const;
  const std::string& usual_end() const { return usual_end_; }

  // The text in UTF-8, every line ending in "\n" but a last one without a
  // line end in the file; without the byte-order mark.
  std::string Shown() const;

  // The file's bytes with `shown` (a text as Shown() gives it, edited; any
  // of CR LF, LF or CR ends its lines) in place of the text.  TextError when
  // a character cannot be written in the file's encoding.
  std::string Edited(std::string_view shown) const;

 private:
  struct Line {
    std::string bytes;   // as in the file, without the line end
    std::string end;     // "\r\n", "\n", "\r", or "" for a last line without one
    std::string shown;   // decoded, UTF-8
  };
  TextEncoding encoding_ = TextEncoding::kWindows1252;
  std::string usual_end_ = "\r\n";
  std::vector<Line> lines_;
};

// The name of an encoding as a user knows it.
std::string EncodingName(TextEncoding encoding);

// The encoding of a file's bytes, told as above.
TextEncoding EncodingOf(std::string_view bytes);

// UTF-8 text written in that encoding, for a piece of a file written on its
// own (a new window's title); TextError, naming `line` of the file and the
// column, for a character the encoding cannot hold.
std::string EncodeText(std::string_view utf8, TextEncoding encoding, size_t line);

// Bytes of a file in that encoding as UTF-8: for a piece of a file shown on
// its own, such as a panel window's title.  A piece that is not UTF-8 is
// read as Windows-1252 whatever the encoding named.
std::string DecodeText(std::string_view bytes, TextEncoding encoding);

// Whether bytes are UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes);

}  // namespace formats
