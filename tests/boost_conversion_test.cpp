// The modules' conversions, TruncatedLow16 and TruncatedLow32 (frame/
// numbers.h), against the plain definition written with the C library
// (truncate, reduce modulo 2^16 or 2^32, NaN and the infinities 0) over many
// bit patterns, under both x87 precision settings; and a table value that
// overflows a double but not an x87 register, through the real boost module.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/numbers.h"
#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"

namespace boost_conversion_test {

using frame::TruncatedLow16;
using frame::TruncatedLow32;

uint32_t LowBits(double value, double modulus) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::trunc(value), modulus);  // exact, in (-modulus, modulus)
  if (low < 0) low += modulus;
  return static_cast<uint32_t>(low);
}
uint16_t Definition(double value) { return static_cast<uint16_t>(LowBits(value, 65536.0)); }
uint32_t Definition32(double value) { return LowBits(value, 4294967296.0); }

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Sets the x87 precision control for its lifetime: 53 bits, as a Windows
// host runs gauge code, or 64 bits, the unit's own default.
class X87Precision {
 public:
  explicit X87Precision(int bits) {
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    uint16_t word = static_cast<uint16_t>((saved_ & ~0x300u) | (bits == 64 ? 0x300u : 0x200u));
    __asm__ volatile("fldcw %0" : : "m"(word));
  }
  ~X87Precision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
  X87Precision(const X87Precision&) = delete;
  X87Precision& operator=(const X87Precision&) = delete;

 private:
  uint16_t saved_;
};

// Every exponent with the extreme and a random mantissa, both signs; then
// random patterns: a third anywhere, a third with the exponents that give
// results other than 0, a third near multiples of 2^16.
std::vector<uint64_t> Patterns() {
  std::vector<uint64_t> out;
  std::mt19937_64 random(20261222);
  for (uint64_t sign : {0ULL, 1ULL << 63}) {
    for (uint64_t exponent = 0; exponent < 2048; ++exponent) {
      for (uint64_t mantissa : {0ULL, 1ULL, 0xfffffffffffffULL, random() & 0xfffffffffffffULL})
        out.push_back(sign | exponent << 52 | mantissa);
    }
  }
  std::uniform_int_distribution<uint64_t> interesting(1023 - 3, 1075 + 34);
  std::uniform_int_distribution<int64_t> multiple(-(int64_t{1} << 36), int64_t{1} << 36);
  std::uniform_int_distribution<int> halves(-4, 4);
  for (int i = 0; i < 300000; ++i) {
    out.push_back(random());
    out.push_back((random() & 0x800fffffffffffffULL) | interesting(random) << 52);
    const double value = double(multiple(random)) * 65536.0 + halves(random) * 0.5;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.push_back(bits);
  }
  return out;
}

TEST(BoostConversion, TableOfCases) {
  const struct { double value; uint16_t low16; } cases[] = {
      {0.0, 0}, {-0.0, 0}, {0.99, 0}, {-0.99, 0}, {1.0, 1}, {-1.0, 65535},
      {-50, 65486}, {70000, 4464}, {65535.999, 65535}, {65536, 0}, {-65536, 0},
      {-65536.5, 0}, {-65537, 65535}, {12492.8, 12492}, {4503599627370495.5, 65535},
      {9007199254740993.0, 0}, {1e300, 0}, {DBL_MIN / 2, 0}, {DBL_MAX, 0},
      {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}, {-NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncatedLow16(c.value), c.low16) << c.value;
  const struct { double value; uint32_t low32; } wide[] = {
      {-5.5, 4294967291u}, {4294967296.0 + 5, 5}, {-4294967296.0 - 5, 4294967291u},
      {0x1p63 + 0x1p11, 2048}, {0x1p84, 0}, {-0x1p52 - 1, 4294967295u}, {4294967295.9, 4294967295u},
      {DBL_MAX, 0}, {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0},
  };
  for (const auto& c : wide) EXPECT_EQ(TruncatedLow32(c.value), c.low32) << c.value;
}

TEST(BoostConversion, AgreesWithTheDefinitionForEveryPatternAtBothPrecisions) {
  const std::vector<uint64_t> patterns = Patterns();
  for (int bits : {53, 64}) {
    X87Precision precision(bits);
    int differences = 0;
    for (uint64_t pattern : patterns) {
      const double value = FromBits(pattern);
      if ((TruncatedLow16(value) != Definition(value) || TruncatedLow32(value) != Definition32(value)) &&
          ++differences <= 5) {
        ADD_FAILURE() << std::hexfloat << value << " (bits 0x" << std::hex << pattern << ") gives "
                      << std::dec << TruncatedLow16(value) << " and " << TruncatedLow32(value)
                      << ", the definition " << Definition(value) << " and " << Definition32(value) << ", at "
                      << bits << "-bit precision";
      }
    }
    EXPECT_EQ(differences, 0) << patterns.size() << " patterns at " << bits << "-bit precision";
  }
}

// Values computed on the x87 unit, which may reach the helper still in a
// register, wider than a double in precision and in exponent range: the
// result is the stored double's.
TEST(BoostConversion, DecidesOnTheStoredDoubleNotTheRegister) {
  const struct {
    const char* what;
    long double a, b;
    char op;
  } cases[] = {
      {"finite only in a register", 2e305L, 1024.0L, '*'},
      {"just below 65536 only in a register", 65536.0L, 0x1p-40L, '-'},
      {"just below 5836 only in a register", 5836.0L, 1.4e-14L, '-'},
      {"negative, below a multiple of 2^16", -196608.0L, 0.5L, '+'},
      {"twice the largest double", static_cast<long double>(DBL_MAX), 2.0L, '*'},
      {"a denormal", 1e-310L, 1.0L, '*'},
  };
  for (int bits : {53, 64}) {
    X87Precision precision(bits);
    for (const auto& c : cases) {
      volatile long double a = c.a, b = c.b;
      const long double exact = c.op == '*' ? a * b : c.op == '-' ? a - b : a + b;
      volatile double stored = static_cast<double>(exact);
      EXPECT_EQ(TruncatedLow16(static_cast<double>(exact)), Definition(stored))
          << c.what << " at " << bits << "-bit precision";
    }
  }
}

// 2e305 x 1024 overflows a double: the stored product is infinite, so the
// low-stage slot holds 0 (a register would hold a finite value whose low 16
// bits are 0 as well; only NaN or an unguarded conversion could differ).
TEST(BoostConversion, TableValueThatOverflowsADoubleReadsAsZero) {
  testing_support::ScratchDirectory scratch("ostrel_boost_");
  std::ofstream(scratch.path() / "gauges" / "turvane.cfg", std::ios::binary)
      << "[maptable0]\nk=0,2e305";
  host::Host host;
  host.Load(testing_support::ModulePath("boostgauge")).Start();
  std::ifstream in(scratch.path() / "gauges" / "turvane.dat");
  std::stringstream report;
  report << in.rdbuf();
  EXPECT_EQ(report.str(), "Altitude and MAP values loaded:\n\nalt0 = 0, lo = 0.0, hi = 0.0\n");
}

}  // namespace boost_conversion_test
