// The boost table reader's two files kept in memory for the fuzz targets:
// the configuration file is the input's bytes and the report is written
// into a growing buffer.  The reader opens both through TextFileOpen
// (frame/win32.h), so it reads them in text mode exactly as it reads a file
// on disk (CR LF, Ctrl-Z), without a system call per input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/win32.h"

namespace fuzz_support {

class MemoryFiles {
 public:
  MemoryFiles() { text_file_opener = &Open; }
  ~MemoryFiles() {
    text_file_opener = nullptr;
    std::free(report_);
  }

  // The configuration file for the next load: these bytes, or no file.
  void SetConfig(const uint8_t* data, size_t size) {
    config_size_ = size < sizeof config_ ? size : sizeof config_;
    std::memcpy(config_, data, config_size_);
    have_config_ = true;
  }
  void RemoveConfig() { have_config_ = false; }

  // The report as last written and closed; empty when none was written since
  // the last ClearReport.
  std::string Report() const { return report_ ? std::string(report_, report_size_) : std::string(); }
  bool HaveReport() const { return report_ != nullptr; }
  void ClearReport() {
    std::free(report_);
    report_ = nullptr;
    report_size_ = 0;
  }

 private:
  static std::FILE* Open(const char* path, const char* mode) {
    const std::string name = path;
    if (name.ends_with("turvane.cfg") && std::strcmp(mode, "r") == 0)
      return have_config_ ? fmemopen(config_, config_size_, "r") : nullptr;
    if (name.ends_with("turvane.dat") && std::strcmp(mode, "w") == 0) {
      std::free(report_);
      report_ = nullptr;
      return open_memstream(&report_, &report_size_);
    }
    std::abort();   // the reader opens nothing else
  }

  static inline char config_[1 << 16];
  static inline size_t config_size_ = 0;
  static inline bool have_config_ = false;
  static inline char* report_ = nullptr;
  static inline size_t report_size_ = 0;
};

}  // namespace fuzz_support
