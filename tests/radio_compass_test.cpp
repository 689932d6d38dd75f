// The radio compass through its four real modules: the tuning dial's BCD
// decoding, the frequency knob with its readout and its crank binding, the
// crank's named variable, the ident switch, and the host's radio model.
#include "host/simulator.h"
#include "tests/support/gauge_test.h"

namespace radio_compass_test {

using testing_support::Degrees360;
using ::testing::ElementsAre;

// Numbers of the simulator's variables. The frequency's low three nibbles are hundreds, tens and
// units of kHz; in the extension, bits 8-11 are thousands and bits 0-3 tenths, which count while
// the switch is not 0.0. So 0x0345 with 0x0105 is 1345.5.
constexpr uint32_t kFrequency = 0x10, kExtensionSwitch = 0x11, kExtension = 0x12, kIdent = 0x15;
constexpr const char* kCrankName = "ostrel_adf_crank_pos";

// Points inside each control's mouse areas.
constexpr int kKnobLeft[] = {5, 19}, kKnobRight[] = {30, 19};
constexpr int kCrankUp[] = {10, 10}, kCrankDown[] = {10, 40};

std::vector<uint32_t> Events(const host::Host& host) {
  std::vector<uint32_t> events;
  for (const host::KeyEvent& e : host.key_events()) events.push_back(e.event);
  return events;
}

// The extension switch as the simulator may leave it.
enum class Switch { kOff, kOn, kIntegerOne, kNaN };
// SetNumber and SetInteger are two ways to write the same variable. The modules take a switch
// other than 0.0 as on, so even the tiny number that the bits of integer 1 make as a float64 must
// count.
void SetSwitch(host::Host& host, Switch s) {
  switch (s) {
    case Switch::kOff: host.SetNumber(kExtensionSwitch, 0.0); break;
    case Switch::kOn: host.SetNumber(kExtensionSwitch, 1.0); break;
    case Switch::kIntegerOne: host.SetInteger(kExtensionSwitch, 1); break;  // a denormal float64
    case Switch::kNaN: host.SetNumber(kExtensionSwitch, NAN); break;
  }
}

// ---- tuning dial -------------------------------------------------------------

class TuningDial : public testing_support::GaugeTest {
 protected:
  TuningDial() : GaugeTest("Pelk.Ostrel_Dial") {}
  host::Element& needle() { return gauge_->element(1); }
};

TEST_F(TuningDial, BcdDigitsBecomeKilohertz) {
  struct Case { uint32_t frequency; Switch on; uint32_t extension; double khz; } cases[] = {
      {0x0200, Switch::kOff, 0x0000, 200.0},
      {0x0200, Switch::kOff, 0x0F0F, 200.0},        // extension ignored while off
      {0x0345, Switch::kOff, 0x0105, 345.0},
      {0x0345, Switch::kOn, 0x0105, 1345.5},
      {0x0345, Switch::kIntegerOne, 0x0105, 1345.5},
      {0x0345, Switch::kNaN, 0x0105, 1345.5},       // compared with 0.0, NaN is not 0
      {0x0345, Switch::kOn, 0x0000, 345.0},
      {0x0700, Switch::kOn, 0x0100, 1700.0},
      {0x0099, Switch::kOff, 0x0105, 99.0},
      {0x0000, Switch::kOff, 0x0000, 0.0},
      {0x0201, Switch::kOn, 0x00F5, 201.5},         // bits 4-7 of the extension unread
      {0xF345, Switch::kOn, 0xF105, 1345.5},        // bits above 11 unread
      {0x0FFF, Switch::kOn, 0x0F0F, 16666.5},       // nibbles weighted as they are
  };
  // Every case sets all three variables, so none depends on what the case before it left in the
  // host. With each nibble at 15 the sum is 1665 + 15000 + 1.5 = 16666.5, which shows that digits
  // are not clamped to 9.
  for (const Case& c : cases) {
    host_.SetInteger(kFrequency, c.frequency);
    host_.SetInteger(kExtension, c.extension);
    SetSwitch(host_, c.on);
    gauge_->Update();
    EXPECT_DOUBLE_EQ(needle().value, c.khz) << std::hex << c.frequency << " " << int(c.on) << " " << c.extension;
  }
}

TEST_F(TuningDial, NeedleRestsOnTheEndMarksAtTwoHundredAndSeventeenHundred) {
  // Angle clockwise from straight up, seen from the dial's centre at (151, 152); y grows
  // downwards, hence 152 - y. The two marks come out at about 239.3 and 121.5 degrees.
  auto direction_to = [](double x, double y) { return Degrees360(std::atan2(x - 151, 152 - y) * 180 / 3.14159265358979323846); };
  host_.SetInteger(kFrequency, 0x0200);
  gauge_->Frames(100);
  EXPECT_NEAR(Degrees360(needle().direction), direction_to(45, 215), 0.01);
  host_.SetInteger(kFrequency, 0x0700);
  host_.SetInteger(kExtension, 0x0100);
  SetSwitch(host_, Switch::kOn);
  gauge_->Frames(100);
  EXPECT_NEAR(Degrees360(needle().direction), direction_to(257, 217), 0.01);
}

// The two calibration points are 242 degrees apart clockwise, over the top:
// mid-scale values must show there, not through the bottom of the dial.
TEST_F(TuningDial, ScaleRunsClockwiseOverTheTop) {
  host_.SetInteger(kFrequency, 0x0200);
  gauge_->Frames(2);
  double previous = needle().direction;
  host_.SetInteger(kFrequency, 0x0950);            // half way from 200 to 1700
  for (int i = 0; i < 40; ++i) {
    gauge_->Frame();
    // The raw direction is compared, not Degrees360 of it: on the way over the top the wrapped
    // angle would drop from 360 to 0 and look like a turn backwards.
    EXPECT_GE(needle().direction, previous) << "update " << i;
    previous = needle().direction;
  }
  // Adding 180 before the wrap and taking it off after gives an angle from -180 to 180, so a
  // reading just left of the top is close to 0 instead of close to 360. Half way between -120.7
  // and 121.5 is 0.4.
  EXPECT_NEAR(Degrees360(needle().direction + 180) - 180, 0.4, 0.1);  // straight up
}

// It looks its three variables up before the elements update
// (lifecycle_test.cpp), so a change between two updates reaches the needle at
// the next one.
TEST_F(TuningDial, AChangeReachesTheNeedleAtTheNextUpdate) {
  // A new start leaves a needle that no update has reached yet, so its value is still 0 although
  // the frequency is already set.
  gauge_->Kill();
  gauge_->Install();
  gauge_->Initialize();
  host_.SetInteger(kFrequency, 0x0500);
  EXPECT_DOUBLE_EQ(needle().value, 0.0);
  gauge_->Update();
  EXPECT_DOUBLE_EQ(needle().value, 500.0);
}

// ---- knob and crank, loaded together ------------------------------------------------

class RadioCompass : public ::testing::Test {
 protected:
  host::Module& Load(const char* name) { return host_.Load(testing_support::ModulePath(name)); }
  // The crank goes first: the knob binds the crank's name when it initialises, and started the
  // other way round it would turn but send nothing. The two pointers refer to modules loaded by
  // host_ and do not own them.
  void StartBoth() {
    crank_ = &Load("Pelk.Ostrel_ADF_Crank");
    crank_->Start();
    knob_ = &Load("Pelk.Ostrel_ADF_Knob2");
    knob_->Start();
  }
  void Click(host::Module& m, const int (&at)[2]) { m.Click(at[0], at[1]); }
  // Needs the crank loaded and a notch from 0 to 2. The crank stops at both ends, so two clicks up
  // reach notch 0 from anywhere, and the clicks down then count from a known place.
  void MoveCrankTo(uint32_t notch) {
    for (int i = 0; i < 2; ++i) Click(*crank_, kCrankUp);
    for (uint32_t i = 0; i < notch; ++i) Click(*crank_, kCrankDown);
  }
  host::Element& knob_icon() { return knob_->element(1); }
  host::Element& readout() { return knob_->element(2); }
  // The picture is read after an update, so one is made first. That update counts among the 20
  // that show the readout after a click.
  uint32_t KnobPicture() {
    knob_->Update();
    return knob_icon().icon_index;
  }

  host::Host host_;
  host::Module* crank_ = nullptr;
  host::Module* knob_ = nullptr;
};

TEST_F(RadioCompass, EachClickSendsOneEventOfTheCranksNotch) {
  StartBoth();
  // The crank's notch picks the digit, hundreds, tens or units, and the half of the knob picks the
  // direction: left steps the digit down, right steps it up.
  struct Case { uint32_t notch; const int* half; uint32_t event; } cases[] = {
      {0, kKnobLeft, 0x10082}, {0, kKnobRight, 0x10070},
      {1, kKnobLeft, 0x10083}, {1, kKnobRight, 0x10071},
      {2, kKnobLeft, 0x10084}, {2, kKnobRight, 0x10072},
  };
  for (const Case& c : cases) {
    MoveCrankTo(c.notch);
    host_.ClearKeyEvents();
    std::vector<std::string> calls = host_.CallsDuring([&] { knob_->Click(c.half[0], c.half[1]); });
    EXPECT_THAT(Events(host_), ElementsAre(c.event)) << "notch " << c.notch;
    EXPECT_FALSE(host_.key_events()[0].from_area);
    char expected[40];
    std::snprintf(expected, sizeof expected, "TriggerKeyEvent(0x%x, 0)", c.event);
    EXPECT_THAT(calls, ElementsAre(expected));   // read through the address, no lookup
  }
}

TEST_F(RadioCompass, KnobWrapsRoundItsTenPositions) {
  StartBoth();
  EXPECT_EQ(KnobPicture(), 0u);
  Click(*knob_, kKnobLeft);
  EXPECT_EQ(KnobPicture(), 9u);
  EXPECT_EQ(knob_icon().images[knob_icon().icon_index].number, 129);
  Click(*knob_, kKnobRight);
  EXPECT_EQ(KnobPicture(), 0u);
  for (int i = 1; i <= 10; ++i) {
    Click(*knob_, kKnobRight);
    EXPECT_EQ(KnobPicture(), uint32_t(i % 10));
  }
  for (int i = 0; i < 10; ++i) Click(*knob_, kKnobLeft);
  EXPECT_EQ(KnobPicture(), 0u);
  // Only clicks move it, not the frequency.
  host_.SetInteger(kFrequency, 0x0999);
  knob_->Frames(3);
  EXPECT_EQ(knob_icon().icon_index, 0u);
}

TEST_F(RadioCompass, ReadoutShowsFromTheFirstUpdateAfterAClickUntilThe21st) {
  StartBoth();
  knob_->Update();
  EXPECT_TRUE(readout().hidden()) << "hidden before any click";
  Click(*knob_, kKnobRight);
  // A click is good for 20 updates, counted from the first one after it. The count is in updates
  // of the module, not in time.
  for (int update = 1; update <= 20; ++update) {
    knob_->Update();
    EXPECT_FALSE(readout().hidden()) << "update " << update;
  }
  knob_->Update();
  EXPECT_TRUE(readout().hidden()) << "update 21";
  knob_->Frames(5);
  EXPECT_TRUE(readout().hidden());
}

TEST_F(RadioCompass, HeldButtonRepeatsEveryFrameAndKeepsTheReadout) {
  StartBoth();
  MoveCrankTo(1);
  host_.ClearKeyEvents();
  knob_->Press(kKnobLeft[0], kKnobLeft[1]);
  knob_->Frames(30);
  knob_->Release();
  // The press sends one event and each of the 30 frames repeats it, 31 in all. From position 0, 31
  // steps left end where one step does, on 9; the outer % 10 below turns the 10 that a multiple of
  // ten would give into 0.
  EXPECT_EQ(Events(host_), std::vector<uint32_t>(31, 0x10083));
  EXPECT_EQ(knob_icon().icon_index, uint32_t((10 - 31 % 10) % 10));
  // The last repeat came in frame 30, before its update: that update was
  // the first of the 20 that show the readout.
  EXPECT_FALSE(readout().hidden());
  knob_->Frames(19);
  EXPECT_FALSE(readout().hidden());
  knob_->Frame();
  EXPECT_TRUE(readout().hidden()) << "the 21st update after the last repeat";
  EXPECT_EQ(host_.key_events().size(), 31u);
}

TEST_F(RadioCompass, ReadoutTexts) {
  StartBoth();
  struct Case { uint32_t frequency; Switch on; uint32_t extension; const char* text; } cases[] = {
      {0x0345, Switch::kOff, 0x0105, " 345  "},
      {0x0345, Switch::kOn, 0x0105, "1345.5"},
      {0x0345, Switch::kIntegerOne, 0x0105, "1345.5"},
      {0x0345, Switch::kNaN, 0x0105, "1345.5"},
      {0x0099, Switch::kOff, 0x0000, " 099  "},
      {0x0201, Switch::kOff, 0x0100, " 201  "},
      {0x0201, Switch::kOn, 0x0100, "1201.0"},
      {0x0000, Switch::kOn, 0x0000, "0000.0"},
      {0xF345, Switch::kOn, 0xF1F5, "1345.5"},     // bits above 11 and bits 4-7 unread
      // Nibbles above 9 print as one '-' each: never more than six characters.
      {0x0FFF, Switch::kOff, 0x0000, " ---  "},
      {0x0FFF, Switch::kOn, 0x0F0F, "----.-"},
      {0x0A9B, Switch::kOn, 0x0C0D, "--9-.-"},
  };
  // No click is made here, so the readout stays hidden, yet its text is written at each update.
  // Off gives a space, three digits and two spaces; on gives thousands, three digits, a point and
  // tenths. Both fill six characters.
  for (const Case& c : cases) {
    host_.SetInteger(kFrequency, c.frequency);
    host_.SetInteger(kExtension, c.extension);
    SetSwitch(host_, c.on);
    knob_->Update();   // a text past six characters and its terminator is a HostError here
    EXPECT_EQ(readout().text, c.text) << std::hex << c.frequency << " " << int(c.on) << " " << c.extension;
  }
}

TEST_F(RadioCompass, KnobWithoutACrankTurnsAndShowsButSendsNothing) {
  // The knob initialised before the crank registered its name.
  knob_ = &Load("Pelk.Ostrel_ADF_Knob2");
  knob_->Start();
  crank_ = &Load("Pelk.Ostrel_ADF_Crank");
  crank_->Start();
  host_.SetInteger(kFrequency, 0x0345);
  Click(*knob_, kKnobRight);
  EXPECT_EQ(KnobPicture(), 1u);
  EXPECT_FALSE(readout().hidden());
  EXPECT_EQ(readout().text, " 345  ");
  EXPECT_TRUE(host_.key_events().empty());

  // A new initialisation binds the name the crank now holds.
  knob_->Initialize();
  // The position outlives the new initialisation: the knob goes from 1 to 2 here, and the two
  // clicks left further down bring it to 0.
  Click(*knob_, kKnobRight);
  EXPECT_THAT(Events(host_), ElementsAre(0x10070));

  // Once the crank is killed the binding has no address again.
  host_.ClearKeyEvents();
  crank_->Kill();
  Click(*knob_, kKnobLeft);
  Click(*knob_, kKnobLeft);
  EXPECT_EQ(KnobPicture(), 0u);
  EXPECT_FALSE(readout().hidden());
  EXPECT_TRUE(host_.key_events().empty());
}

TEST_F(RadioCompass, CrankClampsAtBothEnds) {
  StartBoth();
  host::Element& icon = crank_->element(1);
  // Pictures 102, 105 and 108 stand for notches 0, 1 and 2. The click up at notch 0 and the third
  // click down change nothing, and the crank sends no key event of its own.
  auto picture = [&] {
    crank_->Update();
    return icon.images[icon.icon_index].number;
  };
  EXPECT_EQ(picture(), 102);
  Click(*crank_, kCrankUp);
  EXPECT_EQ(picture(), 102);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    Click(*crank_, kCrankDown);
    seen.push_back(picture());
  }
  EXPECT_THAT(seen, ElementsAre(105, 108, 108));
  EXPECT_EQ(*static_cast<uint32_t*>(host_.FindNamed(kCrankName)->address), 2u);
  Click(*crank_, kCrankUp);
  EXPECT_EQ(picture(), 105);
  EXPECT_TRUE(host_.key_events().empty());
}

TEST_F(RadioCompass, CrankPublishesItsPositionFromInstallUntilKill) {
  crank_ = &Load("Pelk.Ostrel_ADF_Crank");
  // Its calls to register and unregister it are in lifecycle_test.cpp, its
  // records in records_test.cpp.
  crank_->Query();
  crank_->Install();
  crank_->Initialize();
  const host::NamedVariable* named = host_.FindNamed(kCrankName);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->type, 0x13u);
  EXPECT_EQ(named->owner, crank_);
  uint32_t* word = static_cast<uint32_t*>(named->address);
  EXPECT_EQ(*word, 0u);
  Click(*crank_, kCrankDown);
  Click(*crank_, kCrankDown);
  EXPECT_EQ(*word, 2u);

  crank_->Kill();
  EXPECT_EQ(host_.FindNamed(kCrankName), nullptr);

  // Killing takes the name away but the word keeps its 2, and a new install publishes the same
  // word again. Neither Install nor Initialize may set it back to 0.
  crank_->Install();
  crank_->Initialize();
  ASSERT_NE(host_.FindNamed(kCrankName), nullptr);
  EXPECT_EQ(host_.FindNamed(kCrankName)->address, word);   // the same storage
  EXPECT_EQ(*word, 2u);
  crank_->Update();
  EXPECT_EQ(crank_->element(1).icon_index, 2u);
}

// ---- the host's radio model ---------------------------------------------------------

TEST_F(RadioCompass, ReadoutFollowsTheKnobThroughTheRadioModel) {
  StartBoth();
  // Once attached, the radio answers the knob's events by changing the frequency, and the next
  // update shows it. The steps build on each other: 345 up a hundred is 445, back to 345, then
  // 355, 354 and 355.
  host::AdfRadio::Attach(host_);
  host_.SetInteger(kFrequency, 0x0345);
  struct Case { uint32_t notch; const int* half; const char* text; } steps[] = {
      {0, kKnobRight, " 445  "}, {0, kKnobLeft, " 345  "}, {1, kKnobRight, " 355  "},
      {2, kKnobLeft, " 354  "}, {2, kKnobRight, " 355  "},
  };
  for (const Case& s : steps) {
    MoveCrankTo(s.notch);
    knob_->Click(s.half[0], s.half[1]);
    knob_->Update();
    EXPECT_EQ(readout().text, s.text) << "notch " << s.notch;
  }
}

TEST(AdfRadio, EachTuningEventStepsOneDigitWithoutCarry) {
  struct Case { uint32_t before, event, after; } cases[] = {
      {0x0345, 0x10070, 0x0445}, {0x0345, 0x10071, 0x0355}, {0x0345, 0x10072, 0x0346},
      {0x0345, 0x10082, 0x0245}, {0x0345, 0x10083, 0x0335}, {0x0345, 0x10084, 0x0344},
      {0x0999, 0x10072, 0x0990}, {0x0900, 0x10070, 0x0000}, {0x0000, 0x10084, 0x0009},
      {0xF0F0, 0x10071, 0xF000}, {0x00A0, 0x10071, 0x0000}, {0x00A0, 0x10083, 0x0090},
  };
  // A digit wraps within itself, so 0x0999 one unit up is 0x0990 and 0x0000 one unit down is
  // 0x0009. A nibble of 0xA goes to 0 upwards and to 9 downwards, and the top nibble stays as it
  // is: 0xF0F0 becomes 0xF000. Each case has a new host.
  for (const Case& c : cases) {
    host::Host host;
    host.SetInteger(kFrequency, c.before);
    EXPECT_TRUE(host::AdfRadio::Answer(host, {c.event, 0, false}));
    EXPECT_EQ(host.Integer(kFrequency), c.after) << std::hex << c.before << " " << c.event;
  }
  host::Host host;
  host.SetInteger(kFrequency, 0x0345);
  // An event that is not one of the radio's is answered with false and leaves the frequency alone.
  EXPECT_FALSE(host::AdfRadio::Answer(host, {0x10100, 0, false}));
  EXPECT_EQ(host.Integer(kFrequency), 0x0345u);
}

// ---- ident switch -------------------------------------------------------------------

class IdentSwitch : public testing_support::GaugeTest {
 protected:
  IdentSwitch() : GaugeTest("Pelk.Ostrel_ADF_Ident") {}
  // Gives the picture as the last update left it and makes no update itself, so that a test can
  // show that a click alone does not change the lamp.
  int Picture() {
    host::Element& lamp = gauge_->element(1);
    return lamp.images[lamp.icon_index].number;
  }
};

TEST_F(IdentSwitch, ClickSendsTheIdentEventFromTheAreaAlone) {
  // The first corner, the middle and the last corner of the 48 by 48 area; x = 48 is already
  // outside, where HitTest gives area -1.
  for (auto [x, y] : {std::pair{0, 0}, {24, 24}, {47, 47}}) {
    host_.ClearKeyEvents();
    EXPECT_TRUE(host_.CallsDuring([&] { gauge_->Click(x, y); }).empty()) << "no module code runs";
    EXPECT_THAT(host_.key_events(), ElementsAre(host::KeyEvent{0x10136, 0, true}));
    host::AreaHit hit = gauge_->HitTest(x, y);
    EXPECT_EQ(std::make_tuple(hit.cursor, hit.help), std::make_tuple(5, 0xa60du));
  }
  EXPECT_EQ(gauge_->HitTest(48, 20).area, -1);
}

TEST_F(IdentSwitch, LampFollowsTheIdentVariableAtTheNextUpdate) {
  host_.SetNumber(kIdent, 0.0);
  gauge_->Update();
  EXPECT_EQ(Picture(), 101);
  host::AdfRadio::Attach(host_);
  // The radio answers the event at once by turning the ident variable from 0.0 to 1.0, and the
  // second click turns it back; the lamp waits for an update each time.
  gauge_->Click(24, 24);
  EXPECT_EQ(host_.Number(kIdent), 1.0);
  EXPECT_EQ(Picture(), 101) << "not before the element update";
  gauge_->Update();
  EXPECT_EQ(Picture(), 104);
  gauge_->Click(24, 24);
  gauge_->Update();
  EXPECT_EQ(Picture(), 101);
}

}  // namespace radio_compass_test
