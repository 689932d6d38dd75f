// Shared pieces of the gauge tests: loading a module into a fresh host, and
// reading a record of the loaded module word by word.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/module_path.h"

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

}  // namespace testing_support
