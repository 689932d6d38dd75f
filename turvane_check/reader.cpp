#include "turvane_check/reader.h"

#include "gauges/boost/maptable.h"

namespace turvane_check {
namespace {

struct Context {
  const std::string* head;
  Load* load;
  const char* base = nullptr;   // the reader's text buffer
};

// The file's bytes as the Windows run-time's text mode reads them: CR LF is
// one line feed (a CR before anything else stays), and Ctrl-Z ends the file.
int32_t ReadHead(void* context, char* text, uint32_t capacity) {
  const Context& c = *static_cast<Context*>(context);
  if (!c.head) return -1;
  const std::string& bytes = *c.head;
  uint32_t length = 0;
  for (size_t i = 0; i < bytes.size() && length + 1 < capacity; ++i) {
    if (bytes[i] == '\x1a') break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    text[length++] = bytes[i];
  }
  return int32_t(length);
}

void KeepReport(void* context, const char* text, uint32_t length) {
  std::string& report = static_cast<Context*>(context)->load->report;
  for (uint32_t i = 0; i < length; ++i) {
#if defined(_WIN32)
    if (text[i] == '\n') report += '\r';   // as the gauge's text-mode file holds it
#endif
    report += text[i];
  }
}

void TraceText(void* context, const char* text, size_t length) {
  Context& c = *static_cast<Context*>(context);
  c.load->text.assign(text, length);
  c.base = text;
}

void TraceToken(void* context, const char* delimiters, const char* start, const char* end) {
  Context& c = *static_cast<Context*>(context);
  Token t;
  t.step = delimiters[0];
  if (start) {
    t.present = true;
    t.start = size_t(start - c.base);
    t.end = size_t(end - c.base);
  }
  c.load->tokens.push_back(t);
}

}  // namespace

Load Reader::Run(const Columns& before, int n) const {
  Load load;
  Context context{head_, &load};
  const boostgauge::MapFiles files = {ReadHead, KeepReport, &context, TraceText, TraceToken};
  load.table = before;
  load.table.index = uint16_t(n);
  load.found = boostgauge::LoadMapTable(load.table, files) == 1;
  boostgauge::WriteMapReport(load.table, files);
  return load;
}

}  // namespace turvane_check
