// Where the tests find the modules under test (the build's module directory,
// given at compile time and overridable with OSTREL_MODULE_DIR) and the
// files of the source tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef OSTREL_MODULE_DIR
#error "the build defines OSTREL_MODULE_DIR"
#endif
#ifndef OSTREL_MODULE_SUFFIX
#error "the build defines OSTREL_MODULE_SUFFIX (.gau or .so)"
#endif
#ifndef OSTREL_SOURCE_DIR
#error "the build defines OSTREL_SOURCE_DIR"
#endif

namespace testing_support {

inline std::string ModuleDir() {
  const char* dir = std::getenv("OSTREL_MODULE_DIR");
  return dir && *dir ? dir : OSTREL_MODULE_DIR;
}

// The path of a module by its file name without extension, "Pelk.Ostrel_MPH".
inline std::string ModulePath(const std::string& name) {
  return ModuleDir() + "/" + name + OSTREL_MODULE_SUFFIX;
}

// A file of the source tree, by its path from the top; under Wine the tree
// is reached through drive Z:.
inline std::filesystem::path SourcePath(const std::string& relative) {
#if defined(_WIN32)
  return std::filesystem::path("Z:" OSTREL_SOURCE_DIR) / relative;
#else
  return std::filesystem::path(OSTREL_SOURCE_DIR) / relative;
#endif
}

}  // namespace testing_support
