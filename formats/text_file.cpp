// The user's text files kept byte for byte: see text_file.h.
#include "formats/text_file.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace formats {
namespace {

// Windows-1252's bytes 80 to 9F; the five it leaves unassigned are the
// control characters of their own numbers.
constexpr char32_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view kMark = "\xEF\xBB\xBF";

void PutUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The code point at text[at], moving at past it; false when the bytes there
// are not UTF-8 (overlong forms, surrogates and values past U+10FFFF are not).
bool NextUtf8(std::string_view text, size_t& at, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return false;
  c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) >> 6) != 2) return false;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  return true;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  char32_t c;
  for (size_t at = 0; at < text.size();)
    if (!NextUtf8(text, at, c)) return false;
  return true;
}

namespace {

// The lines of a text, each with its end: CR LF, LF or CR; the last line's
// end empty when the text does not end with one.  No text: no lines.
std::vector<std::pair<std::string_view, std::string_view>> SplitLines(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(begin), ""});
      break;
    }
    const size_t length = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({text.substr(begin, end - begin), text.substr(end, length)});
    begin = end + length;
  }
  return lines;
}

// Which lines of `a` and `b` are the same lines: the longest common
// subsequence, as pairs of indices in order.  Past a size that would take
// too long, the lines between the common head and tail count as changed.
std::vector<std::pair<size_t, size_t>> CommonLines(const std::vector<std::string_view>& a,
                                                   const std::vector<std::string_view>& b) {
  std::vector<std::pair<size_t, size_t>> pairs;
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) pairs.push_back({head, head}), ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  if (n > 0 && m > 0 && uint64_t(n) * m <= 25'000'000) {
    // lengths[i][j]: the longest common run of a[head + i ...] and b[head + j ...].
    std::vector<uint32_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> uint32_t& { return lengths[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    for (size_t i = 0, j = 0; i < n && j < m;) {
      if (a[head + i] == b[head + j]) {
        pairs.push_back({head + i, head + j});
        ++i, ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  for (size_t k = tail; k > 0; --k) pairs.push_back({a.size() - k, b.size() - k});
  return pairs;
}

}  // namespace

TextEncoding EncodingOf(std::string_view bytes) {
  if (bytes.substr(0, kMark.size()) == kMark) return TextEncoding::kUtf8WithMark;
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
  return !ascii && IsUtf8(bytes) ? TextEncoding::kUtf8 : TextEncoding::kWindows1252;
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding) {
  if (encoding != TextEncoding::kWindows1252) {
    if (IsUtf8(bytes)) return std::string(bytes);
    encoding = TextEncoding::kWindows1252;   // a piece that is not, read as the other
  }
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    const unsigned char b = static_cast<unsigned char>(byte);
    PutUtf8(b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char32_t(b), out);
  }
  return out;
}

TextFile TextFile::Read(std::string bytes) {
  TextFile file;
  file.encoding_ = EncodingOf(bytes);
  std::string_view text = bytes;
  if (file.encoding_ == TextEncoding::kUtf8WithMark) text.remove_prefix(kMark.size());
  std::map<std::string_view, size_t> ends;
  for (const auto& [line, end] : SplitLines(text)) {
    file.lines_.push_back({std::string(line), std::string(end), DecodeText(line, file.encoding_)});
    if (!end.empty()) ++ends[end];
  }
  size_t most = 0;
  for (std::string_view end : {"\r\n", "\n", "\r"}) {   // a tie goes to the first
    if (ends[end] > most) {
      most = ends[end];
      file.usual_end_ = std::string(end);
    }
  }
  return file;
}

std::string EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf8WithMark: return "UTF-8 with a byte-order mark";
    case TextEncoding::kWindows1252: break;
  }
  return "Windows-1252 (ANSI)";
}

std::string TextFile::EncodingName() const { return formats::EncodingName(encoding_); }

std::string TextFile::Shown() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.shown;
    if (!line.end.empty()) out += '\n';
  }
  return out;
}

std::string EncodeText(std::string_view utf8, TextEncoding encoding, size_t line) {
  std::string out;
  char32_t c = 0;
  for (size_t at = 0, column = 1; at < utf8.size(); ++column) {
    if (!NextUtf8(utf8, at, c))
      throw TextError(line, column, "line " + std::to_string(line) + ", column " + std::to_string(column) +
                                        ": the text is not UTF-8");
    if (encoding != TextEncoding::kWindows1252) continue;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += char(c);
      continue;
    }
    const char32_t* high = std::find(std::begin(kHigh1252), std::end(kHigh1252), c);
    if (high == std::end(kHigh1252)) {
      std::string letter;
      PutUtf8(c, letter);
      throw TextError(line, column, "line " + std::to_string(line) + ", column " + std::to_string(column) + ": '" +
                                        letter + "' cannot be written in this file's encoding, " + EncodingName(encoding) +
                                        ": nothing was saved");
    }
    out += char(0x80 + (high - std::begin(kHigh1252)));
  }
  return encoding == TextEncoding::kWindows1252 ? out : std::string(utf8);
}

std::string TextFile::Edited(std::string_view shown) const {
  const auto edit = SplitLines(shown);
  std::vector<std::string_view> before, after;
  for (const Line& line : lines_) before.push_back(line.shown);
  for (const auto& [line, end] : edit) after.push_back(line);
  std::vector<long> kept(after.size(), -1);   // the line of the file each line of the edit is
  for (const auto& [i, j] : CommonLines(before, after)) kept[j] = long(i);

  std::string out = encoding_ == TextEncoding::kUtf8WithMark ? std::string(kMark) : std::string();
  for (size_t j = 0; j < edit.size(); ++j) {
    const bool ended = !edit[j].second.empty();
    if (kept[j] >= 0) {
      const Line& line = lines_[size_t(kept[j])];
      out += line.bytes;
      if (ended) out += line.end.empty() ? usual_end_ : line.end;
    } else {
      out += EncodeText(edit[j].first, encoding_, j + 1);
      if (ended) out += usual_end_;
    }
  }
  return out;
}

}  // namespace formats
