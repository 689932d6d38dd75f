/*
** The boost table file reader, the built-in table and the report.
**
** A configuration file holds up to ten tables as sections:
**
**   [maptable0]
**   alt0=2000,9.0,0.0
**   alt1=5000,12.2,0.0
**
** Each row is a key (beginning with the letter a, holding no "]"), "=", the
** band's upper altitude as a whole number, and the low- and high-stage boost
** in inches of mercury.  The reader keeps the grammar users' files were
** written for: one cursor through the text, taken token by token with a
** delimiter set of its own at each step, exactly as strtok would, and every
** value stored the moment it is read.  Only the first 4095 characters of the
** file are looked at, and a section ends after its twelfth row.
**
** Everything works in fixed buffers local to the call; nothing is allocated.
** The reader reaches its files only through a MapFiles (maptable.h), and
** works on the MapTable it is given.
**
** Built into the table checker (BOOSTGAUGE_IN_CHECKER), the reader also
** reports its text and tokens to the checker's trace, and writes the
** report's numbers as the Windows run-time does on every platform: exact
** ties at one decimal (20.25, 2.75) away from zero.
*/
#include "gauges/boost/maptable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/win32.h"

// Formatting and decimal reading come from the platform's C run-time:
// msvcrt.dll under Windows, which the module imports anyway.  mingw-w64's
// plain printf names (and strtod under any name) link the toolchain's own
// replacements into the module instead, tens of KB; its __ms_ names and atof
// are msvcrt's.
#if defined(_WIN32)
#define CRT_SPRINTF __ms_sprintf
#else
#define CRT_SPRINTF std::sprintf
#endif

namespace boostgauge {

MapTable map_table;

namespace {

#if defined(_WIN32)
constexpr char kConfigFile[] = ".\\gauges\\turvane.cfg";
constexpr char kReportFile[] = ".\\gauges\\turvane.dat";
#else
constexpr char kConfigFile[] = "./gauges/turvane.cfg";
constexpr char kReportFile[] = "./gauges/turvane.dat";
#endif

constexpr size_t kTextBuffer = 4096;     // file text plus its terminating zero
constexpr size_t kHeaderLength = 11;     // "[maptable0]"
constexpr double kFixedOne = 1024.0;     // 10 fraction bits
// The title and twelve lines of at most 36 characters ("alt11 = 65535, lo = 64.0, hi = 64.0\n").
constexpr size_t kReportBuffer = 512;

#if defined(BOOSTGAUGE_IN_CHECKER)
#define BOOSTGAUGE_TRACE(files, call) ((files).call)
#else
#define BOOSTGAUGE_TRACE(files, call) ((void)0)
#endif

// The built-in table: the reader's own result for these decimal values.
struct DefaultRow { uint16_t altitude, low, high; };
constexpr DefaultRow kDefaultRows[] = {
    //  feet    low             high
    {  2000,  9216 /*  9.0 */,     0 /*  0.0 */ },
    {  5000, 12492 /* 12.2 */,     0 /*  0.0 */ },
    { 10000, 17920 /* 17.5 */,     0 /*  0.0 */ },
    { 15000, 22835 /* 22.3 */, 28979 /* 28.3 */ },
    { 17000, 24473 /* 23.9 */, 30822 /* 30.1 */ },
    { 20000,     0 /*  0.0 */, 34304 /* 33.5 */ },
};
constexpr uint16_t kDefaultLastRow = 6;  // one past the rows: the report shows slot 6 too

// ---- the module's files ---------------------------------------------------------

int32_t ReadConfigFile(void*, char* text, uint32_t capacity) {
  FILE* file = TextFileOpen(kConfigFile, "r");
  if (!file) return -1;
  uint32_t length = 0;
  int c;
  while (length + 1 < capacity && (c = TextFileGetc(file)) != EOF) text[length++] = static_cast<char>(c);
  std::fclose(file);
  return int32_t(length);
}

void WriteReportFile(void*, const char* text, uint32_t length) {
  FILE* file = TextFileOpen(kReportFile, "w");
  if (!file) return;
  std::fwrite(text, 1, length, file);
  std::fclose(file);
}

// strtok over a cursor of the caller's: skips delimiters, cuts the token at
// the next delimiter (consumed) or the end of the text.  nullptr: no token.
char* NextToken(const MapFiles& files, char*& cursor, const char* delimiters) {
  (void)files;
  char* start = cursor + std::strspn(cursor, delimiters);
  if (*start == '\0') {
    cursor = start;
    BOOSTGAUGE_TRACE(files, trace_token(files.context, delimiters, nullptr, nullptr));
    return nullptr;
  }
  char* end = start + std::strcspn(start, delimiters);
  BOOSTGAUGE_TRACE(files, trace_token(files.context, delimiters, start, end));
  cursor = *end ? end + 1 : end;
  *end = '\0';
  return start;
}
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// atoi's reading (white space, sign, digits), kept to its low 16 bits as it
// goes, so that no digit string can overflow.
uint16_t ReadWholeNumber(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint16_t value = 0;
  for (; IsDigit(*text); ++text) value = static_cast<uint16_t>(value * 10u + unsigned(*text - '0'));
  return negative ? static_cast<uint16_t>(0u - value) : value;
}

// A decimal number: white space, sign, digits with an optional fraction and
// exponent; nothing valid gives 0.  Only that decimal form is handed to
// atof, so hexadecimal, "inf" and "nan" read as 0 or stop at their first
// letter the same way in every C library.
double ReadDecimal(char* text) {
  char* p = text;
  while (IsSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (IsDigit(*p)) ++p;
  size_t mantissa = size_t(p - digits);
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) { ++p; ++mantissa; }
  }
  if (mantissa == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  char kept = *p;   // end the number where its decimal form ends
  *p = '\0';
  double value = std::atof(text);
  *p = kept;
  return value;
}

uint16_t ReadBoost(char* token) { return TruncatedLow16(ReadDecimal(token) * kFixedOne); }

// The rows of one section, from the character behind its header line.
// Returns the number of the row whose key was read last.
uint16_t ParseRows(MapTable& table, const MapFiles& files, char* cursor) {
  uint16_t r = 0;
  if (!NextToken(files, cursor, "=")) return r;                  // the first key, never examined
  char* altitude = NextToken(files, cursor, ",");
  while (altitude) {
    table.altitude[r] = ReadWholeNumber(altitude);
    char* low = NextToken(files, cursor, ",");
    if (!low) break;
    table.low[r] = ReadBoost(low);
    char* high = NextToken(files, cursor, "a[");                 // up to the next key or header
    if (!high) break;
    table.high[r] = ReadBoost(high);
    char* key = NextToken(files, cursor, "=");
    if (!key || std::strchr(key, ']')) break;             // end of text, or the next header
    if (r == kMapSlots - 1) break;                        // the table is full: it ends here
    altitude = NextToken(files, cursor, ",");
    ++r;
  }
  return r;
}

// One line of the report.
int ReportLine(char* out, int i, const MapTable& table) {
#if defined(BOOSTGAUGE_IN_CHECKER)
  // v / 1024 has at most ten decimals, all of which the Windows run-time
  // works with, and it rounds the exact value half away from zero.
  auto tenths = [](uint16_t v) { return (uint32_t(v) * 10u + 512u) / 1024u; };
  const uint32_t low = tenths(table.low[i]), high = tenths(table.high[i]);
  return std::snprintf(out, 64, "alt%d = %d, lo = %u.%u, hi = %u.%u\n", i, int(table.altitude[i]),
                       unsigned(low / 10), unsigned(low % 10), unsigned(high / 10), unsigned(high % 10));
#else
  return CRT_SPRINTF(out, "alt%d = %d, lo = %3.1f, hi = %3.1f\n", i, int(table.altitude[i]),
                     table.low[i] / kFixedOne, table.high[i] / kFixedOne);
#endif
}

}  // namespace

const MapFiles module_files = {ReadConfigFile, WriteReportFile, nullptr, nullptr, nullptr};

void LoadDefaultMapTable(MapTable& table) {
  for (int i = 0; i < int(sizeof kDefaultRows / sizeof kDefaultRows[0]); ++i) {
    table.altitude[i] = kDefaultRows[i].altitude;
    table.low[i] = kDefaultRows[i].low;
    table.high[i] = kDefaultRows[i].high;
  }
  table.last_row = kDefaultLastRow;
}

int32_t LoadMapTable(MapTable& table, const MapFiles& files) {
  char text[kTextBuffer] = {};
  const int32_t length = files.read_config(files.context, text, sizeof text);
  if (length < 0) {
    LoadDefaultMapTable(table);
    return 0;
  }
  BOOSTGAUGE_TRACE(files, trace_text(files.context, text, size_t(length)));
  char header[kHeaderLength + 1];
  CRT_SPRINTF(header, "[maptable%1.1d]", int(table.index % 10));   // 11 characters
  char* section = std::strstr(text, header);
  if (!section) return 0;
  // Skip the header and the line feed behind it; a header at the very end of
  // the text has nothing behind it, not even that character.
  char* rows = section + kHeaderLength;
  if (*rows) ++rows;
  table.last_row = ParseRows(table, files, rows);
  return 1;
}

void WriteMapReport(const MapTable& table, const MapFiles& files) {
  char text[kReportBuffer];
  static const char kTitle[] = "Altitude and MAP values loaded:\n\n";
  std::memcpy(text, kTitle, sizeof kTitle);
  uint32_t length = sizeof kTitle - 1;
  for (int i = 0; i <= table.last_row && i < kMapSlots; ++i) length += uint32_t(ReportLine(text + length, i, table));
  files.write_report(files.context, text, length);
}

}  // namespace boostgauge
