// Where the tests find the modules under test: the build's module directory,
// given at compile time and overridable with OSTREL_MODULE_DIR.
#pragma once

#include <cstdlib>
#include <string>

#ifndef OSTREL_MODULE_DIR
#error "the build defines OSTREL_MODULE_DIR"
#endif
#ifndef OSTREL_MODULE_SUFFIX
#error "the build defines OSTREL_MODULE_SUFFIX (.gau or .so)"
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

}  // namespace testing_support
