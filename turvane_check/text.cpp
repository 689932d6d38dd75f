/*
 * Turns offsets, raw bytes and boost words into the readable forms used in messages.
 */
#include "turvane_check/text.h"

#include <cstdio>

namespace turvane_check {

Place PlaceIn(const std::string& text, size_t offset) {
  Place p;
  // Counts from the start on each call; an offset past the end gives the place of the end.
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') { ++p.line; p.column = 1; }
    else if (text[i] != '\r') ++p.column;
  }
  return p;
}

std::string Quote(const std::string& s, size_t limit) {
  std::string out = "'";
  size_t shown = 0;
  for (unsigned char c : s) {
    // The limit counts bytes of s, not the longer escapes written for them.
    if (shown++ == limit) { out += "..."; break; }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c >= 127) { char hex[8]; std::snprintf(hex, sizeof hex, "\\x%02X", c); out += hex; }
    else out += char(c);
  }
  return out + "'";
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string Inches(uint16_t word) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", word / 1024.0);
  std::string s = buf;
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

}  // namespace turvane_check
