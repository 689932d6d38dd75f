// The modules' arithmetic against float64: the airspeed and EGT needle
// values, the tuning dial's kilohertz and the boost computation's result,
// through the real modules in the host, compared bit for bit with a model of
// each computation written here in plain 64-bit floating point, over a
// seeded set of random and edge inputs.  A module whose arithmetic runs at
// any other precision (an x87 unit left at extended precision, say) is one
// unit or one ulp off in a few cases in a thousand, and shows here.
//
// This file is compiled for SSE2 (see tests/CMakeLists.txt), so every
// operation of the model rounds to float64; the modules stay x87 code.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"

#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
#error "the model needs float64 arithmetic: compile this file with -msse2 -mfpmath=sse"
#endif

namespace differential_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Hex(uint32_t v) { return host::Hex(v, 8); }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A value with its exact bits, for a message that reproduces the case.
std::string Exact(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", v, v);
  return text;
}

// The x87 unit keeps its wide exponent range at any precision: a result in
// float64's subnormal range is rounded to 53 bits first and again when it is
// stored, and may land one subnormal step from float64's single rounding.
// A Windows host sees the same; only there is one step allowed.
bool SubnormalNeighbours(double module, double float64) {
  return std::fabs(float64) < std::numeric_limits<double>::min() &&
         (std::nextafter(float64, kInf) == module || std::nextafter(float64, -kInf) == module);
}

// Random inputs: mostly the range a simulator gives, some anywhere in the
// float64 range, some special.
class Inputs {
 public:
  explicit Inputs(unsigned seed) : random_(seed) {}
  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  uint32_t Bits() { return uint32_t(random_()); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  // Any magnitude from the smallest subnormal to the largest float64.
  double AnyMagnitude() { return std::ldexp(Uniform(-1, 1), int(Below(2098)) - 1074); }
  double Special() {
    static const double kValues[] = {0.0, -0.0, kInf, -kInf, kNaN, std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::denorm_min(), 2e305, -2e305};
    return kValues[Below(std::size(kValues))];
  }

 private:
  std::mt19937 random_;
};

// Values at the ends of the double range, where a product or sum held in a
// register (whose exponent reaches further) and the same step in float64
// part: each scale's limit and its neighbours, the largest and smallest
// magnitudes, the infinities and NaN.
std::vector<double> RangeEnds(std::initializer_list<double> factors) {
  const double max = std::numeric_limits<double>::max();
  std::vector<double> out = {0.0, -0.0, kInf, -kInf, kNaN, std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(), 0x1p1023, 0x1p63, 0x1p64};
  for (double f : factors) {
    const double limit = max / f;   // where the product by f overflows
    for (double v : {limit, std::nextafter(limit, kInf), std::nextafter(limit, 0.0)}) out.push_back(v);
  }
  out.push_back(max);
  out.push_back(std::nextafter(max, 0.0));
  const size_t positive = out.size();
  for (size_t i = 0; i < positive; ++i) out.push_back(-out[i]);
  return out;
}

// ---- needles ----------------------------------------------------------------------

// One needle module in a host; the value placed after each update.
class NeedleDifferential : public testing_support::GaugeTest {
 protected:
  using GaugeTest::GaugeTest;
  host::Element& needle() { return gauge_->element(1); }

  // Runs one update and compares the value placed with the model's; the
  // host keeps the last finite value, so a non-finite result leaves it.
  void Compare(double expected, const std::string& inputs) {
    double before = needle().value;
    gauge_->Update();
    gauge_->host().ClearCalls();
    ++cases_;
    double want = std::isfinite(expected) ? expected : before;
    if (SameBits(needle().value, want)) return;
    if (SubnormalNeighbours(needle().value, want)) {
      ++subnormal_steps_;
    } else if (++differences_ <= 5) {
      ADD_FAILURE() << inputs << ": the module gives " << Exact(needle().value) << ", float64 " << Exact(want);
    }
  }
  void Summarise() {
    EXPECT_EQ(differences_, 0) << "of " << cases_ << " cases (and " << subnormal_steps_
                               << " subnormal results one step apart)";
  }

  int cases_ = 0, differences_ = 0, subnormal_steps_ = 0;
};

class AirspeedDifferential : public NeedleDifferential {
 protected:
  AirspeedDifferential() : NeedleDifferential("Pelk.Ostrel_MPH") {}
};

// Knots to miles per hour, held at 300.
double AirspeedModel(double knots) {
  double mph = knots * 1.151;
  return mph < 300.0 ? mph : 300.0;
}

TEST_F(AirspeedDifferential, NeedleValueIsTheFloat64Product) {
  Inputs in(11);
  for (int i = 0; i < 24000; ++i) {
    double v;
    switch (in.Below(10)) {
      case 0: v = in.AnyMagnitude(); break;
      case 1: v = in.Special(); break;
      case 2: v = 300.0 / 1.151 + in.Uniform(-1e-9, 1e-9); break;   // at the cap
      case 3: v = in.Uniform(-1000, 1000); break;
      default: v = in.Uniform(0, 400); break;
    }
    host_.SetNumber(0x3d, v);
    Compare(AirspeedModel(v), "airspeed " + Exact(v));
  }
  for (double v : RangeEnds({1.151})) {
    host_.SetNumber(0x3d, v);
    Compare(AirspeedModel(v), "airspeed " + Exact(v));
  }
  Summarise();
}

class EgtDifferential : public NeedleDifferential {
 protected:
  EgtDifferential() : NeedleDifferential("Pelk.Ostrel_EGT") {}
};

// The warm-up count steps once per call; the sum is limited to 0 to 982.
struct EgtModel {
  unsigned counter = 0;   // initialised with 0x83 off: cold
  double Call(double needle, double exhaust, double warm) {
    bool on = warm == warm && warm != 0.0;
    if (on && counter < 593) ++counter;
    if (!on && counter > 0) --counter;
    double first = needle / 48.0 + double(counter);
    double sum = exhaust * 256.0 + first;
    if (sum > 982.0) return 982.0;
    if (!(sum >= 0.0)) return 0.0;
    return sum;
  }
};

TEST_F(EgtDifferential, NeedleValueIsTheFloat64Sum) {
  Inputs in(12);
  EgtModel model;
  // One frame: the three variables set, the needle compared with the model's.
  auto Step = [&](double needle, double exhaust, double warm_value) {
    host_.SetNumber(0x90, needle);
    host_.SetNumber(0x15e, exhaust);
    host_.SetNumber(0x83, warm_value);
    Compare(model.Call(needle, exhaust, warm_value),
            "0x90 " + Exact(needle) + ", 0x15e " + Exact(exhaust) + ", 0x83 " + Exact(warm_value) +
                ", count " + std::to_string(model.counter));
  };
  bool warm = false;
  for (int i = 0; i < 24000; ++i) {
    if (in.Chance(1.0 / 300)) warm = !warm;                 // long climbs and sinks
    double needle = in.Uniform(-2000, 47000), exhaust = in.Chance(0.4) ? 0.0 : in.Uniform(-1, 4);
    double warm_value = warm ? (in.Chance(0.9) ? 1.0 : in.Uniform(-5, 5)) : (in.Chance(0.9) ? 0.0 : kNaN);
    switch (in.Below(12)) {
      case 0: needle = in.AnyMagnitude(); break;
      case 1: exhaust = in.AnyMagnitude(); break;
      case 2: needle = in.Special(); break;
      case 3: exhaust = in.Special(); break;
      default: break;
    }
    Step(needle, exhaust, warm_value);
  }
  // Both terms at the range's ends at once (an infinite 0x90 with 256 x 0x15e
  // past the largest double is NaN in float64, the infinity in a register),
  // cold and warm.
  const std::vector<double> ends = RangeEnds({48.0, 256.0});
  for (double warm_value : {0.0, 1.0}) {
    for (double needle : ends) {
      for (double exhaust : ends) {
        Step(needle, exhaust, warm_value);
      }
    }
  }
  Summarise();
}

class DialDifferential : public NeedleDifferential {
 protected:
  DialDifferential() : NeedleDifferential("Pelk.Ostrel_Dial") {}
};

double DialModel(uint32_t f, uint32_t e, double extension_switch) {
  auto nibble = [](uint32_t word, int shift) { return double((word >> shift) & 0xF); };
  double khz = 100.0 * nibble(f, 8) + 10.0 * nibble(f, 4) + nibble(f, 0);
  if (extension_switch != 0.0) {
    khz = khz + 1000.0 * nibble(e, 8);
    khz = khz + nibble(e, 0) / 10.0;
  }
  return khz;
}

TEST_F(DialDifferential, KilohertzAreTheFloat64Sum) {
  Inputs in(13);
  for (int i = 0; i < 24000; ++i) {
    uint32_t f = in.Bits(), e = in.Bits();
    double sw;
    switch (in.Below(5)) {
      case 0: sw = 0.0; break;
      case 1: sw = in.Special(); break;
      case 2: sw = std::numeric_limits<double>::denorm_min(); break;   // an integer 1 in the low word
      default: sw = 1.0; break;
    }
    host_.SetInteger(0x10, f);
    host_.SetInteger(0x12, e);
    host_.SetNumber(0x11, sw);
    Compare(DialModel(f, e, sw), "0x10 " + Hex(f) + ", 0x12 " +
                                     Hex(e) + ", 0x11 " + Exact(sw));
  }
  Summarise();
}

// ---- the boost computation -------------------------------------------------------------

// Truncated toward zero, then the low 16 (32) bits; NaN and infinities give 0.
uint32_t LowBits(double v, double modulus) {
  if (!std::isfinite(v)) return 0;
  double r = std::fmod(std::trunc(v), modulus);   // exact
  return uint32_t(r < 0 ? r + modulus : r);
}
uint32_t Low16(double v) { return LowBits(v, 65536.0); }
uint32_t Low32(double v) { return LowBits(v, 4294967296.0); }

struct BoostInputs {
  double altitude, ambient, base, scale, check, gate;
  uint16_t gate_word;
};

struct BoostModel {
  uint16_t altitude[12] = {2000, 5000, 10000, 15000, 17000, 20000};   // the built-in table
  uint16_t low[12] = {9216, 12492, 17920, 22835, 24473, 0};
  uint16_t high[12] = {0, 0, 0, 28979, 30822, 34304};
  uint32_t peak = 10000, stage = 0;

  // The value written to the engine record's word at byte 52, or -1.
  long Call(const BoostInputs& in) {
    if (in.gate == 1.0 && Low16(in.scale) > peak) peak = Low16(in.scale);
    uint32_t a = Low16(in.altitude);
    uint32_t p = Low16(in.ambient / 16.0 * 0.02953);
    double o = double(p) / 29.92;
    uint32_t d = Low16(1024.0 * double(p) * 0.3);
    int band = 0;   // the first slot whose altitude is at or above a, else slot 11
    while (band < 11 && altitude[band] < a) ++band;
    double t = in.scale / double(peak);
    uint32_t h = Low16(in.check);
    double l = std::log10(in.base / 16384.0 * 10.0);
    if (!(l >= 0.15)) l = 0.15;
    uint32_t m = Low16(1024.0 * double(p) * l);
    uint32_t b = m >= d ? m : d;
    uint32_t s = stage == 0 ? low[band] : high[band];
    if (s == 0 || in.gate_word == 0) return -1;
    uint32_t u = std::min(Low32(double(s) * t * o + double(b)), 65535u);
    return h < u ? long(u) : -1;
  }
};

class BoostDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    boost_ = &host_.Load(testing_support::ModulePath("boostgauge"));
    boost_->Start();   // no table file: the built-in table
  }

  uint16_t Run(const BoostInputs& in) {
    host_.SetNumber(0x4a, in.altitude);
    host_.SetNumber(0x156, in.ambient);
    host_.SetNumber(0x80, in.base);
    host_.SetNumber(0x88, in.scale);
    host_.SetNumber(0x98, in.check);
    host_.SetNumber(0x83, in.gate);
    host_.SetEngineWord(12, in.gate_word);
    host_.SetEngineWord(52, kUntouched);
    boost_->Update();
    host_.ClearCalls();
    return host_.EngineWord(52);
  }

  void Compare(const BoostInputs& in) {
    long expected = model_.Call(in);
    uint16_t written = Run(in);
    ++cases_;
    writes_ += expected >= 0;
    uint16_t want = expected >= 0 ? uint16_t(expected) : kUntouched;
    if (written != want && ++differences_ <= 5)
      ADD_FAILURE() << "stage " << model_.stage << ", 0x4a " << Exact(in.altitude) << ", 0x156 "
                    << Exact(in.ambient) << ", 0x80 " << Exact(in.base) << ", 0x88 " << Exact(in.scale)
                    << ", 0x98 " << Exact(in.check) << ", 0x83 " << Exact(in.gate) << ", gate word "
                    << in.gate_word << ", peak " << model_.peak << ": the module writes " << written
                    << ", float64 gives " << want << (expected < 0 ? " (nothing written)" : "");
  }

  void ToggleStage() {
    boost_->Click(30, 40);
    model_.stage ^= 1;
  }

  static constexpr uint16_t kUntouched = 0xBEEF;
  testing_support::ScratchDirectory scratch_{"ostrel_differential_"};
  host::Host host_;
  host::Module* boost_ = nullptr;
  BoostModel model_;
  int cases_ = 0, writes_ = 0, differences_ = 0;
};

TEST_F(BoostDifferential, WorkedExamplesGiveTheirResults) {
  struct Case {
    BoostInputs in;
    long written;
  } cases[] = {
      // Slot 0 of the built-in table, P = 29, t = 1: the curve at its top and at its floor.
      {{1000, 16212, 16384, 10000, 0, 0, 1}, 38628},
      {{1000, 16212, 0, 10000, 0, 0, 1}, 17840},
      // P = 19, base at its floor 5836; N a hair below 0: 5836 - 1.4e-14 is 5836 in float64.
      {{1000, 10527.451883093538, 1, -2.4238827530294154e-14, 0, 0, 1}, 5836},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model_.Call(c.in), c.written);
    EXPECT_EQ(Run(c.in), c.written);
  }
}

TEST_F(BoostDifferential, ResultIsTheFloat64Computation) {
  Inputs in(14);
  auto one_case = [&] {
    BoostInputs b{in.Uniform(0, 24000), in.Uniform(11000, 17500), in.Uniform(0, 16384),
                  in.Uniform(0, 12000), in.Chance(0.8) ? 0.0 : in.Uniform(0, 65536),
                  in.Chance(0.05) ? 1.0 : 0.0, uint16_t(in.Chance(0.05) ? 0 : 1)};
    switch (in.Below(16)) {
      case 0: b.scale = in.Uniform(-1e-10, 1e-10); break;           // t a hair from 0
      case 1: b.scale = in.AnyMagnitude(); break;
      case 2: b.altitude = in.Chance(0.5) ? double(model_.altitude[in.Below(12)]) : in.AnyMagnitude(); break;
      case 3: b.ambient = (in.Below(32) + in.Uniform(0, 1)) / 0.02953 * 16.0; break;   // every P
      case 4: b.base = in.Chance(0.5) ? in.AnyMagnitude() : 3269.0 + in.Uniform(0, 2); break;
      case 5: b.check = in.AnyMagnitude(); break;
      case 6: b.ambient = in.AnyMagnitude(); break;
      case 7: b.scale = in.Special(); break;
      case 8: b.base = in.Special(); break;
      default: break;
    }
    if (in.Chance(0.05)) ToggleStage();
    Compare(b);
  };
  for (int i = 0; i < 25000; ++i) one_case();

  // A table of the file's own: twelve random bands, each value any 16-bit
  // number (written as the exact decimal of v / 1024), some of them 0.
  std::ofstream file(scratch_.path() / "gauges" / "turvane.cfg", std::ios::binary);
  file << "[maptable0]\n";
  uint32_t band = 0;
  for (int i = 0; i < 12; ++i) {
    band += 1 + in.Below(4000);
    model_.altitude[i] = uint16_t(i == 11 ? 65535 : band);
    model_.low[i] = uint16_t(in.Chance(0.1) ? 0 : in.Below(65536));
    model_.high[i] = uint16_t(in.Chance(0.1) ? 0 : in.Below(65536));
    char row[96];
    std::snprintf(row, sizeof row, "alt%d=%u,%.10f,%.10f\n", i, unsigned(model_.altitude[i]),
                  model_.low[i] / 1024.0, model_.high[i] / 1024.0);
    file << row;
  }
  file.close();
  boost_->Initialize();   // loads table 0; the peak starts again at 10000
  model_.peak = 10000;
  for (int i = 0; i < 25000; ++i) one_case();

  EXPECT_EQ(differences_, 0) << "of " << cases_ << " cases, " << writes_ << " of them written";
  EXPECT_GE(writes_, 25000);
}

// The scale value, base input and check value at the ends of the double
// range, with the ambient pressure at 0 inches (o = 0: with a stage value
// above the peak of 10000, S x t past the largest double times 0 is NaN in
// float64, 0 in a register), at sea level and at its own ends; both stages,
// in bands whose stage values lie below and above the peak.  The result's
// conversion meets values of 2^32 and more and negative ones here.
TEST_F(BoostDifferential, RangeEndsGiveTheFloat64Result) {
  const std::vector<double> ends = RangeEnds({1.0, 10000.0 / 65535.0, 65535.0 * 2190.0, 16384.0, 1024.0});
  const double ambients[] = {0.0, 16212.0, 65535.0 / 0.02953 * 16.0, kInf, kNaN, -1.0};
  for (int stage = 0; stage < 2; ++stage) {
    for (double altitude : {1000.0, 12000.0, 17001.0}) {
      for (double ambient : ambients) {
        for (double scale : ends) {
          Compare({altitude, ambient, 16384, scale, 0, 0, 1});
          Compare({altitude, ambient, scale, 10000, scale, 0, 1});   // base and check at the ends
        }
      }
    }
    ToggleStage();
  }
  // Results past 2^32 and below 0, each way round a multiple of 2^32.
  for (double n : {4808192976.1105, -4808192976.1105, 1e15, -1e15, 0x1p70, -0x1p70, 0x1p90})
    Compare({1000, 16212, 16384, n, 0, 0, 1});
  EXPECT_EQ(differences_, 0) << "of " << cases_ << " cases, " << writes_ << " of them written";
}

}  // namespace differential_test
