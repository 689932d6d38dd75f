// The whole pack on one panel, driven at random: all eight modules in one
// host, clicks anywhere on every gauge, held buttons, simulator variables
// set to hostile values (NaN, infinities, huge, negative, denormal, random
// bit patterns), failures, kills, reinstalls, re-initialisations, unloads
// and reloads, and boost table files that come and go.  After every step
// the panel is checked against a small model of what each gauge must do:
// the key events its clicks and initialisations send, the positions and
// states its pictures show, its lamps, and needle values within their
// scales; and no byte of the engine record changes but the two words the
// boost gauge may use (bytes 12 and 52).
//
// The run is seeded: OSTREL_RANDOM_PANEL_STEPS (default 3000) and
// OSTREL_RANDOM_PANEL_SEED (default 1) choose it, and a failure names the
// seed, the step and the steps before it.  scripts/random-panel.sh runs it
// at length.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "tests/support/boost_lamps.h"
#include "tests/support/gauge_test.h"
#include "gaugebench/gauge_table.h"
#include "tests/support/scratch_directory.h"

namespace random_panel_test {

namespace fs = std::filesystem;
using host::KeyEvent;

// ---- the panel ------------------------------------------------------------------

enum Gauge { kMph, kEgt, kDial, kCrank, kKnob, kIdent, kAutopilot, kBoost, kGauges };

struct GaugeInfo {
  const char* module;
  int width, height;   // its own picture, from the bench's gauge table
};
// The name list must stay in the order of the Gauge enum, because kInfo is indexed by it. The
// array is static inside the lambda, so the pointer it returns stays valid after the call.
const GaugeInfo* const kInfo = [] {
  static const char* const modules[kGauges] = {
      "Pelk.Ostrel_MPH",       "Pelk.Ostrel_EGT",       "Pelk.Ostrel_Dial",      "Pelk.Ostrel_ADF_Crank",
      "Pelk.Ostrel_ADF_Knob2", "Pelk.Ostrel_ADF_Ident", "Pelk.Ostrel_Autopilot", "boostgauge"};
  static GaugeInfo info[kGauges];
  for (int g = 0; g < kGauges; ++g) {
    const bench::GaugeDescription* d = bench::DescribeGauge(modules[g]);
    info[g] = {modules[g], d ? d->width : 0, d ? d->height : 0};
  }
  return info;
}();

// What a click on a control does.
enum Control {
  kNothing, kKnobLeft, kKnobRight, kCrankUp, kCrankDown, kIdentSwitch, kDialLeft, kDialRight,
  kMaster, kCentre, kRight, kStageSwitch, kScrew, kDigit,
};

struct Box {
  int x, y, w, h;
  Control control;
};

// Each gauge's clickable areas in gauge pixels, in the order the host tries
// them (the first that holds the point wins).
std::vector<Box> ControlsOf(Gauge g) {
  switch (g) {
    case kKnob: return {{0, 0, 19, 38, kKnobLeft}, {19, 0, 19, 38, kKnobRight}};
    case kCrank: return {{0, 0, 30, 27, kCrankUp}, {0, 27, 30, 27, kCrankDown}};
    case kIdent: return {{0, 0, 48, 48, kIdentSwitch}};
    case kAutopilot:
      // Boxes are half open, so the two dial halves meet without overlap: the left one covers x 13
      // to 49, the right one starts at 13 + 37 = 50.
      return {{13, 33, 37, 74, kDialLeft}, {50, 33, 37, 74, kDialRight}, {94, 28, 44, 84, kMaster},
              {160, 28, 44, 84, kCentre},  {226, 28, 44, 84, kRight}};
    // These boxes overlap, so their order matters. The point (18, 76) lies in both the switch (x
    // 15 to 60, y 23 to 78) and the screw (x 0 to 20, y 75 to 95), and the switch takes it. The
    // digit likewise loses its corner at x 51 to 60, y 65 to 78.
    case kBoost: return {{15, 23, 46, 56, kStageSwitch}, {0, 75, 21, 21, kScrew}, {51, 65, 25, 25, kDigit}};
    default: return {};
  }
}

Control ControlAt(Gauge g, int x, int y) {
  for (const Box& b : ControlsOf(g))
    if (x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h) return b.control;
  return kNothing;
}

// Controls that act again while held. A press on another control has its full effect at once, so
// Step does not record it as held.
bool Repeats(Control c) { return c == kKnobLeft || c == kKnobRight || c == kDialLeft || c == kDialRight; }

// The boost table files the run puts in gauges/turvane.cfg, with the
// sections a load finds in each.
struct TableFile {
  const char* text;   // nullptr: no file; "/": a folder of that name
  std::vector<int> sections;
};
// The section lists are the model's expectation, so a change to a text needs the same change in
// its list. In the fourth entry [maptable9] follows a 0x1a byte and is left out of {3, 7}: a load
// is expected to stop at that byte.
const TableFile kTableFiles[] = {
    {nullptr, {}},
    {"/", {}},
    {"[maptable0]\nalt0=2000,9,0\nalt1=9000,20,31.5\n[maptable1]\nalt0=65535,63.9,63.9\n"
     "[maptable2]\nalt0=-1,nan,1e999\nalt1=0,0,0\n", {0, 1, 2}},
    {"junk\r\n[maptable3]\r\nalt0=5000,99999,-4\r\n[maptable7]\r\n" "\x1a" "[maptable9]\nalt0=1,2,3\n", {3, 7}},
    {"[maptable4]\n" "alt0=1,1,1\nalt1=2,2,2\nalt2=3,3,3\nalt3=4,4,4\nalt4=5,5,5\nalt5=6,6,6\n"
     "alt6=7,7,7\nalt7=8,8,8\nalt8=9,9,9\nalt9=10,10,10\nalt10=11,11,11\nalt11=12,12,12\nalt12=13,13,13\n", {4}},
    {"no tables here\n", {}},
};

// ---- the model ------------------------------------------------------------------

bool On(double v) { return v == v && v != 0.0; }

using host::Hex;

// A picture checked once the gauge has shown it.
void ExpectShown(const std::optional<uint32_t>& expected, uint32_t shown, const char* what) {
  // Without an expected value nothing is compared. This also covers an autopilot installed while
  // failure 1 is on: Frame leaves its pictures unset until a frame runs without the failure.
  if (expected) {
    EXPECT_EQ(shown, *expected) << what;
  }
}

enum class Lamp { kDark, kGreen, kAmber, kRed };
// The names must match the text LitLamps returns, since Check compares the two directly.
const char* LampName(Lamp l) {
  switch (l) {
    case Lamp::kGreen: return "green";
    case Lamp::kAmber: return "amber";
    case Lamp::kRed: return "red";
    default: return "dark";
  }
}

// What the gauges must do, as the gauge descriptions state it.
struct Model {
  struct Shown {               // icons as of the gauge's last update; unknown before one
    std::optional<uint32_t> a, b;
  };
  // A gauge can be loaded but not installed, which is its state after a kill. Only installed
  // gauges get frames and clicks or are looked at by Check.
  std::array<bool, kGauges> loaded{}, installed{};
  std::array<Shown, kGauges> shown{};
  std::vector<KeyEvent> events;

  // Radio compass.
  uint32_t crank = 0;
  // crank_registered follows the crank's install and kill, while knob_bound is set only when the
  // knob initialises. A crank that is killed and installed again therefore leaves the knob unbound
  // until the knob is initialised once more.
  bool crank_registered = false, knob_bound = false;
  uint32_t knob = 0, readout_countdown = 0;
  bool readout_hidden = false;   // shown in the data until the first update
  // Autopilot: the button states and the variables as last looked up.
  uint32_t centre = 0, right = 0;
  // Clicks use these copies, not the host's current values, so a variable set between two frames
  // has no effect on a click until the autopilot's next frame.
  double master_var = 0, nav_var = 0, approach_var = 0;   // 0x67, 0x6a, 0x6c
  // Boost gauge.
  uint32_t stage = 0, select = 0, index = 0, lamp_countdown = 0;
  Lamp lamp = Lamp::kDark;
  int table_file = 0;
  // The mouse button held down, if any.
  int held = -1;
  Control held_control = kNothing;
  // Frames since the press, counted only for the held gauge. The press itself has already acted
  // once.
  int held_frames = 0;
  int repeat_interval = 1;

  // Queues an expected event. Check compares the queue with the host's list in order, so the
  // sequence of Send calls is part of the expectation.
  void Send(uint32_t event, bool from_area) { events.push_back({event, 0, from_area}); }

  bool Found(uint32_t table) const {
    for (int s : kTableFiles[table_file].sections)
      if (uint32_t(s) == table) return true;
    return false;
  }

  // Applies one action of a control, either for a new press or, called from Frame, for a held
  // button's repeat.
  void Act(Control c) {
    switch (c) {
      case kKnobLeft:
      case kKnobRight:
        // Frame tests the countdown before lowering it, so the readout stays visible for 20 frames
        // after a turn and hides on the 21st.
        readout_countdown = 20;
        if (c == kKnobLeft) knob = knob > 0 ? knob - 1 : 9;
        else knob = knob < 9 ? knob + 1 : 0;
        // The crank position picks the event: with crank at 1, a left turn sends 0x10083 and a
        // right turn 0x10071. An unbound knob still turns but sends nothing.
        if (knob_bound && crank <= 2) Send((c == kKnobLeft ? 0x10082 : 0x10070) + crank, false);
        break;
      // The crank stops at its ends, 0 and 2, where the knob wraps round.
      case kCrankUp: if (crank > 0) --crank; break;
      case kCrankDown: if (crank < 2) ++crank; break;
      case kIdentSwitch: Send(0x10136, true); break;
      case kDialLeft: Send(0x10158, true); break;
      case kDialRight: Send(0x10157, true); break;
      case kMaster:
        // On() treats NaN and both zeros as off, and infinities and denormals as on. The click
        // leaves master_var alone, so two clicks with no frame between them send the same events.
        if (On(master_var)) {
          Send(0x100ff, false);
        } else {
          Send(0x10100, false);
          if (centre == 1 && right == 0) Send(0x100bd, false), Send(0x100be, false);
        }
        break;
      case kCentre:
      case kRight: {
        uint32_t& mine = c == kCentre ? centre : right;
        // The toggle comes before the tests below, which therefore see the new state. It happens
        // even with the master off, when no event is sent.
        mine = mine ? 0 : 1;
        if (!On(master_var)) break;
        // With the master on, either variable being on sends the first pair. Otherwise the other
        // button decides: a click on centre sends the second pair if right is 0, whichever way
        // centre has just moved, and a click on right sends it if centre is 1.
        if (On(nav_var) || On(approach_var)) Send(0x10117, false), Send(0x10118, false);
        else if (c == kCentre ? right == 0 : centre == 1) Send(0x100bd, false), Send(0x100be, false);
        break;
      }
      case kStageSwitch: stage = stage == 1 ? 0 : 1; break;
      case kScrew:
        // The first click opens the selection and darkens the lamp; the second closes it and
        // reports on the chosen number. The lookup uses the table file as it is at that click:
        // with sections 0, 1 and 2 present, index 2 gives green and index 5 red.
        lamp = Lamp::kDark;
        if (select == 0) {
          select = 1;
        } else {
          select = 0;
          lamp = Found(index) ? Lamp::kGreen : Lamp::kRed;
          lamp_countdown = 25;
        }
        break;
      // The digit moves only while a selection is open, and wraps from 9 to 0.
      case kDigit: if (select == 1) index = index < 9 ? index + 1 : 0; break;
      case kNothing: break;
    }
  }

  void Install(Gauge g) {
    installed[g] = true;
    // Forgets the pictures, so none is checked until the gauge has had a frame. Of the boost
    // gauge's state only the stage is reset here; an open selection survives a kill and reinstall.
    shown[g] = {};
    if (g == kCrank) crank_registered = true;
    if (g == kBoost) stage = 0;
  }

  void Initialize(Gauge g) {
    if (g == kKnob) knob_bound = crank_registered;
    // Sent at every initialisation, a repeated one included, whatever the master variable says.
    if (g == kAutopilot) Send(0x100ff, false);
    if (g == kBoost) {
      index = 0;
      // A missing section 0 shows amber here, while a missing section after a selection shows red.
      // A file with only sections 3 and 7 thus starts amber.
      lamp = Found(0) ? Lamp::kGreen : Lamp::kAmber;
      lamp_countdown = 25;
    }
  }

  void Kill(Gauge g) {
    installed[g] = false;
    // The hold is dropped so that ReleaseHeld later does not call a gauge that was killed or
    // unloaded.
    if (held == g) held = -1;
    if (g == kCrank) crank_registered = knob_bound = false;
  }

  // The module's state as it is when the module is loaded.
  void Unload(Gauge g) {
    // An installed gauge goes through Kill first, so unloading the crank also unbinds the knob.
    if (installed[g]) Kill(g);
    loaded[g] = false;
    // crank_registered is left alone because it belongs to the crank: a knob loaded again binds at
    // once if the crank is still installed.
    if (g == kKnob) knob = readout_countdown = 0, readout_hidden = false, knob_bound = false;
    if (g == kCrank) crank = 0;
    if (g == kAutopilot) centre = right = 0, master_var = nav_var = approach_var = 0;
    // The lamp needs no reset, as Initialize sets it when the gauge is loaded again.
    if (g == kBoost) stage = select = index = lamp_countdown = 0;
  }

  // One frame of gauge g: a held button's repeat, then the update.
  void Frame(Gauge g, host::Host& h) {
    // With an interval of 3 the control acts on the 3rd, 6th and 9th frame of the hold. The repeat
    // runs before the update, so the same frame already shows the turned knob.
    if (held == g && ++held_frames % repeat_interval == 0) Act(held_control);
    switch (g) {
      case kCrank: shown[g].a = crank; break;
      case kKnob:
        readout_hidden = readout_countdown == 0;
        if (readout_countdown > 0) --readout_countdown;
        shown[g].a = knob;
        break;
      case kAutopilot:
        master_var = h.Number(0x67);
        nav_var = h.Number(0x6a);
        approach_var = h.Number(0x6c);
        if (!h.FailureActive(1)) shown[g] = {centre, right};   // the buttons blank under failure 1
        break;
      case kBoost:
        // A countdown of 25 puts the lamp out on the 25th frame.
        if (lamp_countdown > 0 && --lamp_countdown == 0) lamp = Lamp::kDark;
        // Pictures 0 to 9 are the digits; 10 is the one expected while no selection is open.
        shown[g].a = select ? index : 10;                       // the digit window
        if (!h.FailureActive(2)) shown[g].b = stage;            // the switch freezes under failure 2
        break;
      default: break;
    }
  }
};

// ---- hostile values -------------------------------------------------------------

class Values {
 public:
  // Shares the caller's generator, so values and choices come from one sequence that the seed
  // fixes. The generator must outlive this object.
  explicit Values(std::mt19937& random) : random_(random) {}

  double Hostile() {
    static const double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min() / 3, 2e305, -2e305, 1e20, -1e20, 0.0, -0.0, 1.0, -1.0,
        65535.0, 65536.0, -65536.0, 4294967296.0, 2147483648.0, -2147483649.0, 1e-300,
    };
    switch (Pick(6)) {
      case 0: return kSpecial[Pick(std::size(kSpecial))];
      case 1: {                                           // any bit pattern, NaN payloads too
        uint64_t bits = (uint64_t(random_()) << 32) | random_();
        double v;
        // Copies the bits rather than converting the number, so NaN and denormal patterns can come
        // out.
        std::memcpy(&v, &bits, 8);
        return v;
      }
      case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
      case 3: return std::uniform_real_distribution<double>(0, 40000)(random_);
      // The cast to int comes before the subtraction; in unsigned arithmetic 0 - 1 would give a
      // huge number instead of -1.
      case 4: return double(int(Pick(5)) - 1);           // -1, 0, 1, 2, 3
      // Exponents from -1075 to 1024 spread the magnitudes over the whole range of a double, which
      // the uniform draws above hardly leave their upper end to do.
      default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random_), int(Pick(2100)) - 1075);
    }
  }

  // Returns 0 to n - 1, so n must be at least 1. The standard does not fix how the distribution
  // draws, so a seed may give another run with a different standard library.
  uint32_t Pick(size_t n) { return uint32_t(std::uniform_int_distribution<size_t>(0, n - 1)(random_)); }

 private:
  std::mt19937& random_;
};

// Every token a gauge reads (0x7f, the engine record's address, apart).
const uint32_t kNumberTokens[] = {0x3d, 0x90, 0x15e, 0x83, 0x11, 0x15, 0x67, 0x6a, 0x6b, 0x6c,
                                  0x4a, 0x156, 0x80, 0x88, 0x98, 1, 5};

// ---- the run ----------------------------------------------------------------------

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  // Unset or empty text gives the fallback, but text that does not start with a number gives 0,
  // which for the step count means only the loads and the first check.
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

class RandomPanel {
 public:
  explicit RandomPanel(unsigned seed) : random_(seed), values_(random_), seed_(seed) {}

  void Run(long steps) {
    // The records are filled and copied before any gauge loads, so a byte changed during loading
    // is caught too. Random contents make a stray write likely to show.
    FillRecord(host_.engine_record());
    FillRecord(side_record_.data());
    std::memcpy(engine_before_.data(), host_.engine_record(), 256);
    side_before_ = side_record_;
    for (int g = 0; g < kGauges; ++g) LoadGauge(Gauge(g));
    Check("the panel's start");
    // Stops at the first failing step, since later steps would only add failures that follow from
    // it.
    for (step_ = 1; step_ <= steps && !::testing::Test::HasFailure(); ++step_) {
      Step();
      host_.ClearCalls();
    }
    // The loop leaves step_ one past the last step made, hence the subtraction.
    std::printf("random panel, seed %u: %ld steps; %ld frames, %ld clicks, %ld key events, %ld table loads, "
                "%ld lifecycle changes\n", seed_, step_ - 1, frames_, clicks_, events_, loads_, lifecycles_);
  }

 private:
  void Note(const std::string& what) {
    recent_.push_back("step " + std::to_string(step_) + ": " + what);
    if (recent_.size() > 12) recent_.pop_front();
  }

  void Step() {
    // Shares in percent, in order: frames 40, clicks and holds 22, release 3, variables 15, engine
    // words 3, failures 4, lifecycle 5, table files 3, repeat interval and selection 2, render 1,
    // long frame runs 2.
    uint32_t roll = values_.Pick(100);
    if (roll < 40) {
      Note("frame");
      for (int g = 0; g < kGauges; ++g)
        if (model_.installed[g]) {
          // Model and gauge advance side by side in the same gauge order, because the events of
          // all gauges land in one list that is compared in sequence.
          model_.Frame(Gauge(g), host_);
          gauge_[g]->Frame();
          ++frames_;
        }
    } else if (roll < 62) {
      Gauge g = AnyInstalled();
      if (g == kGauges) return;
      bool hold = roll >= 57;
      int x = int(values_.Pick(size_t(kInfo[g].width))), y = int(values_.Pick(size_t(kInfo[g].height)));
      Note(std::string(hold ? "hold" : "click") + " on " + kInfo[g].module + " at " + std::to_string(x) + ", " +
           std::to_string(y));
      // The model knows one held button at most, so an earlier hold ends before the new press.
      ReleaseHeld();
      Control c = ControlAt(g, x, y);
      model_.Act(c);
      ++clicks_;
      if (hold) {
        gauge_[g]->Press(x, y);
        if (Repeats(c)) model_.held = g, model_.held_control = c, model_.held_frames = 0;
      } else {
        gauge_[g]->Click(x, y);
      }
    } else if (roll < 65) {
      Note("release");
      ReleaseHeld();
    } else if (roll < 80) {
      SetVariable();
    } else if (roll < 83) {
      // These two words are the ones Check exempts; a write to another offset here would be
      // reported as a change made by a gauge.
      size_t offset = values_.Pick(2) ? 12 : 52;
      uint16_t word = values_.Pick(3) == 0 ? 0 : uint16_t(values_.Pick(65536));
      Note("engine word " + std::to_string(offset) + " = " + std::to_string(word));
      host_.SetEngineWord(offset, word);
    } else if (roll < 87) {
      // The model reacts only to failures 1 and 2. The other keys must leave everything it tracks
      // unchanged.
      static const uint32_t kKeys[] = {1, 2, 6, 13, 99};
      uint32_t key = kKeys[values_.Pick(5)];
      bool active = !host_.FailureActive(key);
      Note("failure " + std::to_string(key) + (active ? " on" : " off"));
      host_.SetFailure(key, active);
    } else if (roll < 92) {
      Lifecycle();
    } else if (roll < 95) {
      PutTableFile(int(values_.Pick(std::size(kTableFiles))));
    } else if (roll < 97) {
      // Host and model must share the interval, or their repeats would fall on different frames.
      model_.repeat_interval = host_.repeat_interval = 1 + int(values_.Pick(3));
      host_.selection = values_.Pick(2) ? 0x13 + values_.Pick(3) : values_.Pick(40);
      Note("repeat interval " + std::to_string(host_.repeat_interval) + ", selection " +
           std::to_string(host_.selection));
    } else if (roll < 98) {
      Gauge g = AnyInstalled();
      if (g == kGauges) return;
      Note(std::string("render ") + kInfo[g].module);
      (void)gauge_[g]->Render();
    } else {
      Note("frames of every gauge until the lamps are out");
      // 26 frames outlast both countdowns: the lamp goes dark on the 25th and the readout hides on
      // the 21st.
      for (int i = 0; i < 26; ++i)
        for (int g = 0; g < kGauges; ++g)
          if (model_.installed[g]) model_.Frame(Gauge(g), host_), gauge_[g]->Frame();
    }
    Check("");
  }

  Gauge AnyInstalled() {
    std::vector<Gauge> installed;
    for (int g = 0; g < kGauges; ++g)
      if (model_.installed[g]) installed.push_back(Gauge(g));
    // kGauges stands for no gauge at all; callers test for it before indexing.
    return installed.empty() ? kGauges : installed[values_.Pick(installed.size())];
  }

  void ReleaseHeld() {
    // Model::Kill clears held for a gauge that goes away, so the pointer used here belongs to a
    // gauge that is still loaded.
    if (model_.held >= 0) gauge_[model_.held]->Release();
    model_.held = -1;
  }

  void SetVariable() {
    uint32_t kind = values_.Pick(10);
    if (kind == 0) {
      // The bits are unrestricted, so nibbles above 9, which are not decimal digits, occur as
      // well.
      uint32_t token = values_.Pick(2) ? 0x10 : 0x12;    // BCD digits, any nibbles
      uint32_t bits = uint32_t(random_());
      Note("integer " + Hex(token) + " = " + Hex(bits));
      host_.SetInteger(token, bits);
    } else if (kind == 1) {
      uint32_t which = values_.Pick(3);
      // The second record lets the run move the address between two buffers; Check watches both
      // for stray writes.
      uint8_t* record = which == 0 ? host_.engine_record() : which == 1 ? side_record_.data() : nullptr;
      Note(std::string("0x7f = ") + (which == 0 ? "the engine record" : which == 1 ? "another record" : "nothing"));
      host_.SetAddress(host::Host::kEngineRecordToken, record);
    } else {
      uint32_t token = kNumberTokens[values_.Pick(std::size(kNumberTokens))];
      double v = values_.Hostile();
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", v);
      Note("number " + Hex(token) + " = " + text);
      host_.SetNumber(token, v);
    }
  }

  void LoadGauge(Gauge g) {
    gauge_[g] = &host_.Load(testing_support::ModulePath(kInfo[g].module));
    model_.loaded[g] = true;
    // The model takes Start as an install followed by an initialisation, so the events of that
    // initialisation are expected here.
    gauge_[g]->Start();
    model_.Install(g);
    model_.Initialize(g);
    if (g == kBoost) ++loads_;
  }

  void Unload(Gauge g) {
    host_.Unload(*gauge_[g]);
    gauge_[g] = nullptr;
    model_.Unload(g);
  }

  void Initialize(Gauge g) {
    gauge_[g]->Initialize();
    model_.Initialize(g);
    if (g == kBoost) ++loads_;
  }

  void Lifecycle() {
    Gauge g = Gauge(values_.Pick(kGauges));
    const std::string name = kInfo[g].module;
    ++lifecycles_;
    // Picks a change that suits the gauge's state: an unloaded one can only load, a killed one is
    // unloaded or installed again, and an installed one is killed, initialised again or unloaded
    // directly.
    if (!model_.loaded[g]) {
      Note("load " + name);
      LoadGauge(g);
    } else if (!model_.installed[g]) {
      if (values_.Pick(2)) {
        Note("unload " + name);
        Unload(g);
      } else {
        Note("install and initialise " + name);
        gauge_[g]->Install();
        model_.Install(g);
        Initialize(g);
      }
    } else {
      switch (values_.Pick(3)) {
        case 0:
          Note("kill " + name);
          gauge_[g]->Kill();
          model_.Kill(g);
          break;
        case 1:
          Note("initialise " + name + " again");
          Initialize(g);
          break;
        default:
          Note("unload " + name + " while installed");
          Unload(g);
          break;
      }
    }
  }

  void PutTableFile(int which) {
    Note("table file " + std::to_string(which));
    const fs::path path = scratch_.path() / "gauges" / "turvane.cfg";
    std::error_code ignored;
    // The path may hold a file or a folder from an earlier call, so either is removed first;
    // finding nothing there is no error.
    fs::remove_all(path, ignored);
    const char* text = kTableFiles[which].text;
    // The file is written in binary mode to keep the \r\n and 0x1a bytes as they stand, and the
    // temporary stream closes at the end of its statement, before a gauge can read the file.
    if (text && std::string(text) == "/") fs::create_directory(path);
    else if (text) std::ofstream(path, std::ios::binary) << text;
    // No lamp changes here: the model looks at the file only at an initialisation or when a
    // selection closes.
    model_.table_file = which;
  }

  void FillRecord(uint8_t* record) {
    for (int i = 0; i < 256; ++i) record[i] = uint8_t(random_());
  }

  // Whatever the step did, the panel matches the model.
  void Check(const std::string& when) {
    std::string where = "seed " + std::to_string(seed_) + ", " + (when.empty() ? "after step " +
                        std::to_string(step_) : when) + "; the last steps:";
    for (const std::string& s : recent_) where += "\n  " + s;
    // Attaches the seed and the recent steps to every failure reported below in this function.
    SCOPED_TRACE(where);

    const std::vector<KeyEvent>& sent = host_.key_events();
    events_ += long(sent.size());
    EXPECT_EQ(sent, model_.events);
    // Both lists are emptied after the comparison, so each check covers only the events since the
    // one before.
    host_.ClearKeyEvents();
    model_.events.clear();

    for (size_t i = 0; i < 256; ++i) {
      // The two permitted words are skipped in both records, since address 0x7f may point to
      // either.
      if (i == 12 || i == 13 || i == 52 || i == 53) continue;
      if (host_.engine_record()[i] != engine_before_[i]) ADD_FAILURE() << "engine record byte " << i << " changed";
      if (side_record_[i] != side_before_[i]) ADD_FAILURE() << "byte " << i << " of the other record changed";
    }

    for (int g = 0; g < kGauges; ++g) {
      if (!model_.installed[g]) continue;
      host::Module& m = *gauge_[g];
      const Model::Shown& s = model_.shown[g];
      switch (g) {
        // A NaN needle also fails these limits, because a comparison with NaN is false.
        case kMph: EXPECT_LE(m.element(1).value, 300.0); break;
        case kEgt:
          EXPECT_GE(m.element(1).value, 0.0);
          EXPECT_LE(m.element(1).value, 982.0);
          break;
        case kDial:
          EXPECT_GE(m.element(1).value, 0.0);
          EXPECT_LE(m.element(1).value, 16666.5);
          break;
        case kCrank:
          ExpectShown(s.a, m.element(1).icon_index, "crank picture");
          break;
        case kKnob:
          ExpectShown(s.a, m.element(1).icon_index, "knob picture");
          // Compared even before the first frame after a reinstall, unlike the pictures: the flag
          // survives a kill and is reset only by an unload.
          EXPECT_EQ(m.element(2).hidden(), model_.readout_hidden) << "readout shown or hidden";
          EXPECT_LE(m.element(2).text.size(), 6u);
          break;
        case kAutopilot:
          ExpectShown(s.a, m.element(3).icon_index, "centre button");
          ExpectShown(s.b, m.element(4).icon_index, "right button");
          break;
        case kBoost:
          EXPECT_EQ(testing_support::LitLamps(m), LampName(model_.lamp));
          ExpectShown(s.a, m.element(5).icon_index, "digit window");
          ExpectShown(s.b, m.element(6).icon_index, "stage switch");
          break;
        default: break;
      }
    }
  }

  // Entered first and left last: the boost gauge's files live here.
  testing_support::ScratchDirectory scratch_{"ostrel_panel_"};
  // Must stay declared before values_, which keeps a reference to it; members are built in the
  // order of declaration.
  std::mt19937 random_;
  Values values_;
  unsigned seed_ = 0;
  host::Host host_;
  std::array<host::Module*, kGauges> gauge_{};
  Model model_;
  std::array<uint8_t, 256> side_record_{}, side_before_{}, engine_before_{};
  std::deque<std::string> recent_;
  long step_ = 0, frames_ = 0, clicks_ = 0, events_ = 0, loads_ = 0, lifecycles_ = 0;
};

TEST(RandomPanel, EveryGaugeDoesWhatItsModelSays) {
  long steps = EnvNumber("OSTREL_RANDOM_PANEL_STEPS", 3000);
  unsigned seed = unsigned(EnvNumber("OSTREL_RANDOM_PANEL_SEED", 1));
  RandomPanel panel(seed);
  try {
    panel.Run(steps);
  } catch (const host::HostError& e) {
    // An exception leaves Run before its summary and outside Check's trace, so the seed is given
    // here to let the run be repeated.
    FAIL() << "seed " << seed << ": the host reports " << e.what();
  }
}

}  // namespace random_panel_test
