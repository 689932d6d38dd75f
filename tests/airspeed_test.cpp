// The airspeed indicator, driven through the real module: knots become miles
// per hour held at 300, placed on the seven-point scale.
#include "tests/support/gauge_test.h"

namespace airspeed_test {

using testing_support::Degrees360;

constexpr uint32_t kAirspeed = 0x3d;

class Airspeed : public testing_support::GaugeTest {
 protected:
  Airspeed() : GaugeTest("Pelk.Ostrel_MPH") {}
  host::Element& needle() { return gauge_->element(1); }
  // One update is enough here because the value follows at once; only the needle's direction lags
  // behind.
  double MphAt(double knots) {
    host_.SetNumber(kAirspeed, knots);
    gauge_->Update();
    return needle().value;
  }
};

// The factor is 1.151: 260 knots give 299.26, while 261 would give 300.411 and are held at 300.
TEST_F(Airspeed, KnotsBecomeMilesPerHourHeldAtTheTopOfTheScale) {
  struct Case { double knots, mph; } cases[] = {
      {0.0, 0.0},
      {100.0, 115.1},
      {260.0, 299.26},
      {300.0 / 1.151, 300.0},
      {261.0, 300.0},
      {1e9, 300.0},
      {-20.0, -23.02},        // only the upper end is capped
      {INFINITY, 300.0},
      {NAN, 300.0},           // not less than 300: the cap
  };
  for (const Case& c : cases) EXPECT_NEAR(MphAt(c.knots), c.mph, 1e-9) << c.knots << " knots";
  EXPECT_EQ(MphAt(300.0), 300.0);
}

TEST_F(Airspeed, NeedlePointsAtEachNumeral) {
  struct Case { double mph, direction; } numerals[] = {
      {0, 306.6}, {60, 348.2}, {100, 42.8}, {140, 101.4}, {180, 159.6}, {220, 213.3}, {300, 282.8},
  };
  for (const Case& c : numerals) {
    host_.SetNumber(kAirspeed, c.mph / 1.151);
    // At four degrees an update, 100 frames allow 400 degrees, more than a full turn, so the
    // needle has settled.
    gauge_->Frames(100);
    EXPECT_NEAR(Degrees360(needle().direction), c.direction, 0.1) << c.mph << " mph";
  }
}

TEST_F(Airspeed, NeedleTurnsAtMostFourDegreesAnUpdateClockwiseUpTheScale) {
  host_.SetNumber(kAirspeed, 0);
  gauge_->Frame();
  double start = needle().direction;
  host_.SetNumber(kAirspeed, 1000);
  double previous = start;
  // The sweep is 282.8 + 360 - 306.6 = 336.2 degrees. 83 full steps cover 332, and the two frames
  // after the loop cover the last 4.2. The direction is compared unwrapped, as it runs on past 360
  // to about 642.8.
  for (int i = 0; i < 83; ++i) {
    gauge_->Frame();
    EXPECT_NEAR(needle().direction - previous, 4.0, 1e-9) << "update " << i;
    previous = needle().direction;
  }
  gauge_->Frames(2);
  // 300 is reached going clockwise round the dial, not back through the gap.
  EXPECT_NEAR(needle().direction - start, 282.8 + 360 - 306.6, 0.1);
}

TEST_F(Airspeed, FailureSixLetsTheNeedleSinkToZero) {
  host_.SetNumber(kAirspeed, 150);
  gauge_->Frames(100);
  host_.SetFailure(6, true);
  gauge_->Frames(100);
  EXPECT_NEAR(Degrees360(needle().direction), 306.6, 0.1);
  // The variable still holds 150 knots, so clearing the failure alone must bring back 172.65.
  host_.SetFailure(6, false);
  gauge_->Frames(100);
  EXPECT_NEAR(needle().value, 150 * 1.151, 1e-9);
}

// An area and a cursor of -1 mean nothing clickable was hit, yet the help number is still given,
// at both corners and mid-gauge.
TEST_F(Airspeed, AnswersNoClickAndShowsItsHelpEverywhere) {
  for (auto [x, y] : {std::pair{0, 0}, {150, 150}, {301, 337}}) {
    host::AreaHit hit = gauge_->HitTest(x, y);
    EXPECT_EQ(hit.area, -1);
    EXPECT_EQ(hit.help, 0xa201u);
    EXPECT_EQ(hit.cursor, -1);
    gauge_->Click(x, y);
  }
  EXPECT_TRUE(host_.key_events().empty());
}

}  // namespace airspeed_test
