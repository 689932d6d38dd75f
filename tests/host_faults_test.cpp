// What the stand-in host reports when a module misuses the panel services,
// through the Rogue fixture (tests/fixtures/rogue/), which misbehaves in the
// way its mode variable asks: one fault, named with the module file and the
// routine it happened in, and a host that carries on afterwards.  Also what
// the host refuses its own user: routines out of order, a module file loaded
// twice, a repeat interval that is not a number of frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/fpu.h"
#include "host/host.h"
#include "host/library.h"
#include "tests/support/module_path.h"

namespace host_faults_test {

using ::testing::ElementsAre;

constexpr uint32_t kModeToken = 0xF00D;

std::string RoguePath() { return testing_support::FixturePath("Rogue"); }

// The message of the HostError the action raises, or "" when it raises none.
template <class Action>
std::string FaultOf(Action action) {
  try {
    action();
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "";
}

struct Misuse {
  uint32_t    mode;
  const char* routine;   // the gauge routine the host names
  std::string report;    // the fault, as the host words it
};

// The fault of a module that sets the x87 unit rounding toward zero: from
// the control word gauge code is entered with (double precision, as the
// host sets it; all of it, under valgrind, which keeps no precision field).
std::string RoundingLeftTowardZero() {
  host::GaugePrecision precision;
  const uint16_t entered = host::fpu::ControlWord();
  return "the x87 control word was left changed, " + host::Hex(entered, 4) + " to " +
         host::Hex(entered | 0x0c00u, 4);
}

const Misuse kMisuses[] = {
    { 1, "InitializeGauge", "LookupVariable on variable 0xbad, which was never bound" },
    { 2, "InstallGauge",    "mouse area 1 is a child outside any parent" },
    { 3, "InstallGauge",    "the mouse-area list has no end record" },
    { 4, "InstallGauge",    "bitmap 999 is not in the module" },
    { 5, "UpdateGauge",     "a text callback wrote more than 4 characters and the terminator" },
    { 6, "InstallGauge",    "element 1: calibration values are not ascending" },
    { 7, "InstallGauge",    "InstallElements was given a handle that is not the module's" },
    {13, "UpdateGauge",     RoundingLeftTowardZero() },
    {15, "InstallGauge",    "element 1: its failure list has no end record" },
    {16, "InstallGauge",    "element 2: its selection table has no end record" },
    {17, "InstallGauge",    "element 1: implausible calibration point count 4294967295" },
};

TEST(HostFaults, EachMisuseIsReportedOnceWithTheModuleAndTheRoutine) {
  for (const Misuse& m : kMisuses) {
    SCOPED_TRACE("mode " + std::to_string(m.mode));
    host::Host host;
    host.SetInteger(kModeToken, m.mode);
    host::Module& rogue = host.Load(RoguePath());
    EXPECT_EQ(FaultOf([&] { rogue.Start(); rogue.Frame(); }),
              RoguePath() + ", during " + m.routine + ":\n  " + m.report);

    // The fault is the module's alone: the gauge can still be killed and
    // unloaded, and the host runs another module, and this one behaving.
    EXPECT_EQ(FaultOf([&] { rogue.Kill(); }), "");
    EXPECT_EQ(FaultOf([&] { host.Unload(rogue); }), "");
    host::Module& airspeed = host.Load(testing_support::ModulePath("Pelk.Ostrel_MPH"));
    EXPECT_EQ(FaultOf([&] { airspeed.Start(); airspeed.Frames(2); }), "");
    host.SetInteger(kModeToken, 0);
    host::Module& again = host.Load(RoguePath());
    EXPECT_EQ(FaultOf([&] { again.Start(); again.Frames(2); again.Kill(); }), "");
  }
}

// What a user of the host may not ask, each refused with a HostError that
// names the module and what was asked, leaving host and module as they were.
TEST(HostFaults, RefusesWhatWouldBreakTheModuleOrTheHost) {
  const std::string path = RoguePath();
  const std::string dir = testing_support::kFixtureDir;
  const std::string dot = dir + "/./Rogue" + host::kModuleSuffix;
  const std::string up = dir + "/../fixtures/Rogue" + host::kModuleSuffix;
  auto loaded_already = [&](const std::string& as) {
    return "cannot load gauge module " + as + ": it is loaded already, as " + path +
           "; a module file is loaded once at a time, since every load of it shares its records";
  };
  struct Refusal {
    const char* what;
    std::function<void(host::Host&, host::Module&)> action;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"an update before InstallGauge", [](auto&, auto& r) { r.Update(); }, path + ": UpdateGauge before InstallGauge"},
      {"InitializeGauge before InstallGauge", [](auto&, auto& r) { r.Initialize(); },
       path + ": InitializeGauge before InstallGauge"},
      {"an update before InitializeGauge", [](auto&, auto& r) { r.Query(); r.Install(); r.Update(); },
       path + ": UpdateGauge before InitializeGauge"},
      {"a draw before InitializeGauge", [](auto&, auto& r) { r.Install(); r.Draw(); },
       path + ": DrawGauge before InitializeGauge"},
      {"a frame before InitializeGauge", [](auto&, auto& r) { r.Install(); r.Frame(); },
       path + ": a frame before InitializeGauge"},
      {"a click before InitializeGauge", [](auto&, auto& r) { r.Install(); r.Click(5, 5); },
       path + ": a mouse click before InitializeGauge"},
      {"an update after a reinstall", [](auto&, auto& r) { r.Start(); r.Kill(); r.Install(); r.Update(); },
       path + ": UpdateGauge before InitializeGauge"},
      {"an update after KillGauge", [](auto&, auto& r) { r.Start(); r.Kill(); r.Update(); },
       path + ": UpdateGauge before InstallGauge"},
      {"a second install", [](auto&, auto& r) { r.Start(); r.Install(); },
       path + ": InstallGauge while the gauge is installed; KillGauge first"},
      {"a kill without an install", [](auto&, auto& r) { r.Kill(); }, path + ": KillGauge before InstallGauge"},
      {"repeat interval 0", [](auto& h, auto& r) { r.Start(); h.repeat_interval = 0; r.Frame(); },
       path + ": a frame with Host::repeat_interval 0; updates between repeats of a held button are 1 or more"},
      {"repeat interval -3", [](auto& h, auto& r) { r.Start(); h.repeat_interval = -3; r.Frame(); },
       path + ": a frame with Host::repeat_interval -3; updates between repeats of a held button are 1 or more"},
      {"the file again, as it was named", [&](auto& h, auto&) { h.Load(path); }, loaded_already(path)},
      {"the file again, through ./", [&](auto& h, auto&) { h.Load(dot); }, loaded_already(dot)},
      {"the file again, through ../", [&](auto& h, auto&) { h.Load(up); }, loaded_already(up)},
      {"the file again, in another host", [&](auto&, auto&) { host::Host other; other.Load(dot); },
       loaded_already(dot)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    host::Host host;
    host.SetInteger(kModeToken, 0);
    host::Module& rogue = host.Load(path);
    EXPECT_EQ(FaultOf([&] { r.action(host, rogue); }), r.message);

    // Nothing was done: the module runs its lifecycle and goes cleanly, and
    // then its file loads under any name.
    host.repeat_interval = 1;
    EXPECT_EQ(host.modules().size(), 1u);
    EXPECT_EQ(FaultOf([&] {
                if (!rogue.installed()) rogue.Install();
                rogue.Initialize();
                rogue.Frames(2);
                host.Unload(rogue);
                host.Unload(host.Load(dot));
              }),
              "");
  }
}

TEST(HostFaults, BehavingRogueRunsItsWholeLifecycle) {
  host::Host host;
  host.SetInteger(kModeToken, 0);
  host.SetNumber(0x3d, 70.0);
  host::Module& rogue = host.Load(RoguePath());
  EXPECT_THAT(host.CallsDuring([&] { rogue.Query(); }),
              ElementsAre("InitializeVariable(0xf00d)", "LookupVariable(0xf00d)", "QueryElements(root)"));
  rogue.Install();
  rogue.Initialize();
  rogue.Frames(3);
  EXPECT_EQ(rogue.element(2).text, "OK");
  EXPECT_NEAR(rogue.element(1).value, 70.0, 1e-9);
  EXPECT_TRUE(rogue.areas_registered());
  rogue.Kill();
  EXPECT_FALSE(rogue.installed());
  EXPECT_EQ(FaultOf([&] { host.Unload(rogue); }), "");
}

// A failure list or selection table without its end record is the module's
// fault at install, and the host reads nothing of it afterwards: not while a
// failure is active, nor while a selection is drawn.
TEST(HostFaults, AListWithoutItsEndIsNotReadPastIt) {
  for (uint32_t mode : {15u, 16u}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    host::Host host;
    host.SetInteger(kModeToken, mode);
    host::Module& rogue = host.Load(RoguePath());
    EXPECT_NE(FaultOf([&] { rogue.Start(); }), "");
    host.SetFailure(1, true);
    host.selection = 0x13;
    EXPECT_EQ(FaultOf([&] { rogue.Initialize(); rogue.Frames(2); rogue.Render(); }), "");
    EXPECT_EQ(rogue.element(2).text, "OK");
  }
}

// Mouse-area boxes are any 32-bit numbers: areas far outside the gauge,
// whose places, added up from their parents', leave 32 bits, are no fault
// and answer no point of the gauge.
TEST(HostFaults, AreasFarOutsideTheGaugeAnswerNoPointOfIt) {
  host::Host host;
  host.SetInteger(kModeToken, 14);
  host::Module& rogue = host.Load(RoguePath());
  EXPECT_EQ(FaultOf([&] { rogue.Start(); rogue.Frame(); }), "");
  ASSERT_EQ(rogue.areas().size(), 3u);
  for (int x : {0, 150, rogue.width() - 1})
    for (int y : {0, 150, rogue.height() - 1}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const host::AreaHit hit = rogue.HitTest(x, y);
      EXPECT_EQ(std::make_tuple(hit.area, hit.help), std::make_tuple(-1, 0xa201u));
      rogue.Click(x, y);
    }
  EXPECT_TRUE(host.key_events().empty());
  // Where the far parent lies, and beyond every area.
  EXPECT_EQ(rogue.HitTest(INT_MAX, INT_MIN + 50).help, 0xa201u);
  EXPECT_EQ(rogue.HitTest(INT_MAX, INT_MAX).help, 0u);
  EXPECT_EQ(rogue.HitTest(INT_MIN, INT_MIN).help, 0u);
}

// What the host reads of a module's exported records before any of its
// code runs, spoilt one way at a time in the loaded file's own records (the
// test holds the library open, so the host's load finds the same records):
// each is refused at the load, naming the file, and nothing of it runs.
TEST(HostFaults, ExportedRecordsTheSimulatorCannotReadAreRefusedAtLoad) {
  const std::string path = RoguePath();
  std::string error;
  void* library = host::library::Open(std::filesystem::path(path), error);
  ASSERT_NE(library, nullptr) << error;
  auto* linkage = static_cast<frame::LinkageRecord*>(host::library::Symbol(library, "Linkage"));
  auto* imports = static_cast<frame::ImportTableRecord*>(host::library::Symbol(library, "ImportTable"));
  ASSERT_TRUE(linkage && imports);
  const frame::LinkageRecord kept_linkage = *linkage;
  const frame::ImportTableRecord kept_imports = *imports;
  frame::GaugeHeader header = *linkage->gauges[0];
  frame::ElementHeader* const no_root = nullptr;

  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"another module kind", [&] { linkage->kind = 0x12; }, " is not a gauge module: its Linkage gives module kind 0x12"},
      {"another service table", [&] { imports->id = 0xE; },
       " is not a gauge module: its ImportTable asks for table 0xe, not the panel services"},
      {"no end pair", [&] { imports->end[1] = 1; },
       ": its ImportTable does not end with an empty pair after the panel services"},
      {"no gauge", [&] { linkage->gauges[0] = nullptr; }, " holds no gauge"},
      {"a second gauge", [&] { linkage->gauges[1] = linkage->gauges[0]; },
       ": its Linkage lists a second gauge, or its list of gauges lacks its 0"},
      {"another header version", [&] { header.version = 600; linkage->gauges[0] = &header; },
       ": gauge header version 600, expected 610"},
      {"no root element", [&] { header.root_cell = &no_root; linkage->gauges[0] = &header; },
       ": the gauge has no root element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    header = *kept_linkage.gauges[0];
    c.spoil();
    host::Host host;
    EXPECT_EQ(FaultOf([&] { host.Load(path); }), path + c.message);
    EXPECT_TRUE(host.modules().empty());
    *linkage = kept_linkage;
    *imports = kept_imports;
  }
  host::Host host;
  EXPECT_EQ(FaultOf([&] { host.Load(path); }), "");
  host::library::Close(library);
}

#if !defined(_WIN32)
// The slot's arguments are unknown, so the host cannot return to the module:
// it stops the program.  Natively only, where the test program forks for it.
TEST(HostFaultsDeathTest, UnusedServiceSlotStopsTheProgramNamingTheSlot) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        host::Host host;
        host.SetInteger(kModeToken, 8);
        host.Load(RoguePath()).Start();
      },
      "Rogue\\.so called panel service slot 0, which no gauge calls");
}
#endif

}  // namespace host_faults_test
