// The exhaust-gas temperature gauge, driven through the real module: the
// needle shows variable 0x90 / 48 + the warm-up count + variable 0x15e * 256,
// held between 0 and 982, and the warm-up count follows variable 0x83 one
// step per call.
#include "tests/support/gauge_test.h"

namespace egt_test {

using testing_support::Degrees360;

constexpr uint32_t kNeedleVariable = 0x90;
constexpr uint32_t kVariable15e    = 0x15e;
constexpr uint32_t kVariable83     = 0x83;   // on: the warm-up count climbs

constexpr double kZeroMark = 309.35;         // degrees, clockwise from up
constexpr double kSixHundredMark = 50.09;

// The fixture starts the gauge with every variable at 0, so 0x83 is off at
// initialisation and the warm-up count starts at 0.
class Egt : public testing_support::GaugeTest {
 protected:
  Egt() : GaugeTest("Pelk.Ostrel_EGT") {}
  host::Element& needle() { return gauge_->element(1); }
  // One call of the needle's callback; the value it returned.
  double Value() {
    gauge_->Update();
    return needle().value;
  }
  double ValueAt(double needle_variable, double variable_15e) {
    host_.SetNumber(kNeedleVariable, needle_variable);
    host_.SetNumber(kVariable15e, variable_15e);
    return Value();
  }
  // Loads the module afresh, so that its state is as at load, and starts it
  // with 0x83 at `variable_83`.
  void Reload(double variable_83) {
    host_.Unload(*gauge_);
    host_.SetNumber(kVariable83, variable_83);
    gauge_ = &host_.Load(testing_support::ModulePath(module_name_));
    gauge_->Start();
  }
  void Reinitialize(double variable_83) {
    gauge_->Kill();
    host_.SetNumber(kVariable83, variable_83);
    gauge_->Install();
    gauge_->Initialize();
  }
};

TEST_F(Egt, ValueIsTheSumOfItsTermsHeldBetweenZeroAnd982) {
  struct Case { double needle_variable, variable_15e, value; } cases[] = {
      {0.0, 0.0, 0.0},
      {48.0, 0.0, 1.0},
      {4800.0, 0.0, 100.0},
      {24.0, 0.0, 0.5},
      {0.0, 2.0, 512.0},
      {4800.0, 2.0, 612.0},
      {0.0, 4.0, 982.0},                  // 1024, held at the ceiling
      {47136.0, 0.0, 982.0},              // exactly 982: unchanged
      {22560.0, 2.0, 982.0},              // 470 + 512, exactly 982
      {47136.0 + 1e-6, 0.0, 982.0},       // just above: the ceiling
      {1e300, 0.0, 982.0},
      {INFINITY, 0.0, 982.0},
      {0.0, 3.8359375, 982.0},            // 3.8359375 * 256 = 982
      {47135.0, 0.0, 47135.0 / 48.0},     // just below: unchanged
      {-48.0, 0.0, 0.0},                  // negative sums show 0
      {48.0, -1.0, 0.0},
      {-INFINITY, 0.0, 0.0},
      {-1e-300, 0.0, 0.0},
      {NAN, 0.0, 0.0},                    // not a number: 0
      {0.0, NAN, 0.0},
      {INFINITY, -INFINITY, 0.0},         // infinity minus infinity
  };
  for (const Case& c : cases) {
    // The host ignores a value that is not finite and keeps the last one, so
    // each case starts from a value no case gives.
    ASSERT_EQ(ValueAt(12.0, 0.0), 0.25);
    double value = ValueAt(c.needle_variable, c.variable_15e);
    EXPECT_EQ(value, c.value) << c.needle_variable << ", " << c.variable_15e;
    EXPECT_FALSE(std::signbit(value)) << c.needle_variable << ", " << c.variable_15e;
  }
}

TEST_F(Egt, WarmupClimbsAndSinksByOnePerCallBetweenZeroAnd593) {
  host_.SetNumber(kNeedleVariable, 480.0);   // 10 units under the warm-up term
  EXPECT_EQ(Value(), 10.0);
  host_.SetNumber(kVariable83, 1.0);
  for (int i = 1; i <= 593; ++i) ASSERT_EQ(Value(), 10.0 + i) << "call " << i;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Value(), 603.0) << "call " << i << " past the top";
  host_.SetNumber(kVariable83, 0.0);
  for (int i = 592; i >= 0; --i) ASSERT_EQ(Value(), 10.0 + i) << "down to " << i;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Value(), 10.0) << "call " << i << " past the bottom";
}

TEST_F(Egt, Variable83IsOnWhenANumberOtherThanZero) {
  struct Case { double variable_83; bool on; } cases[] = {
      {1.0, true}, {-1.0, true}, {0.25, true}, {1e-300, true}, {INFINITY, true},
      {0.0, false}, {-0.0, false}, {NAN, false},
  };
  for (const Case& c : cases) {
    host_.SetNumber(kVariable83, 1.0);
    for (int i = 0; i < 5; ++i) Value();
    const double before = Value();
    host_.SetNumber(kVariable83, c.variable_83);
    EXPECT_EQ(Value(), before + (c.on ? 1.0 : -1.0)) << c.variable_83;
  }
}

TEST_F(Egt, WarmupAddsToTheOtherTermsBeforeTheLimits) {
  host_.SetNumber(kVariable83, 1.0);
  for (int i = 0; i < 100; ++i) Value();          // warm-up term 100
  EXPECT_EQ(ValueAt(-4800.0, 0.0), 1.0);          // -100 + 101
  EXPECT_EQ(ValueAt(-4800.0, 0.0), 2.0);          // -100 + 102
  EXPECT_EQ(ValueAt(0.0, 3.5), 982.0);            // 103 + 896, held
  EXPECT_EQ(ValueAt(-9600.0, 0.0), 0.0);          // 104 - 200, held
}

TEST_F(Egt, AFreshlyLoadedModuleStartsWarmWhen83IsOn) {
  Reload(1.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Value(), 593.0) << "call " << i;
  host_.SetNumber(kVariable83, 0.0);
  EXPECT_EQ(Value(), 592.0);

  Reload(0.0);
  EXPECT_EQ(Value(), 0.0);
}

TEST_F(Egt, InitialisationResetsTheCountOnlyWhen83IsOff) {
  host_.SetNumber(kVariable83, 1.0);
  for (int i = 0; i < 100; ++i) Value();
  ASSERT_EQ(Value(), 101.0);

  Reinitialize(1.0);                       // on: the count carries on
  EXPECT_EQ(Value(), 102.0);
  Reinitialize(NAN);                       // off: cold again
  host_.SetNumber(kVariable83, 1.0);
  EXPECT_EQ(Value(), 1.0);

  // Only the value at initialisation counts, not what 0x83 did before it.
  for (int i = 0; i < 49; ++i) Value();
  host_.SetNumber(kVariable83, 0.0);
  Value();
  Reinitialize(1.0);
  EXPECT_EQ(Value(), 50.0);
}

TEST_F(Egt, NeedleRunsClockwiseOverTheTopFromTheZeroMarkToJustShortOf600) {
  host_.SetNumber(kNeedleVariable, 0.0);
  gauge_->Frames(30);
  EXPECT_NEAR(Degrees360(needle().direction), kZeroMark, 0.01);
  const double start = needle().direction;

  struct Case { double needle_variable, direction; } cases[] = {
      {16000.0, kZeroMark + 100.74 / 3},       // value 333.3: the 200 mark
      {32000.0, kZeroMark + 100.74 * 2 / 3},   // value 666.7: the 400 mark
      {1e9, kZeroMark + 100.74 * 0.982},       // the ceiling
  };
  for (const Case& c : cases) {
    host_.SetNumber(kNeedleVariable, c.needle_variable);
    gauge_->Frames(60);
    EXPECT_NEAR(needle().direction - start, c.direction - kZeroMark, 0.02) << c.needle_variable;
  }
  EXPECT_NEAR(Degrees360(needle().direction), Degrees360(kSixHundredMark - 100.74 * 0.018), 0.02);
}

TEST_F(Egt, FailureTwoFreezesTheGaugeAndItsWarmup) {
  host_.SetNumber(kVariable83, 1.0);
  gauge_->Frames(100);
  EXPECT_EQ(needle().value, 100.0);
  host_.SetFailure(2, true);
  gauge_->Frames(50);
  EXPECT_EQ(needle().value, 100.0);
  host_.SetFailure(2, false);
  gauge_->Frame();
  EXPECT_EQ(needle().value, 101.0);
}

TEST_F(Egt, AnswersNoClickAndShowsItsHelpEverywhere) {
  for (auto [x, y] : {std::pair{0, 0}, {150, 234}, {301, 301}}) {
    host::AreaHit hit = gauge_->HitTest(x, y);
    EXPECT_EQ(hit.area, -1);
    EXPECT_EQ(hit.help, 0xa018u);
    EXPECT_EQ(hit.cursor, -1);
    gauge_->Click(x, y);
  }
  EXPECT_TRUE(host_.key_events().empty());
}

}  // namespace egt_test
