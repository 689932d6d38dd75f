// The checker's logic.  What loads always comes from the gauge: its own
// reader runs on the start of the file, held in memory (reader.h), and its
// trace says which characters each token came from.  The checks are passes,
// each giving its warnings, that look at those characters, and at the rest
// of the file, to say why the table came out as it did; CheckOpened runs them
// in the order the warnings are listed.  The checks of a table's rows, the
// longest, are rows.cpp's.
#include "turvane_check/checker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "turvane_check/flight.h"
#include "turvane_check/reader.h"
#include "turvane_check/rows.h"
#include "turvane_check/table_file.h"
#include "turvane_check/text.h"

namespace turvane_check {
namespace {

constexpr uint64_t kFileLimit = 64u << 20;        // bytes of the file the checker looks over
constexpr size_t kPiece = 64u << 10;              // looked over in pieces of this size

using Warnings = std::vector<Warning>;

void Append(Warnings* to, const Warnings& more) { to->insert(to->end(), more.begin(), more.end()); }

// The boost word the gauge writes for every altitude where the table's
// bands change, in one stage: what the table does in flight, compared across
// loads.  Driven through the gauge's own computation under the standard
// atmosphere at full throttle.
std::vector<int32_t> Profile(const Columns& c, const std::vector<uint32_t>& altitudes, int stage) {
  std::vector<int32_t> out;
  for (uint32_t a : altitudes) {
    FlightInputs in;
    in.altitude_ft = a;
    in.ambient_mb16 = StandardAmbientMb16(a);
    out.push_back(ManifoldWord(c, in, stage));
  }
  return out;
}

void AddEdges(const Columns& c, std::vector<uint32_t>* altitudes) {
  for (uint16_t a : c.altitude) {
    altitudes->push_back(a);
    if (a < 65535) altitudes->push_back(a + 1u);
  }
}

// ---- the file as a whole ------------------------------------------------------------

// What the gauge makes of the start of the file.
struct Source {
  const TableFile* file = nullptr;
  const std::string* head = nullptr;   // the file's first bytes (reader.h)
  std::string text;          // as the gauge reads it
  bool utf16 = false;
  size_t zero = std::string::npos;   // the first zero byte in the text
  size_t searched = 0;       // the text searched for headers: up to that byte
  uint64_t consumed = 0;     // the file's bytes behind the text (CR LF counts once)
};

bool LooksUtf16(const std::string& head) {
  if (head.size() >= 2 && ((uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xFE) ||
                           (uint8_t(head[0]) == 0xFE && uint8_t(head[1]) == 0xFF)))
    return true;
  if (head.size() < 8) return false;
  // Without a mark: in UTF-16 text of Latin letters one byte of each pair is
  // zero, the other not.
  size_t zeros[2] = {0, 0}, n = std::min<size_t>(head.size(), 4096) & ~size_t(1);
  for (size_t i = 0; i < n; ++i) zeros[i % 2] += head[i] == 0;
  return (zeros[0] * 10 > n * 4 && zeros[1] * 10 < n / 2) || (zeros[1] * 10 > n * 4 && zeros[0] * 10 < n / 2);
}

Source ReadSource(const TableFile& file, const Reader& gauge, const std::string& head) {
  Source s;
  s.file = &file;
  s.head = &head;
  s.text = gauge.Run(Columns{}, 0).text;
  s.utf16 = LooksUtf16(head);
  s.zero = s.text.find('\0');
  s.searched = s.zero == std::string::npos ? s.text.size() : s.zero;
  size_t consumed = 0;
  for (size_t chars = 0; chars < s.text.size() && consumed < head.size(); ++chars)
    consumed += head[consumed] == '\r' && consumed + 1 < head.size() && head[consumed + 1] == '\n' ? 2 : 1;
  s.consumed = consumed;
  return s;
}

// A header the gauge does not match as written: "[MapTable0]", "[maptable 1]".
struct NearMiss {
  int table;                 // -1: no single digit
  Place place;
  std::string written;
};

// What lies anywhere in the file (up to kFileLimit), also past what the gauge
// reads, found in one pass over it piece by piece.
struct Survey {
  std::vector<NearMiss> misses;
  // The first exact header of each table from ten bytes before the end of the
  // gauge's text on; line 0 where there is none.
  Place past_header[kTables] = {};
  bool rest_blank = true;    // nothing but white space after the gauge's text
};

Survey SurveyFile(const Source& src) {
  const std::string& head = *src.head;
  Survey survey;
  for (Place& p : survey.past_header) p.line = 0;
  const uint64_t from = src.consumed > 10 ? src.consumed - 10 : 0;
  const uint64_t end = std::min(src.file->size(), kFileLimit);
  constexpr size_t kLook = 31;   // a header-like text: '[', at most 29 more, ']'
  std::string window = head.substr(0, std::min<uint64_t>(head.size(), end));
  uint64_t window_at = 0;        // the file offset of window[0]
  Place place;
  bool last = false;
  for (;;) {
    last = last || window_at + window.size() >= end;
    const size_t stop = last ? window.size() : window.size() - std::min(window.size(), kLook);
    for (size_t i = 0; i < stop; ++i) {
      const uint64_t offset = window_at + i;
      const char c = window[i];
      if (offset >= src.consumed && !IsSpace(c)) survey.rest_blank = false;
      if (c == '[') {
        const std::string_view look = std::string_view(window).substr(i, kLook);
        size_t close = look.find_first_of("]\n[", 1);
        if (close != std::string_view::npos && look[close] == ']') {
          const std::string written(look.substr(0, close + 1));
          std::string letters;
          int digit = -1, digits = 0;
          for (char k : written.substr(1, close - 1)) {
            if (std::isalpha((unsigned char)k)) letters += char(std::tolower((unsigned char)k));
            else if (IsDigit(k)) { digit = k - '0'; ++digits; }
          }
          const bool exact = digits == 1 && written == Header(digit);
          if (letters == "maptable" && !exact && !src.utf16) survey.misses.push_back(NearMiss{digits == 1 ? digit : -1, place, written});
          if (exact && offset >= from && survey.past_header[digit].line == 0) survey.past_header[digit] = place;
        }
      }
      if (c == '\n') { ++place.line; place.column = 1; }
      else if (c != '\r') ++place.column;
    }
    if (last) break;
    window.erase(0, stop);
    window_at += stop;
    const uint64_t next = window_at + window.size();
    // A read error, or a file shorter than it was: what was read counts.
    if (!src.file->ReadAt(next, size_t(std::min<uint64_t>(kPiece, end - next)), &window) ||
        window_at + window.size() == next)
      last = true;
  }
  return survey;
}

// An empty file, one in UTF-16, a byte-order mark (a note) and a zero byte.
Warnings EncodingPass(const Source& src, std::vector<std::string>* notes) {
  Warnings out;
  auto warn = [&](size_t offset, const std::string& message) {
    Place p = PlaceIn(src.text, offset);
    out.push_back(Warning{-1, p.line, p.column, message});
  };
  if (src.file->size() == 0) {
    warn(0, "the file is empty: the gauge finds no table in it");
  } else if (src.utf16) {
    warn(0, "the file is in UTF-16 (two bytes to a character, one of them zero): the gauge's text ends at the "
            "first zero byte, so it will not find any [maptable] header. Save the file as plain text (ANSI or "
            "UTF-8)");
  } else if (src.head->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    notes->push_back("the file begins with a UTF-8 byte-order mark; the gauge reads it as three characters of "
                     "text before the first table, which does no harm");
  }
  if (!src.utf16 && src.zero != std::string::npos) {
    warn(src.zero, "a zero byte: the gauge's text ends here, so nothing after it (" +
                       std::to_string(src.text.size() - src.zero - 1) +
                       " characters) is searched for a table or read");
  }
  return out;
}

// Where the gauge stops reading, and the headers that lie past it.
Warnings ReadLimitPass(const Source& src, const Survey& survey) {
  const std::string& head = *src.head;
  Warnings out;
  if (src.consumed >= src.file->size() || survey.rest_blank) return out;
  const bool at_limit = src.text.size() >= kReadLimit;
  const std::string reason = at_limit ? "the gauge reads only the first 4095 characters of the file"
                             : uint8_t(head[src.consumed]) == 0x1A
                                 ? "a Ctrl-Z character, which the gauge takes for the end of the file"
                                 : "the gauge stops reading here";
  Place p = PlaceIn(head, src.consumed);
  out.push_back(Warning{-1, p.line, p.column, reason + ": the rest (" +
                        std::to_string(src.file->size() - src.consumed) + " bytes) is never read"});
  for (int n = 0; n < kTables; ++n) {
    const Place& at = survey.past_header[n];
    if (at.line == 0 || src.text.find(Header(n)) != std::string::npos) continue;
    out.push_back(Warning{n, at.line, at.column,
        Header(n) + " lies past the point where the gauge stops reading, so table " + std::to_string(n) +
        " is not found; move it up or shorten the text before it"});
  }
  return out;
}

// Which tables to report: the found ones, table 0 always, and any named by
// a header the gauge does not match or by a warning already given.
std::vector<int> TablesToReport(const Source& src, const Survey& survey, const Warnings& so_far, int only_table) {
  std::vector<int> tables;
  for (int n = 0; n < kTables; ++n) {
    if (only_table >= 0 && n != only_table) continue;
    bool present = src.text.substr(0, src.searched).find(Header(n)) != std::string::npos;
    bool named = n == 0 || n == only_table;
    for (const NearMiss& m : survey.misses) named = named || m.table == n;
    for (const Warning& w : so_far) named = named || w.table == n;
    if (present || named) tables.push_back(n);
  }
  return tables;
}

// ---- one table ------------------------------------------------------------------------

// A header inside another line, and a second header of the same table.
Warnings HeaderPass(const Source& src, int n, size_t at, size_t header_line) {
  Warnings out;
  auto warn = [&](size_t offset, const std::string& message) {
    Place p = PlaceIn(src.text, offset);
    out.push_back(Warning{n, p.line, p.column, message});
  };
  if (at > 0 && src.text[at - 1] != '\n') {
    size_t line_start = src.text.rfind('\n', at);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::string before = src.text.substr(line_start, at - line_start);
    if (!Blank(before) && before != "\xEF\xBB\xBF")
      warn(at, "the first " + Header(n) + " in the file is inside another line: the gauge starts table " +
                   std::to_string(n) + " here");
  }
  size_t again = src.text.find(Header(n), at + 1);
  if (again != std::string::npos && again < src.searched)
    warn(again, "a second " + Header(n) + ": the gauge reads only the first, at line " +
                    std::to_string(header_line));
  return out;
}

// Rows left by an earlier, longer table: the first other table after which
// this one flies differently than alone.
Warnings LeftoverPass(const Reader& gauge, const std::vector<Load>& fresh, int n, const TableResult& t) {
  std::vector<uint32_t> altitudes = {0, 65535};
  for (const Load& f : fresh) AddEdges(f.table, &altitudes);
  std::sort(altitudes.begin(), altitudes.end());
  altitudes.erase(std::unique(altitudes.begin(), altitudes.end()), altitudes.end());
  for (int u = 0; u < kTables; ++u) {
    if (u == n || !fresh[u].found) continue;
    const Columns after = gauge.Run(fresh[u].table, n).table;
    for (int stage = 0; stage < 2; ++stage) {
      std::vector<int32_t> alone = Profile(t.columns, altitudes, stage);
      std::vector<int32_t> mixed = Profile(after, altitudes, stage);
      for (size_t k = 0; k < altitudes.size(); ++k) {
        if (alone[k] == mixed[k]) continue;
        int slot = 0;
        while (slot < kSlots - 1 && after.altitude[slot] < altitudes[k]) ++slot;
        std::string choice = n == 0 ? "choose table " + std::to_string(u) +
                                          " on the panel, then restart the panel (every start loads table 0)"
                                    : "choose table " + std::to_string(u) + ", then table " + std::to_string(n);
        auto boost = [&](int32_t word) {
          return word < 0 ? std::string("no boost") : Inches(uint16_t(word)) + " inHg";
        };
        return {Warning{n, t.header_line, 0,
            "rows left over from table " + std::to_string(u) + ": " + choice + ", and row " +
            std::to_string(slot) + " of table " + std::to_string(u) + " (up to " +
            std::to_string(after.altitude[slot]) + " ft) still counts, because table " + std::to_string(n) +
            " has fewer rows; at " + std::to_string(altitudes[k]) + " ft the " + (stage == 0 ? "low" : "high") +
            " stage then writes " + boost(mixed[k]) + " instead of " + boost(alone[k]) +
            " (standard atmosphere, full throttle). End the table with a band at 65535 ft (alt" +
            std::to_string(std::min<int>(t.columns.last_row + 1, kSlots - 1)) +
            "=65535,0.0,0.0) to make it independent of earlier tables"}};
      }
    }
  }
  return {};
}

// A stage without boost anywhere, unless every value says 0 in so many words.
Warnings DeadStagePass(const Source& src, const Load& load, int n, size_t header_line) {
  Warnings out;
  for (int stage = 0; stage < 2; ++stage) {
    bool none = true;
    for (int s = 0; s < kSlots; ++s) none = none && (stage == 0 ? load.table.low : load.table.high)[s] == 0;
    if (!none) continue;
    bool deliberate = true;
    size_t values = 0;
    for (size_t k = 1; k < load.tokens.size(); ++k) {
      const Token& token = load.tokens[k];
      if (!token.present || (k - 1) % 4 != size_t(stage + 1)) continue;
      ++values;
      deliberate = deliberate && WrittenAsZero(src.text.substr(token.start, token.end - token.start));
    }
    if (!deliberate && values > 0) {
      out.push_back(Warning{n, header_line, 0,
          std::string("the ") + (stage == 0 ? "low" : "high") + " stage is 0 in every band: with the switch at " +
          (stage == 0 ? "L" : "H") + " the gauge never raises the manifold pressure (write 0.0 for each of its "
          "values if that is what you mean)"});
    }
  }
  return out;
}

// A table the gauge does not find: the headers meant for it, or that it is
// simply not there (unless a warning already said why).
Warnings NotFoundPass(const Survey& survey, const Warnings& so_far, int n) {
  Warnings out;
  bool explained = false;
  for (const Warning& w : so_far) explained = explained || w.table == n;
  for (const NearMiss& m : survey.misses) {
    if (m.table != n && m.table != -1) continue;
    std::string why = m.table == -1 ? "has no single table digit" : "is not written exactly so (small letters, no spaces)";
    out.push_back(Warning{n, m.place.line, m.place.column,
        Quote(m.written) + " " + why + ": the gauge matches " + Header(n) + " letter for letter, so table " +
        std::to_string(n) + " is not found (did you mean " + Header(n) + "?)"});
    explained = true;
  }
  if (!explained)
    out.push_back(Warning{n, 0, 0, "table " + std::to_string(n) + " is not in the file (" + Header(n) + " not found)"});
  return out;
}

// The passes over a file that is there, `head` its first kHeadBytes bytes,
// in the order the warnings are listed.
void CheckOpened(const TableFile& file, const std::string& head, int only_table, FileCheck* result) {
  const Reader gauge(&head);
  const Source src = ReadSource(file, gauge, head);
  const Survey survey = SurveyFile(src);

  Append(&result->warnings, EncodingPass(src, &result->notes));
  Append(&result->warnings, ReadLimitPass(src, survey));

  // Each table from a freshly loaded module, as the gauge would load it.
  std::vector<Load> fresh;
  for (int n = 0; n < kTables; ++n) fresh.push_back(gauge.Run(Columns{}, n));

  for (int n : TablesToReport(src, survey, result->warnings, only_table)) {
    const Load& load = fresh[n];
    TableResult t;
    t.index = n;
    t.found = load.found;
    t.columns = load.table;
    t.report = load.report;
    Warnings w;
    if (t.found) {
      size_t at = src.text.find(Header(n));
      t.header_line = PlaceIn(src.text, at).line;
      t.lamp = "green";
      Append(&w, HeaderPass(src, n, at, t.header_line));
      Append(&w, CheckRows(src.text, n, load, at));
      Append(&w, LeftoverPass(gauge, fresh, n, t));
      Append(&w, DeadStagePass(src, load, n, t.header_line));
    } else {
      t.lamp = n == 0 ? "amber at every start (red when chosen); the table in memory stays as it was: "
                        "all zeros after the module loads, so no boost at all"
                      : "red; the table in use stays as it was";
      Append(&w, NotFoundPass(survey, result->warnings, n));
    }
    Append(&result->warnings, w);
    result->tables.push_back(t);
  }
}

void Unchecked(const std::exception& e, FileCheck* result) {
  result->state = FileState::kUnreadable;
  result->error = std::string("cannot be checked: ") + e.what();
}

}  // namespace

FileCheck CheckFile(const std::filesystem::path& path, int only_table) {
  FileCheck result;
  try {
    TableFile file;
    std::string head;
    switch (file.Open(path, &result.error)) {
      case TableFile::Opened::kRefused:
        result.state = FileState::kUnreadable;
        return result;
      case TableFile::Opened::kMissing: {
        result.state = FileState::kMissing;
        result.error = "no such file (the gauge would use its built-in table and show the amber lamp)";
        TableResult t;
        t.index = only_table >= 0 ? only_table : 0;
        Load load = Reader(nullptr).Run(Columns{}, t.index);
        t.found = load.found;
        t.columns = load.table;
        t.report = load.report;
        t.built_in = true;
        t.lamp = "amber";
        result.tables.push_back(t);
        return result;
      }
      case TableFile::Opened::kOpen:
        if (!file.ReadAt(0, kHeadBytes, &head)) {
          result.state = FileState::kUnreadable;
          result.error = "cannot be read";
          return result;
        }
        break;
    }
    CheckOpened(file, head, only_table, &result);
  } catch (const std::exception& e) {
    Unchecked(e, &result);
  }
  return result;
}

FileCheck CheckText(const std::string& bytes, int only_table) {
  FileCheck result;
  try {
    TableFile file;
    file.Hold(&bytes);
    CheckOpened(file, bytes.substr(0, kHeadBytes), only_table, &result);
  } catch (const std::exception& e) {
    Unchecked(e, &result);
  }
  return result;
}

}  // namespace turvane_check
