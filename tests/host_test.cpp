// The stand-in host itself: what it says about files that are not gauge
// modules, and what a module sees of its records once loaded.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/fpu.h"
#include "tests/support/gauge_test.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::ModulePath;
using testing_support::Words;

std::string LoadError(const std::string& path) {
  host::Host host;
  try {
    host.Load(path);
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "";
}

TEST(Host, NamesTheFileItCannotLoad) {
  std::string missing = ModulePath("No.Such_Module");
  // Named in full, in the platform's form.
  EXPECT_THAT(LoadError(missing), HasSubstr(std::filesystem::path(missing).make_preferred().string()));
  EXPECT_THAT(LoadError(missing), HasSubstr("no such file"));

  std::string junk = (std::filesystem::temp_directory_path() / "ostrel_not_a_module.gau").string();
  std::ofstream(junk, std::ios::binary) << "MZ this is not a library";
  EXPECT_THAT(LoadError(junk), HasSubstr(junk));
  std::filesystem::remove(junk);
}

#if !defined(_WIN32)
TEST(Host, RefusesALibraryThatIsNotAGaugeModule) {
  std::string shim = testing_support::ModuleDir() + "/libostrel_win32shim.so";
  EXPECT_THAT(LoadError(shim), HasSubstr("is not a gauge module: it does not export Linkage"));
}
#endif

TEST(Host, HandsTheModuleItsServicesThroughItsLinkage) {
  host::Host host;
  host::Module& m = host.Load(ModulePath("Pelk.Ostrel_MPH"));
  std::vector<uint32_t> header = Words(m.header(), 22);
  EXPECT_EQ(header[0], 610u);
  EXPECT_EQ(header[10], 0u);
  EXPECT_EQ(header[11], 100u);
  for (int w = 12; w < 22; ++w) EXPECT_EQ(header[w], 0u) << "header word " << w + 1;
  for (int w = 3; w <= 9; ++w) EXPECT_NE(header[w], 0u) << "routine in header word " << w + 1;
  EXPECT_TRUE(host.calls().empty()) << "ModuleStart calls nothing";
}

TEST(Host, KeepsSeveralModulesApart) {
  host::Host host;
  host::Module& egt = host.Load(ModulePath("Pelk.Ostrel_EGT"));
  host::Module& mph = host.Load(ModulePath("Pelk.Ostrel_MPH"));
  egt.Start();
  host.SetNumber(0x3d, 100);
  egt.Frame();
  EXPECT_FALSE(mph.installed());
  host.Unload(egt);
  EXPECT_EQ(host.modules().size(), 1u);
  mph.Start();
  mph.Frame();
  EXPECT_NEAR(mph.element(1).value, 115.1, 1e-9);
}

// The log keeps the latest calls, however long the host runs, and says how
// many it dropped; what an action made is read exactly as before.
TEST(Host, KeepsTheLatestCallsAndSaysHowManyWentMissing) {
  host::Host host;
  host::Module& mph = host.Load(ModulePath("Pelk.Ostrel_MPH"));
  mph.Start();
  host.ClearCalls();
  mph.Frames(1500);  // three calls a frame
  ASSERT_EQ(host.calls().size(), 4097u);
  EXPECT_EQ(host.calls().front().text, "(404 earlier calls not kept)");
  EXPECT_EQ(host.calls()[1].text, "DrawElements(root)");  // call 404 ends a frame
  EXPECT_EQ(host.calls().back().text, "DrawElements(root)");
  EXPECT_THAT(host.CallsDuring([&] { mph.Frame(); }),
              ElementsAre("UpdateElements(root)", "GenerateElements(root, 0)", "DrawElements(root)"));
  host.ClearCalls();
  EXPECT_TRUE(host.calls().empty());
}

// Gauge code runs with the x87 unit rounding to double precision, whatever
// the host's own setting, and the host gets its setting back afterwards.
// The fixture's text callback shows the precision it sees.
TEST(Host, RunsGaugeCodeAtDoublePrecisionAndRestoresItsOwn) {
  using namespace host::fpu;
  const uint16_t original = ControlWord();
  for (uint16_t own : {kPrecision24, kPrecision53, kPrecision64}) {
    SCOPED_TRACE("host precision field " + std::to_string(own >> 8));
    host::Host host;
    host.SetInteger(0xF00D, 9);  // the fixture's mode: show the precision
    host::Module& rogue = host.Load(testing_support::FixturePath("Rogue"));
    const uint16_t word = uint16_t((original & ~kPrecisionMask) | own);
    SetControlWord(word);
    rogue.Start();
    rogue.Frame();
    const uint16_t after = ControlWord();
    SetControlWord(original);
    EXPECT_EQ(rogue.element(2).text, "53");
    EXPECT_EQ(after, word);
  }
}

#if defined(_WIN32)
// The module's entry point, as the loader calls it, answers 1 to every
// notification, thread ones included.
TEST(Host, EntryRoutineAnswersOneToEveryNotification) {
  HMODULE module = LoadLibraryA(ModulePath("Pelk.Ostrel_MPH").c_str());
  ASSERT_NE(module, nullptr);
  auto* base = reinterpret_cast<uint8_t*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  auto entry = reinterpret_cast<BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID)>(base + nt->OptionalHeader.AddressOfEntryPoint);
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) EXPECT_EQ(entry(module, reason, nullptr), TRUE);
  FreeLibrary(module);
}
#endif

}  // namespace host_test
