// What the host draws: the readout's text and its highlighted selection, text
// clipped to its box, a needle turned onto the numeral it shows, a turned
// needle's edges blended into what lies beneath, bitmaps with black left out
// wherever they land, and pictures resized.
#include "tests/support/gauge_test.h"

namespace render_test {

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

// The autopilot's dial needle is a 76 x 76 square of one colour turned about
// (37, 37) by the value of 0x6b in degrees, its pivot at (49, 70).  Drawn over
// a panel of another colour, every pixel left of the buttons is the panel,
// the needle, or (at its edges, turned) a mix of the two; the mixes add up
// to the square's area, and the square lies turned by the value (its
// corners' directions, seen from the pivot, tell its turn modulo 90
// degrees).  The turns keep the square's corners clear of the buttons.
TEST(Rendering, TurnedNeedleEdgesBlendIntoWhatLiesBeneath) {
  constexpr host::Rgb kPanel{90, 100, 95}, kNeedle{41, 16, 8};
  constexpr int kPivotX = 49, kPivotY = 70, kButtonsFrom = 94;
  constexpr double kPi = 3.14159265358979323846;
  host::Host host;
  host::Module& autopilot = host.Load(ModulePath("Pelk.Ostrel_Autopilot"));
  autopilot.Start();
  host::Image panel(300, 137, kPanel);

  struct Case { double turn; bool quarter; } cases[] = {
      {0, true}, {90, true}, {180, true}, {-90, true}, {10, false}, {-7.5, false}, {98.25, false}, {185, false}};
  for (const Case& c : cases) {
    host.SetNumber(0x6b, c.turn);
    autopilot.Frame();
    host::Image over = autopilot.RenderOver(panel);
    int blends = 0, others = 0;
    double area = 0, corners_x = 0, corners_y = 0;
    for (int y = 0; y < over.height; ++y) {
      for (int x = 0; x < kButtonsFrom; ++x) {
        const host::Rgb& p = over.at(x, y);
        // How much of the needle the pixel shows, from the channel that
        // tells the two colours apart best; the others must agree, give or
        // take the rounding of mixing in 1/256ths.
        double share = double(kPanel.g - p.g) / (kPanel.g - kNeedle.g);
        auto off = [&](uint8_t channel, uint8_t panel_channel, uint8_t needle_channel) {
          return std::abs(channel - (panel_channel + share * (needle_channel - panel_channel)));
        };
        if (share < 0 || share > 1 || off(p.r, kPanel.r, kNeedle.r) > 3 || off(p.b, kPanel.b, kNeedle.b) > 3) {
          ++others;
          continue;
        }
        if (p != kPanel && p != kNeedle) ++blends;
        area += share;
        // Four times the direction, weighted to the far pixels: the corners.
        double dx = x - kPivotX, dy = y - kPivotY, r2 = dx * dx + dy * dy, angle = std::atan2(dx, -dy);
        corners_x += share * r2 * std::cos(4 * angle);
        corners_y += share * r2 * std::sin(4 * angle);
      }
    }
    EXPECT_EQ(others, 0) << c.turn;
    if (c.quarter) {
      EXPECT_EQ(blends, 0) << c.turn << ": a quarter turn moves whole pixels";
      EXPECT_EQ(area, 76 * 76) << c.turn;
    } else {
      EXPECT_GT(blends, 150) << c.turn << ": the edges are smooth";
      EXPECT_NEAR(area, 76 * 76, 76 * 76 * 0.01) << c.turn;
    }
    // Unturned, the corners lie at 45 + 90 k degrees: four times that is 180.
    double turned = (std::atan2(corners_y, corners_x) * 180 / kPi - 180) / 4;
    double off = std::fmod(turned - c.turn + 3600 + 45, 90.0) - 45;
    EXPECT_NEAR(off, 0, 1.0) << c.turn;
  }
}

// Resizing: an image at its own size is itself; shrinking averages what a
// pixel covers; enlarging mixes the nearest pixels and keeps the ends.
TEST(Rendering, ResizedImages) {
  host::Image stripes(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) stripes.at(x, y) = x % 2 ? host::Rgb{200, 100, 0} : host::Rgb{0, 0, 0};
  EXPECT_EQ(host::Resized(stripes, 4, 2).pixels, stripes.pixels);

  host::Image halved = host::Resized(stripes, 2, 1);
  ASSERT_EQ(halved.width, 2);
  ASSERT_EQ(halved.height, 1);
  EXPECT_EQ(halved.at(0, 0), (host::Rgb{100, 50, 0}));
  EXPECT_EQ(halved.at(1, 0), (host::Rgb{100, 50, 0}));
  // Three pixels into two: each takes one and a half, the middle one shared.
  host::Image ramp(3, 1);
  ramp.at(0, 0) = {0, 0, 0}, ramp.at(1, 0) = {90, 90, 90}, ramp.at(2, 0) = {180, 180, 180};
  host::Image two = host::Resized(ramp, 2, 1);
  EXPECT_EQ(two.at(0, 0), (host::Rgb{30, 30, 30}));
  EXPECT_EQ(two.at(1, 0), (host::Rgb{150, 150, 150}));

  host::Image wide = host::Resized(ramp, 6, 3);
  ASSERT_EQ(wide.width, 6);
  ASSERT_EQ(wide.height, 3);
  EXPECT_EQ(wide.at(0, 1), (host::Rgb{0, 0, 0}));
  EXPECT_EQ(wide.at(5, 2), (host::Rgb{180, 180, 180}));
  for (int x = 1; x < 6; ++x) EXPECT_GT(wide.at(x, 0).r, wide.at(x - 1, 0).r) << x;
  EXPECT_EQ(wide.at(2, 0), (host::Rgb{68, 68, 68}));  // its centre 3/4 of the way from pixel 0 to 1

  host::Image grey(7, 5, {33, 66, 99});
  for (auto [w, h] : {std::pair{1, 1}, {3, 11}, {20, 2}})
    EXPECT_EQ(host::Resized(grey, w, h).pixels, host::Image(w, h, {33, 66, 99}).pixels) << w << "x" << h;
  EXPECT_TRUE(host::Resized(grey, 0, 4).pixels.empty());
  EXPECT_EQ(host::Resized(host::Image(), 2, 2).pixels, host::Image(2, 2).pixels);
}

// A bitmap drawn with black left out, wherever it lands: partly off each
// edge of the picture, or wholly off it.  What lands shows its lit pixels
// over what was there; black pixels and the parts off the picture change
// nothing.
TEST(Rendering, BitmapsDrawnWithBlackLeftOutAtAnyPlace) {
  host::Bitmap bitmap;
  bitmap.image = host::Image(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      if ((x + 2 * y) % 3) bitmap.image.at(x, y) = {uint8_t(10 * x + 1), uint8_t(20 * y + 1), 7};
  host::Prepare(bitmap);
  const host::Rgb kUnder{200, 150, 100};
  for (auto [x, y] : {std::pair{2, 3}, {-3, 1}, {5, -2}, {8, 4}, {1, 7}, {-4, -3}, {-7, 0}, {11, 2}, {0, 9}}) {
    host::Image picture(11, 9, kUnder);
    host::Blit(picture, bitmap, x, y, true);
    for (int py = 0; py < 9; ++py) {
      for (int px = 0; px < 11; ++px) {
        bool on = bitmap.image.inside(px - x, py - y) && !bitmap.image.at(px - x, py - y).black();
        EXPECT_EQ(picture.at(px, py), on ? bitmap.image.at(px - x, py - y) : kUnder)
            << "at " << x << ", " << y << ": pixel " << px << ", " << py;
      }
    }
  }
}

// Text wider and taller than its box is clipped to the box on every side:
// the test module's green "Hgjy" (capital, descenders) centred on a 10 x 4
// box at (126, 220) leaves green inside the box and nowhere else.
TEST(Rendering, TextIsClippedToItsBox) {
  host::Host host;
  host.SetInteger(0xF00D, 12);  // the fixture's mode: text overflowing its box
  host::Module& rogue = host.Load(testing_support::FixturePath("Rogue"));
  rogue.Start();
  rogue.Frame();
  ASSERT_EQ(rogue.element(2).text, "Hgjy");
  host::Module::Bounds b = rogue.DrawingBounds();
  host::Image picture = rogue.Render();
  constexpr host::Rgb kGreen{0, 255, 0};
  int inside = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.at(x, y) != kGreen) continue;
      int gx = x + b.x, gy = y + b.y;
      if (gx >= 126 && gx < 136 && gy >= 220 && gy < 224) ++inside;
      else ADD_FAILURE() << "text drawn outside its box at " << gx << ", " << gy;
    }
  }
  EXPECT_GT(inside, 5);
}

}  // namespace render_test
