// Every module loaded, started, run, killed, installed again and unloaded
// over and over in one host: each cycle must give back all it took.  Memory
// lost outright is what LeakSanitizer (the native test run) and valgrind
// (scripts/valgrind.sh) report at exit; this test checks that memory still
// held does not grow with the cycles either, and that nothing the host
// keeps for a module (its named variables, its bindings) outlives it.
#include <cstdlib>

#include "ostrel/modules.h"
#include "tests/support/gauge_test.h"
#include "tests/support/scratch_directory.h"

#if defined(_WIN32)
#include <malloc.h>
#elif defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();   // AddressSanitizer's allocator
#else
#include <malloc.h>
#endif

namespace load_cycle_test {

constexpr const auto& kModules = ostrel::kPackModules;   // in load order

// Bytes the program's heap holds now.
size_t HeapInUse() {
#if defined(_WIN32)
  size_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK)
    if (entry._useflag == _USEDENTRY) used += entry._size;
  return used;
#elif defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST(LoadKillCycles, HoldNoMoreAfterManyCyclesThanAfterOne) {
  testing_support::ScratchDirectory scratch("ostrel_cycles_");   // the boost gauge's files
  host::Host host;
  auto cycle = [&] {
    // All eight at once, the crank before the knob so that the knob binds.
    std::vector<host::Module*> loaded;
    for (const char* name : kModules) {
      host::Module& m = host.Load(testing_support::ModulePath(name));
      m.Start();
      m.Frames(2);
      m.Click(m.width() / 3, m.height() / 3);
      loaded.push_back(&m);
    }
    for (host::Module* m : loaded) {
      m->Kill();
      m->Install();
      m->Initialize();
      m->Frame();
    }
    for (host::Module* m : loaded) host.Unload(*m);   // killed by the unload
    host.ClearCalls();
    host.ClearKeyEvents();
  };

  for (int i = 0; i < 3; ++i) cycle();   // the first cycles fill caches that stay
  const size_t held = HeapInUse();
  for (int i = 0; i < 12; ++i) cycle();
  EXPECT_LE(HeapInUse(), held + 4096) << "after 12 more cycles";
  EXPECT_TRUE(host.modules().empty());
  EXPECT_EQ(host.FindNamed("ostrel_adf_crank_pos"), nullptr);
}

}  // namespace load_cycle_test
