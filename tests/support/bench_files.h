// Shared pieces of the bench's file tests: a file's bytes read and written
// whole, and the options of a bench that edits a panel file with the pack's
// modules.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gaugebench/bench.h"
#include "tests/support/module_path.h"

namespace testing_support {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A bench on window `window` of `file`, with the pack's modules.
inline bench::Bench::Options PanelOptions(const std::string& file, int window = 0) {
  bench::Bench::Options options;
  options.module_dir = ModuleDir();
  options.panel_file = file;
  options.window = window;
  return options;
}

}  // namespace testing_support
