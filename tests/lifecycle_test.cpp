// The service calls of the common lifecycle (frame/lifecycle.h), for every
// module of the pack: the calls each routine makes in every gauge, written
// once, and one row per module with what that gauge adds at the lifecycle's
// hooks and what its elements' callbacks call while the host updates them.
// Each module runs in a host that has loaded and started the modules a
// panel loads before it (the knob finds its crank), every variable at 0.
#include "ostrel/modules.h"
#include "tests/support/gauge_test.h"

namespace lifecycle_test {

using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

// One module's additions to the common calls, each in the order it makes them.
struct Row {
  const char* module;
  const char* size;                       // the root image's, as InstallMouseAreas gets it
  Calls after_install_elements;
  Calls after_register_mouse_areas;
  Calls before_initialize_elements;
  Calls after_initialize_elements;
  Calls before_update_elements;
  Calls while_update_elements;            // the elements' callbacks
  Calls after_kill_elements;
};

const Row kRows[] = {
    {.module = "Pelk.Ostrel_MPH", .size = "302x338"},
    {.module = "Pelk.Ostrel_EGT", .size = "302x302",
     .after_register_mouse_areas = {"InitializeVariable(0x15e)", "InitializeVariable(0x83)"},
     .before_initialize_elements = {"LookupVariable(0x83)"},
     .while_update_elements = {"LookupVariable(0x15e)", "LookupVariable(0x83)"}},
    {.module = "Pelk.Ostrel_Autopilot", .size = "300x137",
     .after_register_mouse_areas = {"DisableThreadLibraryCalls(module)"},
     // The event goes out before any variable is bound.
     .after_initialize_elements = {"TriggerKeyEvent(0x100ff, 0)", "InitializeVariable(0x67)",
                                   "InitializeVariable(0x6a)", "InitializeVariable(0x6c)"},
     .before_update_elements = {"LookupVariable(0x67)", "LookupVariable(0x6a)", "LookupVariable(0x6c)"}},
    {.module = "Pelk.Ostrel_Dial", .size = "302x302",
     .after_register_mouse_areas = {"DisableThreadLibraryCalls(module)"},
     .after_initialize_elements = {"InitializeVariable(0x10)", "InitializeVariable(0x12)",
                                   "InitializeVariable(0x11)"},
     .before_update_elements = {"LookupVariable(0x10)", "LookupVariable(0x12)", "LookupVariable(0x11)"}},
    {.module = "Pelk.Ostrel_ADF_Crank", .size = "59x54",
     .after_register_mouse_areas = {"RegisterNamedVariable(value, 0x13, \"ostrel_adf_crank_pos\")"},
     .after_kill_elements = {"UnregisterNamedVariable(\"ostrel_adf_crank_pos\")"}},
    {.module = "Pelk.Ostrel_ADF_Knob2", .size = "38x38",
     .after_register_mouse_areas = {"DisableThreadLibraryCalls(module)"},
     .after_initialize_elements = {"InitializeNamedVariable(variable, \"ostrel_adf_crank_pos\")"}},
    {.module = "Pelk.Ostrel_ADF_Ident", .size = "48x48"},
    // The peak gate (0x83) is 0 here; at 1 the gauge also reads the scale
    // first (boost_panel_test.cpp).
    {.module = "boostgauge", .size = "78x95",
     .after_install_elements = {"InitializeVariable(0x156)", "InitializeVariable(0x7f)", "InitializeVariable(0x80)",
                                "InitializeVariable(0x88)", "InitializeVariable(0x98)", "InitializeVariable(0x83)",
                                "InitializeVariable(0x4a)"},
     .while_update_elements = {"LookupVariable(0x83)", "LookupVariable(0x4a)", "LookupVariable(0x156)",
                               "LookupVariable(0x80)", "LookupVariable(0x7f)", "LookupVariable(0x88)",
                               "LookupVariable(0x98)"}},
};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A row for a module that has left the pack.
TEST(LifecycleRows, NameOnlyModulesOfThePack) { testing_support::ExpectRowsNameOnlyPackModules(kRows); }

using Lifecycle = testing_support::PackModuleTest;

TEST_P(Lifecycle, EachRoutineMakesTheCommonCallsAndTheGaugesOwn) {
  const Row* row = testing_support::RowFor(kRows, GetParam());
  ASSERT_NE(row, nullptr) << GetParam() << " has no row in this test";
  host::Module& gauge = LoadModule();

  const Calls query = {"QueryElements(root)"};
  const Calls install = Join({{"InstallElements(root, module)"}, row->after_install_elements,
                              {std::string("InstallMouseAreas(areas, header, ") + row->size + ")",
                               "RegisterMouseAreas(areas, header)"},
                              row->after_register_mouse_areas});
  const Calls initialize =
      Join({row->before_initialize_elements, {"InitializeElements(root)"}, row->after_initialize_elements});
  const Calls update = Join({row->before_update_elements, {"UpdateElements(root)"}, row->while_update_elements});
  const Calls frame = Join({update, {"GenerateElements(root, 0)", "DrawElements(root)"}});
  const Calls kill = Join({{"UnregisterMouseAreas(areas, header)", "KillElements(root)"}, row->after_kill_elements});

  EXPECT_THAT(host_.CallsDuring([&] { gauge.Query(); }), ElementsAreArray(query));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Install(); }), ElementsAreArray(install));
  EXPECT_TRUE(gauge.areas_registered());
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Initialize(); }), ElementsAreArray(initialize));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Update(); }), ElementsAreArray(update));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Frame(); }), ElementsAreArray(frame));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Generate(0xdeadbeef); }),
              ElementsAreArray(Calls{"GenerateElements(root, 3735928559)"}));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Query(); }), ElementsAreArray(query));
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Kill(); }), ElementsAreArray(kill));
  EXPECT_FALSE(gauge.areas_registered());
  // Installed again after a kill, the same calls as the first time.
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Install(); gauge.Initialize(); }),
              ElementsAreArray(Join({install, initialize})));
  EXPECT_TRUE(gauge.areas_registered());
  EXPECT_THAT(host_.CallsDuring([&] { gauge.Frame(); }), ElementsAreArray(frame));
}

INSTANTIATE_TEST_SUITE_P(Modules, Lifecycle, ::testing::ValuesIn(ostrel::kPackModules), testing_support::ModuleTestName);

}  // namespace lifecycle_test
