// What the host draws: the readout's text and its highlighted selection, and
// a needle turned onto the numeral it shows.
#include "tests/support/gauge_test.h"

namespace {

using testing_support::ModulePath;

constexpr host::Rgb kWhite{255, 255, 255}, kYellow{255, 255, 0};

struct Ink {
  int white = 0, yellow = 0;
  int yellow_left = 1 << 30, yellow_right = -1;
};

// The ink inside the readout's box (54 x 9 at (-8, 40) of the knob).
Ink ReadoutInk(const host::Module& knob) {
  host::Module::Bounds b = knob.DrawingBounds();
  host::Image picture = knob.Render();
  Ink ink;
  for (int y = 40; y < 49; ++y) {
    for (int x = -8; x < 46; ++x) {
      const host::Rgb& c = picture.at(x - b.x, y - b.y);
      if (c == kWhite) ++ink.white;
      if (c == kYellow) {
        ++ink.yellow;
        ink.yellow_left = std::min(ink.yellow_left, x + 8);
        ink.yellow_right = std::max(ink.yellow_right, x + 8);
      }
    }
  }
  return ink;
}

TEST(Rendering, ReadoutShowsItsTextWithTheSelectedDigitHighlighted) {
  host::Host host;
  host::Module& knob = host.Load(ModulePath("Pelk.Ostrel_ADF_Knob2"));
  knob.Start();
  host.SetInteger(0x10, 0x0345);
  host.SetNumber(0x11, 0.0);
  knob.Frame();
  EXPECT_EQ(ReadoutInk(knob).white, 0) << "hidden before any click";

  knob.Click(28, 19);
  knob.Frame();
  ASSERT_EQ(knob.element(2).text, " 345  ");
  EXPECT_GT(ReadoutInk(knob).white, 20);
  EXPECT_EQ(ReadoutInk(knob).yellow, 0) << "no selection, no highlight";

  host.selection = 0x14;  // the tens digit, character 2
  Ink ink = ReadoutInk(knob);
  EXPECT_GT(ink.yellow, 5);
  EXPECT_GT(ink.white, 20);
  // Six 6-pixel cells centred in the 54-pixel box: character 2 starts at 9 + 12.
  EXPECT_GE(ink.yellow_left, 21);
  EXPECT_LE(ink.yellow_right, 25);
}

// Where the needle is drawn: the mean direction, seen from the pivot, of the
// bright pixels between 50 and 80 pixels out that differ from both pictures
// with the needle elsewhere.  (A numeral under the other needles' tails
// differs from one of them only.)
double DrawnNeedleDirection(host::Host& host, host::Module& mph, double at, double away, double further) {
  auto picture = [&](double value) {
    host.SetNumber(0x3d, value / 1.151);
    mph.Frames(100);
    return mph.Render();
  };
  host::Image shown = picture(at), elsewhere = picture(away), further_away = picture(further);
  double sx = 0, sy = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      double r = std::hypot(x - 150.0, y - 150.0);
      const host::Rgb& c = shown.at(x, y);
      if (r < 50 || r > 80 || c.r < 200 || c == elsewhere.at(x, y) || c == further_away.at(x, y)) continue;
      sx += (x - 150.0) / r;
      sy += (y - 150.0) / r;
    }
  }
  return testing_support::Degrees360(std::atan2(sx, -sy) * 180 / 3.14159265358979323846);
}

TEST(Rendering, NeedleIsDrawnTowardsTheTickOfTheValueShown) {
  host::Host host;
  host::Module& mph = host.Load(ModulePath("Pelk.Ostrel_MPH"));
  mph.Start();
  struct Tick { double mph, away, further, direction; } ticks[] = {
      {0, 140, 220, 306.6},  {60, 180, 300, 348.2}, {100, 220, 0, 42.8},  {140, 0, 220, 101.4},
      {180, 60, 300, 159.6}, {220, 100, 0, 213.3},  {300, 140, 60, 282.8},
  };
  for (const Tick& t : ticks)
    EXPECT_NEAR(DrawnNeedleDirection(host, mph, t.mph, t.away, t.further), t.direction, 1.0) << t.mph << " mph";
}

}  // namespace
