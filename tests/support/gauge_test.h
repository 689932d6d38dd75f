// Shared pieces of the gauge tests: loading a module into a fresh host,
// reading a record of the loaded module word by word, and the tests that run
// once for each module of the pack from a table with a row for each.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "ostrel/modules.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace testing_support {

// The 32-bit words of a record, as the host reads them.
inline std::vector<uint32_t> Words(const void* record, size_t count) {
  std::vector<uint32_t> words(count);
  std::memcpy(words.data(), record, count * 4);
  return words;
}

// A direction in degrees reduced to 0..360.
inline double Degrees360(double d) {
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360.0 : d;
}

// A host with one module loaded and started.
class GaugeTest : public ::testing::Test {
 protected:
  explicit GaugeTest(std::string module) : module_name_(std::move(module)) {}
  void SetUp() override {
    gauge_ = &host_.Load(ModulePath(module_name_));
    gauge_->Start();
  }

  host::Host host_;
  host::Module* gauge_ = nullptr;
  std::string module_name_;
};

// ---- tests over the pack's module list, a table row for each module -----------

// The row of `rows` for `module`, or nullptr.
template <class Row, size_t N>
const Row* RowFor(const Row (&rows)[N], const std::string& module) {
  for (const Row& r : rows)
    if (module == r.module) return &r;
  return nullptr;
}

// Every row names a module of the pack: a module that left it leaves no row behind.
template <class Row, size_t N>
void ExpectRowsNameOnlyPackModules(const Row (&rows)[N]) {
  for (const Row& row : rows)
    EXPECT_NE(std::find_if(std::begin(ostrel::kPackModules), std::end(ostrel::kPackModules),
                           [&](const char* name) { return std::string(name) == row.module; }),
              std::end(ostrel::kPackModules))
        << row.module;
}

// Loads and starts the modules a panel loads before `module`, in the pack's
// order (the knob finds its crank), then loads `module` and returns it, not started.
inline host::Module& LoadAfterThoseBefore(host::Host& host, const std::string& module) {
  for (const char* before : ostrel::kPackModules) {
    if (module == before) break;
    host.Load(ModulePath(before)).Start();
  }
  return host.Load(ModulePath(module));
}

// A test run once for each module of the pack (INSTANTIATE_TEST_SUITE_P over
// ostrel::kPackModules), in a scratch folder of its own.
class PackModuleTest : public ::testing::TestWithParam<const char*> {
 protected:
  // This run's module, loaded after those before it, not started.
  host::Module& LoadModule() { return LoadAfterThoseBefore(host_, GetParam()); }

  // Declared first: entered before the host exists, left after it is gone
  // (the boost gauge reads and writes its files in the current folder).
  ScratchDirectory scratch_{"ostrel_module_"};
  host::Host host_;
};

// A test name for a module: its name with every letter or digit kept, the rest '_'.
inline std::string ModuleTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace testing_support
