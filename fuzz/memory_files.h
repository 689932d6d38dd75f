// The boost table reader's two files kept in memory for the fuzz targets,
// handed to the reader as its opener (boostgauge::MapFiles): the
// configuration file is the input's bytes, read through the module's own
// text-mode reading (TextFileGetc, frame/win32.h: CR LF, Ctrl-Z) as a file
// on disk is, and the report is kept as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/win32.h"
#include "gauges/boost/maptable.h"

namespace fuzz_support {

class MemoryFiles {
 public:
  // What the reader is given to reach its files.
  boostgauge::MapFiles Files() { return {ReadConfig, WriteReport, this, nullptr, nullptr}; }

  // The configuration file for the next load: these bytes, or no file.
  void SetConfig(const uint8_t* data, size_t size) {
    config_.assign(reinterpret_cast<const char*>(data), size);
    have_config_ = true;
  }
  void RemoveConfig() { have_config_ = false; }

  // The report as last written; empty when none was written since the last
  // ClearReport.
  const std::string& Report() const { return report_; }
  bool HaveReport() const { return have_report_; }
  void ClearReport() {
    report_.clear();
    have_report_ = false;
  }

 private:
  static int32_t ReadConfig(void* context, char* text, uint32_t capacity) {
    MemoryFiles& self = *static_cast<MemoryFiles*>(context);
    if (!self.have_config_) return -1;
    // fmemopen of no bytes fails on some C libraries: an empty file reads nothing.
    if (self.config_.empty()) return 0;
    std::FILE* file = fmemopen(self.config_.data(), self.config_.size(), "r");
    if (!file) __builtin_trap();
    uint32_t length = 0;
    int c;
    while (length + 1 < capacity && (c = TextFileGetc(file)) != EOF) text[length++] = static_cast<char>(c);
    std::fclose(file);
    return int32_t(length);
  }

  static void WriteReport(void* context, const char* text, uint32_t length) {
    MemoryFiles& self = *static_cast<MemoryFiles*>(context);
    self.report_.assign(text, length);
    self.have_report_ = true;
  }

  std::string config_;
  bool have_config_ = false;
  std::string report_;
  bool have_report_ = false;
};

}  // namespace fuzz_support
