// The autopilot control head, driven through the real module: the decision
// tables of its three buttons, the cached variables the clicks read, the
// dial halves the host serves itself, and the event its initialization sends.
#include "tests/support/gauge_test.h"

namespace autopilot_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kMaster = 0x67, kMode6a = 0x6a, kMode6c = 0x6c, kDial = 0x6b;

// Points inside each control, in gauge pixels.
constexpr int kMasterX = 116, kCentreX = 182, kRightX = 248, kButtonY = 70;

enum class Button { kMaster, kCentre, kRight };

const char* Name(Button b) {
  return b == Button::kMaster ? "master" : b == Button::kCentre ? "centre" : "right";
}

class Autopilot : public testing_support::GaugeTest {
 protected:
  Autopilot() : GaugeTest("Pelk.Ostrel_Autopilot") {}

  host::Element& needle() { return gauge_->element(1); }
  host::Element& master() { return gauge_->element(2); }
  host::Element& centre() { return gauge_->element(3); }
  host::Element& right() { return gauge_->element(4); }

  void Click(Button b) {
    gauge_->Click(b == Button::kMaster ? kMasterX : b == Button::kCentre ? kCentreX : kRightX, kButtonY);
  }

  // The two button states as the gauge shows them after an update.
  std::pair<uint32_t, uint32_t> States() {
    gauge_->Update();
    return {centre().icon_index, right().icon_index};
  }

  // Brings the centre and right buttons to the given states by clicking them
  // while the master variable is off (which sends nothing), then forgets the
  // events and calls made so far.
  void SetButtons(uint32_t centre_state, uint32_t right_state) {
    host_.SetNumber(kMaster, 0);
    auto [c, r] = States();
    if (c != centre_state) Click(Button::kCentre);
    if (r != right_state) Click(Button::kRight);
    ASSERT_EQ(States(), std::make_pair(centre_state, right_state));
    host_.ClearKeyEvents();
    host_.ClearCalls();
  }

  // The events module code sent, as numbers; each must carry argument 0.
  std::vector<uint32_t> SentByModule() {
    std::vector<uint32_t> events;
    for (const host::KeyEvent& e : host_.key_events()) {
      EXPECT_FALSE(e.from_area) << std::hex << e.event;
      EXPECT_EQ(e.argument, 0u) << std::hex << e.event;
      events.push_back(e.event);
    }
    return events;
  }
};

constexpr uint32_t kWhileOn = 0x100ff, kWhileOff = 0x10100;
constexpr uint32_t kPairA = 0x100bd, kPairB = 0x100be, kModeA = 0x10117, kModeB = 0x10118;

TEST_F(Autopilot, EveryButtonFollowsItsDecisionTable) {
  struct Row {
    Button   click;
    double   v67, v6a, v6c;
    uint32_t centre_before, right_before, centre_after, right_after;
    std::vector<uint32_t> events;
  };
  const Row rows[] = {
      // master button: one event while 0x67 is on, whatever the states
      {Button::kMaster, 1.0, 0, 0, 0, 0, 0, 0, {kWhileOn}},
      {Button::kMaster, 1.0, 0, 0, 1, 0, 1, 0, {kWhileOn}},
      {Button::kMaster, 1.0, 0, 0, 0, 1, 0, 1, {kWhileOn}},
      {Button::kMaster, -3.5, 1, 1, 1, 1, 1, 1, {kWhileOn}},
      // while it is off, the button pair only with centre on and right off
      {Button::kMaster, 0.0, 0, 0, 1, 0, 1, 0, {kWhileOff, kPairA, kPairB}},
      {Button::kMaster, 0.0, 1, 1, 1, 0, 1, 0, {kWhileOff, kPairA, kPairB}},
      {Button::kMaster, NAN, 0, 0, 1, 0, 1, 0, {kWhileOff, kPairA, kPairB}},
      {Button::kMaster, 0.0, 0, 0, 0, 0, 0, 0, {kWhileOff}},
      {Button::kMaster, 0.0, 0, 0, 0, 1, 0, 1, {kWhileOff}},
      {Button::kMaster, 0.0, 0, 0, 1, 1, 1, 1, {kWhileOff}},
      // centre button, 0x6a and 0x6c off: the pair whenever right is off
      {Button::kCentre, 1.0, 0, 0, 0, 0, 1, 0, {kPairA, kPairB}},
      {Button::kCentre, 1.0, 0, 0, 1, 0, 0, 0, {kPairA, kPairB}},
      {Button::kCentre, 1.0, 0, 0, 0, 1, 1, 1, {}},
      {Button::kCentre, 1.0, 0, 0, 1, 1, 0, 1, {}},
      // right button, 0x6a and 0x6c off: the pair whenever centre is on
      {Button::kRight, 1.0, 0, 0, 1, 0, 1, 1, {kPairA, kPairB}},
      {Button::kRight, 1.0, 0, 0, 1, 1, 1, 0, {kPairA, kPairB}},
      {Button::kRight, 1.0, 0, 0, 0, 0, 0, 1, {}},
      {Button::kRight, 1.0, 0, 0, 0, 1, 0, 0, {}},
      // 0x6a or 0x6c on: the mode pair, whatever the states
      {Button::kCentre, 1.0, 1, 0, 0, 1, 1, 1, {kModeA, kModeB}},
      {Button::kCentre, 1.0, 0, 1, 1, 0, 0, 0, {kModeA, kModeB}},
      {Button::kCentre, 1.0, 2, 2, 0, 0, 1, 0, {kModeA, kModeB}},
      {Button::kRight, 1.0, 0, 1, 0, 0, 0, 1, {kModeA, kModeB}},
      {Button::kRight, 1.0, 1, 0, 1, 1, 1, 0, {kModeA, kModeB}},
      {Button::kRight, 1.0, INFINITY, NAN, 1, 0, 1, 1, {kModeA, kModeB}},
      // NaN is off: the states decide
      {Button::kCentre, 1.0, NAN, NAN, 0, 0, 1, 0, {kPairA, kPairB}},
      // 0x67 off (0.0 or NaN): only the clicked button flips
      {Button::kCentre, 0.0, 0, 0, 0, 0, 1, 0, {}},
      {Button::kCentre, 0.0, 1, 1, 1, 1, 0, 1, {}},
      {Button::kCentre, NAN, 0, 0, 1, 0, 0, 0, {}},
      {Button::kRight, 0.0, 0, 0, 1, 0, 1, 1, {}},
      {Button::kRight, 0.0, 0, 1, 0, 1, 0, 0, {}},
      {Button::kRight, NAN, 1, 0, 1, 1, 1, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << Name(row.click) << " click, 0x67 " << row.v67 << ", 0x6a " << row.v6a
                                    << ", 0x6c " << row.v6c << ", states " << row.centre_before << "/"
                                    << row.right_before);
    SetButtons(row.centre_before, row.right_before);
    host_.SetNumber(kMaster, row.v67);
    host_.SetNumber(kMode6a, row.v6a);
    host_.SetNumber(kMode6c, row.v6c);
    gauge_->Update();
    host_.ClearKeyEvents();
    Click(row.click);
    EXPECT_THAT(SentByModule(), ElementsAreArray(row.events));
    EXPECT_EQ(States(), std::make_pair(row.centre_after, row.right_after));
  }
}

TEST_F(Autopilot, QuickClicksSeeTheValuesOfTheLastUpdate) {
  SetButtons(0, 0);
  host_.SetNumber(kMaster, 1);
  host_.SetNumber(kMode6a, 0);
  host_.SetNumber(kMode6c, 0);
  gauge_->Update();
  // The simulator answers the first pair by switching 0x6a on; the gauge
  // does not see it before its next update.
  host_.simulator = [](host::Host& h, const host::KeyEvent& e) {
    if (e.event == kPairA) h.SetNumber(kMode6a, 1);
  };
  host_.ClearKeyEvents();
  Click(Button::kCentre);
  Click(Button::kCentre);
  EXPECT_THAT(SentByModule(), ElementsAre(kPairA, kPairB, kPairA, kPairB));
  EXPECT_EQ(host_.Number(kMode6a), 1.0);

  // Changes made in the simulator between clicks are not seen either.
  host_.simulator = nullptr;
  host_.SetNumber(kMode6a, 0);
  host_.SetNumber(kMaster, 0);
  host_.ClearKeyEvents();
  Click(Button::kMaster);  // 0x67 still on as cached, 0x6a off as cached
  Click(Button::kCentre);
  EXPECT_THAT(SentByModule(), ElementsAre(kWhileOn, kPairA, kPairB));

  // After an update they are: 0x67 is off now, and the centre button is on
  // with the right one off.
  gauge_->Update();
  host_.ClearKeyEvents();
  Click(Button::kMaster);
  EXPECT_THAT(SentByModule(), ElementsAre(kWhileOff, kPairA, kPairB));
}

TEST_F(Autopilot, TheHostSendsTheDialHalvesEventsAndRepeatsThemWhileHeld) {
  struct Case { int x, y; uint32_t event; } cases[] = {
      {13, 33, 0x10158}, {49, 70, 0x10158}, {50, 70, 0x10157}, {86, 106, 0x10157},
  };
  for (const Case& c : cases) {
    host_.ClearKeyEvents();
    std::vector<std::string> calls = host_.CallsDuring([&] { gauge_->Click(c.x, c.y); });
    EXPECT_THAT(calls, IsEmpty()) << c.x << ", " << c.y;  // no module code runs
    EXPECT_THAT(host_.key_events(), ElementsAre(host::KeyEvent{c.event, 0, true})) << c.x << ", " << c.y;
  }

  host_.ClearKeyEvents();
  gauge_->Press(20, 70);
  gauge_->Frames(3);
  gauge_->Release();
  gauge_->Frames(2);
  EXPECT_EQ(host_.key_events(), std::vector<host::KeyEvent>(4, host::KeyEvent{0x10158, 0, true}));

  host_.ClearKeyEvents();
  gauge_->Press(70, 40);
  std::vector<std::string> calls = host_.CallsDuring([&] { gauge_->Frames(2); });
  gauge_->Release();
  EXPECT_EQ(host_.key_events(), std::vector<host::KeyEvent>(3, host::KeyEvent{0x10157, 0, true}));
  for (const std::string& call : calls) EXPECT_EQ(call.find("TriggerKeyEvent"), std::string::npos) << call;
}

TEST_F(Autopilot, MouseAreasNestInsideTheGauge) {
  struct Case { int x, y; int32_t cursor; uint32_t help; bool child; } cases[] = {
      {0, 0, -1, 0xa70c, false},        // outside every control
      {299, 136, -1, 0xa70c, false},
      {12, 70, -1, 0xa70c, false},      // just left of the dial
      {13, 33, 2, 0xa42f, true},        // dial, left half: anticlockwise
      {49, 106, 2, 0xa42f, true},
      {50, 33, 1, 0xa42f, true},        // dial, right half: clockwise
      {86, 106, 1, 0xa42f, true},
      {87, 70, -1, 0xa70c, false},
      {94, 28, 5, 0xa403, true},        // master button
      {137, 111, 5, 0xa403, true},
      {138, 70, -1, 0xa70c, false},
      {160, 28, 5, 0xa402, true},       // centre button
      {203, 111, 5, 0xa402, true},
      {226, 28, 5, 0xa402, true},       // right button
      {269, 111, 5, 0xa402, true},
      {270, 70, -1, 0xa70c, false},
  };
  for (const Case& c : cases) {
    host::AreaHit hit = gauge_->HitTest(c.x, c.y);
    EXPECT_EQ(hit.cursor, c.cursor) << c.x << ", " << c.y;
    EXPECT_EQ(hit.help, c.help) << c.x << ", " << c.y;
    EXPECT_EQ(hit.area >= 0, c.child) << c.x << ", " << c.y;
  }

  // Kinds, flags, events and handlers in list order (end records are not
  // areas the host keeps).
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, bool>> found;
  for (const host::Area& a : gauge_->areas())
    found.emplace_back(a.record->kind, a.record->mouse_flags, a.record->key_event, a.record->handler != nullptr);
  EXPECT_THAT(found, ElementsAre(std::tuple(1u, 0u, 0u, false), std::tuple(1u, 0u, 0u, false),
                                 std::tuple(2u, 0x20200000u, 0x10158u, false),
                                 std::tuple(2u, 0x20200000u, 0x10157u, false), std::tuple(1u, 0u, 0u, false),
                                 std::tuple(2u, 0x20000000u, 0u, true), std::tuple(1u, 0u, 0u, false),
                                 std::tuple(2u, 0x20000000u, 0u, true), std::tuple(1u, 0u, 0u, false),
                                 std::tuple(2u, 0x20000000u, 0u, true)));
}

// Its service calls, in their order, are in lifecycle_test.cpp.
TEST_F(Autopilot, InitializationSendsTheWhileOnEventWhateverTheMasterSays) {
  gauge_->Kill();
  gauge_->Install();
  host_.SetNumber(kMaster, 0);
  host_.ClearKeyEvents();
  gauge_->Initialize();
  EXPECT_THAT(SentByModule(), ElementsAre(kWhileOn));
}

TEST_F(Autopilot, ButtonStatesStartOffAndOutliveAKill) {
  EXPECT_EQ(States(), std::make_pair(0u, 0u));  // as loaded
  host_.SetNumber(kMaster, 0);
  gauge_->Update();
  Click(Button::kCentre);
  EXPECT_EQ(States(), std::make_pair(1u, 0u));
  gauge_->Kill();
  gauge_->Install();
  gauge_->Initialize();
  EXPECT_EQ(States(), std::make_pair(1u, 0u));
  Click(Button::kRight);
  EXPECT_EQ(States(), std::make_pair(1u, 1u));
  // The icon values are exactly 0.0 or 1.0.
  EXPECT_EQ(centre().icon_value, 1.0);
  Click(Button::kCentre);
  gauge_->Update();
  EXPECT_EQ(centre().icon_value, 0.0);
}

TEST_F(Autopilot, MasterButtonShowsVariable67AndTheDialTurnsBy6bInDegrees) {
  struct Case { double v67; uint32_t icon; } masters[] = {{0, 0}, {1, 1}, {NAN, 0}, {0.5, 0}, {7, 1}};
  for (const Case& c : masters) {
    host_.SetNumber(kMaster, c.v67);
    gauge_->Update();
    EXPECT_EQ(master().icon_index, c.icon) << c.v67;
  }
  struct Turn { double value, direction; } turns[] = {{0, 0}, {30, 30}, {359, 359}, {400, 40}, {-90, 270}, {180, 180}};
  for (const Turn& t : turns) {
    host_.SetNumber(kDial, t.value);
    gauge_->Update();  // no step limit: there at once
    EXPECT_NEAR(needle().direction, t.direction, 1e-9) << t.value;
  }
}

TEST_F(Autopilot, DrawnOverThePanelWithBlackLeftOut) {
  const host::Rgb metal{90, 100, 95};
  const host::Rgb kNeedleColour{41, 16, 8};
  host::Image panel(300, 137, metal);
  host_.SetNumber(kMaster, 1);
  host_.SetNumber(kDial, 0);
  SetButtons(0, 1);
  host_.SetNumber(kMaster, 1);
  gauge_->Update();
  host::Image over = gauge_->RenderOver(panel);
  EXPECT_EQ(over.at(5, 5), metal);                  // the background shows nothing
  EXPECT_EQ(over.at(150, 130), metal);
  EXPECT_EQ(over.at(49, 70), kNeedleColour);        // the needle's square, unturned
  EXPECT_EQ(over.at(12, 33), kNeedleColour);
  EXPECT_EQ(over.at(87, 108), kNeedleColour);
  EXPECT_EQ(over.at(88, 70), metal);
  // State 1 (master, right): picture above, panel below; state 0 (centre):
  // the other way round.
  for (int x : {kMasterX, kRightX}) {
    EXPECT_FALSE(over.at(x, 30).black() || over.at(x, 30) == metal) << x;
    EXPECT_EQ(over.at(x, 100), metal) << x;
  }
  EXPECT_EQ(over.at(kCentreX, 30), metal);
  EXPECT_FALSE(over.at(kCentreX, 100).black() || over.at(kCentreX, 100) == metal);

  // Failure 1 blanks the buttons and freezes the needle.
  host_.SetFailure(1, true);
  host_.SetNumber(kDial, 45);
  host_.SetNumber(kMaster, 0);
  gauge_->Update();
  over = gauge_->RenderOver(panel);
  for (int x : {kMasterX, kCentreX, kRightX})
    for (int y : {30, 100}) EXPECT_EQ(over.at(x, y), metal) << x << ", " << y;
  EXPECT_EQ(needle().direction, 0.0);
  EXPECT_EQ(master().icon_index, 1u);
  host_.SetFailure(1, false);
  gauge_->Update();
  EXPECT_NEAR(needle().direction, 45.0, 1e-9);
  EXPECT_EQ(master().icon_index, 0u);
}

}  // namespace autopilot_test
