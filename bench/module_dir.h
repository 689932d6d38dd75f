// Where the benchmarks find the modules when no folder is given: the build
// puts the benchmarks in <build>/bench/ and the modules in <build>/modules/.
// Found from the program's own place rather than compiled in, so that the
// benchmark sources compile to the same objects in every clone.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

inline std::string BuildModuleDir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "modules";
  return (self.parent_path().parent_path() / "modules").string();
}
