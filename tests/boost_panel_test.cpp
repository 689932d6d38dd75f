// The boost gauge's computation and panel, through the real module: the
// manifold pressure it raises in the host's engine record, the lamps and
// their countdown, the stage switch and the table choice.  Each test starts
// the gauge in a fresh directory whose gauges/ folder has no table file
// unless the test writes one (so the built-in table is loaded).
#include <fstream>

#include "tests/support/boost_lamps.h"
#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"

namespace boost_panel_test {

using ::testing::ElementsAre;

constexpr uint32_t kAltitude = 0x4a, kAmbient = 0x156, kBaseInput = 0x80, kScale = 0x88,
                   kCheck = 0x98, kPeakGate = 0x83;
constexpr size_t kGateWord = 12, kPressureWord = 52;
constexpr uint16_t kUntouched = 11111;   // what the engine holds before an update

class Boost : public ::testing::Test {
 protected:
  void SetUp() override { gauge_ = &host_.Load(testing_support::ModulePath("boostgauge")); }

  void WriteConfig(const std::string& text) {
    std::ofstream(scratch_.path() / "gauges" / "turvane.cfg", std::ios::binary) << text;
  }

  // The worked example's conditions: sea-level pressure (P = 29), full base
  // input, N at its peak, altitude 1000, check value 0, gate word set.
  void StartAtSeaLevel() {
    gauge_->Start();
    host_.SetNumber(kAltitude, 1000);
    host_.SetNumber(kAmbient, 16212);
    host_.SetNumber(kBaseInput, 16384);
    host_.SetNumber(kScale, 10000);
    host_.SetNumber(kCheck, 0);
    host_.SetNumber(kPeakGate, 0);
    host_.SetEngineWord(kGateWord, 1);
  }

  // The engine's manifold-pressure word after one update; kUntouched when
  // the gauge wrote nothing.
  uint16_t Pressure() {
    host_.SetEngineWord(kPressureWord, kUntouched);
    gauge_->Update();
    return host_.EngineWord(kPressureWord);
  }

  std::string Lamp() { return testing_support::LitLamps(*gauge_); }
  uint32_t Digit() { gauge_->Update(); return gauge_->element(5).icon_index; }
  uint32_t Lever() { gauge_->Update(); return gauge_->element(6).icon_index; }
  void ClickScrew() { gauge_->Click(8, 88); }
  void ClickDigit() { gauge_->Click(66, 84); }
  void ClickSwitch() { gauge_->Click(30, 40); }

  // Declared first: entered before the host exists, left after it is gone.
  testing_support::ScratchDirectory scratch_{"ostrel_boost_"};
  host::Host host_;
  host::Module* gauge_ = nullptr;
};

// ---- the computation ---------------------------------------------------------

TEST_F(Boost, WorkedExampleAndItsEdges) {
  StartAtSeaLevel();
  struct Case {
    const char* what;
    double altitude, base_input, scale, check;
    int stage;
    uint16_t pressure;
  } cases[] = {
      {"worked example, full base input", 1000, 16384, 10000, 0, 0, 38628},
      {"worked example, base input 0", 1000, 0, 10000, 0, 0, 17840},
      {"base input 3269: still the 30 % floor", 1000, 3269, 10000, 0, 0, 17840},
      {"base input 3270: the curve", 1000, 3270, 10000, 0, 0, 17844},
      {"negative base input: the floor", 1000, -5, 10000, 0, 0, 17840},
      {"NaN base input: the floor", 1000, NAN, 10000, 0, 0, 17840},
      {"altitude at a band's top uses it", 2000, 16384, 10000, 0, 0, 38628},
      {"one above uses the next band", 2001, 16384, 10000, 0, 0, 41803},
      {"altitude truncates toward zero", 2000.99, 16384, 10000, 0, 0, 38628},
      {"NaN altitude reads as 0", NAN, 16384, 10000, 0, 0, 38628},
      {"up to 10000 no high stage", 10000, 16384, 10000, 0, 1, kUntouched},
      {"from 10001 both stages: low", 10001, 16384, 10000, 0, 0, 51828},
      {"from 10001 both stages: high", 10001, 16384, 10000, 0, 1, 57783},
      {"from 17001 no low stage", 17001, 16384, 10000, 0, 0, kUntouched},
      {"from 17001 the high stage", 17001, 16384, 10000, 0, 1, 62945},
      {"above every band: zero slots to slot 11", 20001, 16384, 10000, 0, 1, kUntouched},
      {"-50 is 65486: slot 11", -50, 16384, 10000, 0, 0, kUntouched},
      {"check value equal to the result", 1000, 16384, 10000, 38628, 0, kUntouched},
      {"check value one below", 1000, 16384, 10000, 38627, 0, 38628},
      {"check value truncates", 1000, 16384, 10000, 38627.9, 0, 38628},
      {"check value modulo 2^16", 1000, 16384, 10000, 65536 + 38627, 0, 38628},
      {"scale value twice its peak", 1000, 16384, 20000, 0, 0, 47561},
      {"result above 65535 is held there", 1000, 16384, 100000, 0, 0, 65535},
      // Taken as unsigned 32-bit: a negative result wraps to far above 65535,
      // a result of 2^32 and more keeps its low 32 bits, an infinite one has
      // none (as the doubles grow their low 32 bits end as 0).
      {"negative result wraps: held at 65535", 1000, 16384, -100000, 0, 0, 65535},
      {"result just past 2^32 keeps its low bits", 1000, 16384, 4808192976.1105, 0, 0, 38628},
      {"infinite scale value counts as 0", 1000, 16384, INFINITY, 0, 0, kUntouched},
      {"NaN scale value counts as 0", 1000, 16384, NAN, 0, 0, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.SetNumber(kAltitude, c.altitude);
    host_.SetNumber(kBaseInput, c.base_input);
    host_.SetNumber(kScale, c.scale);
    host_.SetNumber(kCheck, c.check);
    if (Lever() != uint32_t(c.stage)) ClickSwitch();
    EXPECT_EQ(Pressure(), c.pressure);
  }
}

TEST_F(Boost, AmbientPressureTruncatesToWholeInches) {
  StartAtSeaLevel();
  struct Case { double ambient; uint16_t pressure; } cases[] = {
      {16212, 38628},            // 29.92 inches: P = 29, not 30
      {16525.5, 39960},          // P = 30
      {0, kUntouched},           // P = 0: the result is 0
      {NAN, kUntouched},
      {-16212, 65535},           // P wraps to 65507: the result is held at 65535
  };
  for (const Case& c : cases) {
    host_.SetNumber(kAmbient, c.ambient);
    EXPECT_EQ(Pressure(), c.pressure) << c.ambient;
  }
}

TEST_F(Boost, WritesOnlyThePressureWordAndOnlyThroughAnAddress) {
  StartAtSeaLevel();
  uint8_t before[256];
  for (int i = 0; i < 256; ++i) host_.engine_record()[i] = before[i] = uint8_t(i * 7 + 1);
  host_.SetEngineWord(kGateWord, 1);
  before[kGateWord] = 1;
  before[kGateWord + 1] = 0;
  gauge_->Update();
  EXPECT_EQ(host_.EngineWord(kPressureWord), 38628);
  for (size_t i = 0; i < 256; ++i) {
    if (i != kPressureWord && i != kPressureWord + 1) {
      EXPECT_EQ(host_.engine_record()[i], before[i]) << i;
    }
  }

  host_.SetEngineWord(kGateWord, 0);
  EXPECT_EQ(Pressure(), kUntouched);

  host_.SetEngineWord(kGateWord, 1);
  host_.SetAddress(host::Host::kEngineRecordToken, nullptr);
  EXPECT_EQ(Pressure(), kUntouched);
  // Another record, found afresh at every update.
  alignas(4) uint8_t other[64] = {};
  other[kGateWord] = 1;
  host_.SetAddress(host::Host::kEngineRecordToken, other);
  EXPECT_EQ(Pressure(), kUntouched);
  uint16_t written;
  std::memcpy(&written, other + kPressureWord, 2);
  EXPECT_EQ(written, 38628);
}

TEST_F(Boost, ScalePeakFollowsNOnlyWhileTheGateIsExactlyOne) {
  StartAtSeaLevel();
  host_.SetNumber(kScale, 20000);
  host_.SetNumber(kPeakGate, 0.999);
  EXPECT_EQ(Pressure(), 47561);          // peak still 10000: t = 2
  host_.SetNumber(kPeakGate, 1);
  EXPECT_EQ(Pressure(), 38628);          // peak 20000: t = 1
  host_.SetNumber(kScale, 15000.7);      // the peak only rises
  EXPECT_EQ(Pressure(), 36395);          // t = 0.750035
  host_.SetNumber(kScale, 20000);
  gauge_->Initialize();                  // back to 10000
  host_.SetNumber(kPeakGate, 0);
  EXPECT_EQ(Pressure(), 47561);
}

// Its calls with the gate at 0 are in lifecycle_test.cpp; at 1 it reads the
// scale for the peak first.
TEST_F(Boost, LooksUpTheScaleFirstWhileTheGateIsOne) {
  gauge_->Start();
  host_.SetNumber(kPeakGate, 0);
  gauge_->Frame();
  host_.SetNumber(kPeakGate, 1);
  EXPECT_THAT(host_.CallsDuring([&] { gauge_->Update(); }),
              ElementsAre("UpdateElements(root)", "LookupVariable(0x83)", "LookupVariable(0x88)",
                          "LookupVariable(0x4a)", "LookupVariable(0x156)", "LookupVariable(0x80)",
                          "LookupVariable(0x7f)", "LookupVariable(0x88)", "LookupVariable(0x98)"));
}

// ---- the panel ------------------------------------------------------------------

TEST_F(Boost, LampLightsForTwentyFourEvaluationsAfterALoad) {
  gauge_->Start();                       // no file: amber
  for (int i = 1; i <= 24; ++i) {
    gauge_->Update();
    ASSERT_EQ(Lamp(), "amber") << "evaluation " << i;
  }
  gauge_->Update();
  EXPECT_EQ(Lamp(), "dark");
  gauge_->Frames(30);
  EXPECT_EQ(Lamp(), "dark");

  WriteConfig("[maptable0]\nalt0=1000,1,2\n");
  gauge_->Initialize();
  EXPECT_EQ(Lamp(), "green");
  gauge_->Frames(20);
  // A new load before the count ends lights its own lamp and counts 25 again.
  ClickScrew();
  EXPECT_EQ(Lamp(), "dark");             // the choice puts it out at once
  ClickDigit();
  ClickScrew();                          // table 1: not in the file
  EXPECT_EQ(Lamp(), "red");
  gauge_->Frames(24);
  EXPECT_EQ(Lamp(), "red");
  gauge_->Frame();
  EXPECT_EQ(Lamp(), "dark");
}

TEST_F(Boost, ChoosingATableWithTheScrewAndTheDigitWindow) {
  WriteConfig("[maptable0]\nalt0=1000,1,2\n[maptable4]\nalt0=4000,4,4\n");
  gauge_->Start();
  EXPECT_EQ(Lamp(), "green");
  EXPECT_EQ(Digit(), 10u);               // empty outside a choice
  ClickDigit();                          // does nothing outside a choice
  ClickScrew();
  EXPECT_EQ(Digit(), 0u);
  for (int i = 0; i < 4; ++i) ClickDigit();
  EXPECT_EQ(Digit(), 4u);
  ClickScrew();
  EXPECT_EQ(Lamp(), "green");
  EXPECT_EQ(Digit(), 10u);
  std::ifstream report(scratch_.path() / "gauges" / "turvane.dat");
  std::string title, blank, row;
  std::getline(report, title);
  std::getline(report, blank);
  std::getline(report, row);
  EXPECT_EQ(row, "alt0 = 4000, lo = 4.0, hi = 4.0");

  // The digit runs round: ten clicks from 4 back to 4, one from 9 to 0.
  ClickScrew();
  EXPECT_EQ(Digit(), 4u);
  for (int i = 0; i < 10; ++i) ClickDigit();
  EXPECT_EQ(Digit(), 4u);
  for (int i = 0; i < 5; ++i) ClickDigit();
  EXPECT_EQ(Digit(), 9u);
  ClickDigit();
  EXPECT_EQ(Digit(), 0u);
  ClickDigit();
  ClickScrew();                          // table 1: missing
  EXPECT_EQ(Lamp(), "red");
}

TEST_F(Boost, ReinitializationDuringAChoiceKeepsTheChoiceOpen) {
  WriteConfig("[maptable0]\nalt0=1000,1,2\n[maptable3]\nalt0=3000,3,3\n");
  gauge_->Start();
  ClickScrew();
  for (int i = 0; i < 3; ++i) ClickDigit();
  EXPECT_EQ(Digit(), 3u);
  gauge_->Initialize();                  // loads table 0 again, digit back to 0
  EXPECT_EQ(Lamp(), "green");
  EXPECT_EQ(Digit(), 0u);
  ClickScrew();                          // loads the table shown: 0
  EXPECT_EQ(Lamp(), "green");
  EXPECT_EQ(Digit(), 10u);
  // A kill and a new install keep the choice state too, but reset the stage.
  ClickSwitch();
  EXPECT_EQ(Lever(), 1u);
  ClickScrew();
  gauge_->Kill();
  gauge_->Install();
  gauge_->Initialize();
  EXPECT_EQ(Lever(), 0u);
  EXPECT_EQ(Digit(), 0u);
}

TEST_F(Boost, SwitchAlternatesTheStageAndFailureTwoFreezesItsPicture) {
  StartAtSeaLevel();
  host_.SetNumber(kAltitude, 17001);     // boost only in the high stage
  EXPECT_EQ(Lever(), 0u);
  EXPECT_EQ(Pressure(), kUntouched);
  ClickSwitch();
  EXPECT_EQ(Pressure(), 62945);          // used from the next evaluation
  EXPECT_EQ(Lever(), 1u);
  ClickSwitch();
  EXPECT_EQ(Lever(), 0u);
  gauge_->Initialize();                  // keeps the switch where it was
  ClickSwitch();
  EXPECT_EQ(Lever(), 1u);
  host_.SetFailure(2, true);
  ClickSwitch();
  EXPECT_EQ(Lever(), 1u);                // picture frozen, stage changed
  EXPECT_EQ(Pressure(), kUntouched);
  host_.SetFailure(2, false);
  EXPECT_EQ(Lever(), 0u);
}

}  // namespace boost_panel_test
