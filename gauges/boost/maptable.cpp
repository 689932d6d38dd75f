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
#define CRT_FPRINTF __ms_fprintf
#else
#define CRT_SPRINTF std::sprintf
#define CRT_FPRINTF std::fprintf
#endif

namespace boostgauge {

uint16_t map_altitude[kMapSlots];
uint16_t map_low[kMapSlots];
uint16_t map_high[kMapSlots];
uint16_t map_last_row;
uint16_t table_index;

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

// strtok over a cursor of the caller's: skips delimiters, cuts the token at
// the next delimiter (consumed) or the end of the text.  nullptr: no token.
char* NextToken(char*& cursor, const char* delimiters) {
  char* start = cursor + std::strspn(cursor, delimiters);
  if (*start == '\0') {
    cursor = start;
    BOOSTGAUGE_TRACE(token(delimiters, nullptr, nullptr));
    return nullptr;
  }
  char* end = start + std::strcspn(start, delimiters);
  BOOSTGAUGE_TRACE(token(delimiters, start, end));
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

// At most capacity - 1 characters of the file, read in text mode.
void ReadText(FILE* file, char* text, size_t capacity) {
  size_t length = 0;
  int c;
  while (length + 1 < capacity && (c = TextFileGetc(file)) != EOF) text[length++] = static_cast<char>(c);
  BOOSTGAUGE_TRACE(text(text, length));
}

// The rows of one section, from the character behind its header line.
// Returns the number of the row whose key was read last.
uint16_t ParseRows(char* cursor) {
  uint16_t r = 0;
  if (!NextToken(cursor, "=")) return r;                  // the first key, never examined
  char* altitude = NextToken(cursor, ",");
  while (altitude) {
    map_altitude[r] = ReadWholeNumber(altitude);
    char* low = NextToken(cursor, ",");
    if (!low) break;
    map_low[r] = ReadBoost(low);
    char* high = NextToken(cursor, "a[");                 // up to the next key or header
    if (!high) break;
    map_high[r] = ReadBoost(high);
    char* key = NextToken(cursor, "=");
    if (!key || std::strchr(key, ']')) break;             // end of text, or the next header
    if (r == kMapSlots - 1) break;                        // the table is full: it ends here
    altitude = NextToken(cursor, ",");
    ++r;
  }
  return r;
}

}  // namespace

void LoadDefaultMapTable() {
  for (int i = 0; i < int(sizeof kDefaultRows / sizeof kDefaultRows[0]); ++i) {
    map_altitude[i] = kDefaultRows[i].altitude;
    map_low[i] = kDefaultRows[i].low;
    map_high[i] = kDefaultRows[i].high;
  }
  map_last_row = kDefaultLastRow;
}

int32_t LoadMapTable() {
  char text[kTextBuffer] = {};
  FILE* file = TextFileOpen(kConfigFile, "r");
  if (!file) {
    LoadDefaultMapTable();
    return 0;
  }
  char header[kHeaderLength + 1];
  CRT_SPRINTF(header, "[maptable%1.1d]", int(table_index % 10));   // 11 characters
  ReadText(file, text, sizeof text);
  char* section = std::strstr(text, header);
  if (!section) {
    std::fclose(file);
    return 0;
  }
  // Skip the header and the line feed behind it; a header at the very end of
  // the text has nothing behind it, not even that character.
  char* rows = section + kHeaderLength;
  if (*rows) ++rows;
  map_last_row = ParseRows(rows);
  std::fclose(file);
  return 1;
}

void WriteMapReport() {
  FILE* file = TextFileOpen(kReportFile, "w");
  if (!file) return;
  std::fputs("Altitude and MAP values loaded:\n\n", file);
  for (int i = 0; i <= map_last_row && i < kMapSlots; ++i) {
    CRT_FPRINTF(file, "alt%d = %d, lo = %3.1f, hi = %3.1f\n", i, int(map_altitude[i]),
                 map_low[i] / kFixedOne, map_high[i] / kFixedOne);
  }
  std::fclose(file);
}

}  // namespace boostgauge
