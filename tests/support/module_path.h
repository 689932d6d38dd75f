// Where the tests find the modules under test (the build's module directory,
// overridable with the environment variable OSTREL_MODULE_DIR), the test
// fixtures, the gaugeview program and the files of the source tree.
//
// The build's own paths are compiled into one generated file
// (build_paths.cpp in the build folder) rather than into every test file,
// so that the test sources compile to the same objects in every clone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"

namespace testing_support {

// Written by the build into build_paths.cpp; under Wine as Z: paths.
extern const char* const kBuildModuleDir;   // the modules of the pack
extern const char* const kFixtureDir;       // modules only the tests load
extern const char* const kSourceDir;        // the top of the source tree, as the build host sees it
extern const char* const kGaugeviewProgram; // the gaugeview program of this build
extern const char* const kSaveWriterProgram; // tests/programs/save_writer.cpp

inline std::string ModuleDir() {
  const char* dir = std::getenv("OSTREL_MODULE_DIR");
  return dir && *dir ? dir : kBuildModuleDir;
}

// The path of a module by its file name without extension, "Pelk.Ostrel_MPH".
inline std::string ModulePath(const std::string& name) {
  return ModuleDir() + "/" + name + host::kModuleSuffix;
}

// The path of a test fixture module by its file name, "Rogue".
inline std::string FixturePath(const std::string& name) {
  return std::string(kFixtureDir) + "/" + name + host::kModuleSuffix;
}

// A file of the source tree, by its path from the top; under Wine the tree
// is reached through drive Z:.
inline std::filesystem::path SourcePath(const std::string& relative) {
#if defined(_WIN32)
  return std::filesystem::path(std::string("Z:") + kSourceDir) / relative;
#else
  return std::filesystem::path(kSourceDir) / relative;
#endif
}

}  // namespace testing_support
