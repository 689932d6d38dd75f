/*
** ostrel_bench -- what one panel frame of each gauge costs in the stand-in
** host, split into the gauge's own code and the host's, and whether the host
** allocates memory in a frame.
**
**   ostrel_bench [MODULE-DIR|MODULE] [FRAMES]
**   ostrel_bench --allocations [MODULE-DIR|MODULE] [FRAMES]
**   ostrel_bench --help | --version
**
** A frame is UpdateGauge (variables, callbacks, needle placement),
** GenerateGauge and DrawGauge, run through the host.  The gauge's own cost is
** the same frame replayed without the host: the module's routines and the
** callbacks the host would call, against a service table whose entries only
** return; the host's cost is the difference.  Both are timed in the same run,
** and so is a full render of the gauge's picture; the ratios are what to
** compare, times on a shared machine are noisy.  For exact counts run it
** under valgrind --tool=callgrind (host/README.md).
**
** --allocations runs FRAMES (500) frames of each module, its variables
** changing, and counts the host's heap allocations during them: any at all
** is a failure.  The build runs it as a test.
**
** Modules are every shared object in MODULE-DIR (the build's module folder
** by default), or the one MODULE file named.  The bench runs in a scratch folder of its own, removed
** afterwards, so a gauge that writes files (the boost gauge's table report)
** leaves nothing where the bench was started.
**
** Exit status: 0 done (no allocation); 1 an allocation in a frame, or a host
** error; 2 a usage error.
*/
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "frame/variables.h"
#include "host/fpu.h"
#include "host/host.h"
#include "host/library.h"
#include "bench/module_dir.h"
#include "ostrel/version.h"

// ---- counting the heap allocations of the program ------------------------------

namespace {
bool counting = false;
long allocations = 0;

void* Allocate(size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// ---- the frame without the host ---------------------------------------------------

frame::Word GAUGE_CALL One(frame::ElementHeader*) { return 1; }
frame::Word GAUGE_CALL OneHandle(frame::ElementHeader*, frame::ModuleHandle) { return 1; }
frame::Word GAUGE_CALL OnePhase(frame::ElementHeader*, uint32_t) { return 1; }
frame::Word GAUGE_CALL OneAreas(frame::MouseArea*, const frame::GaugeHeader*, const uint32_t*) { return 1; }
frame::Word GAUGE_CALL OneList(frame::MouseArea*, const frame::GaugeHeader*) { return 1; }
frame::Word GAUGE_CALL OneEvent(uint32_t, uint32_t) { return 1; }
frame::Word GAUGE_CALL OneRegister(void*, uint32_t, const char*) { return 1; }
frame::Word GAUGE_CALL OneVariable(frame::ModuleVariable*) { return 1; }
frame::Word GAUGE_CALL OneNamed(frame::ModuleVariable*, const char*) { return 1; }
frame::Word GAUGE_CALL OneName(const char*) { return 1; }

frame::PanelServices BareServices() {
  frame::PanelServices s{};
  s.query_elements = One;
  s.install_elements = OneHandle;
  s.initialize_elements = One;
  s.update_elements = One;
  s.generate_elements = OnePhase;
  s.draw_elements = One;
  s.kill_elements = One;
  s.install_mouse_areas = OneAreas;
  s.register_mouse_areas = OneList;
  s.unregister_mouse_areas = OneList;
  s.trigger_key_event = OneEvent;
  s.register_named_variable = OneRegister;
  s.initialize_variable = OneVariable;
  s.initialize_named_variable = OneNamed;
  s.lookup_variable = OneVariable;
  s.unregister_named_variable = OneName;
  return s;
}

// The gauge's own code of one frame: its three routines, and in between every
// callback the host's element update would call, with the variables as the
// host last left them.
__attribute__((noinline)) void BareFrame(const host::Module& m) {
  const frame::GaugeHeader* g = m.header();
  g->update();
  for (const host::Element* e : m.elements()) {
    switch (e->kind()) {
      case frame::kNeedle:
        if (e->needle()->callback) e->needle()->callback(&e->needle()->source);
        break;
      case frame::kIcon:
        if (e->icon()->callback) e->icon()->callback(&e->icon()->source);
        break;
      case frame::kString:
        if (e->string()->callback) e->string()->callback(frame::VariableNumber(e->string()->source[0]));
        break;
      default:
        break;
    }
  }
  g->generate(0);
  g->draw();
}

// What changes between frames: the variables the gauges read, so that
// needles move, texts change and the boost sum runs over new inputs.
void Vary(host::Host& host, int i) {
  host.SetNumber(0x3d, i % 300);
  host.SetNumber(0x156, 8000.0 + (i % 5000));
  host.SetNumber(0x15e, (i % 7) * 0.25);
  host.SetNumber(0x4a, 900.0 + (i % 200));
  host.SetInteger(0x10, 0x100 + uint32_t(i % 0x99));
}

struct Timing {
  std::string module;
  double frame_ns, gauge_ns, render_ns;
};

double Nanoseconds(Clock::duration d, int count) {
  return std::chrono::duration<double, std::nano>(d).count() / count;
}

Timing Time(host::Host& host, host::Module& m, int frames) {
  auto* imports = static_cast<frame::ImportTableRecord*>(host::library::Symbol(m.handle(), "ImportTable"));
  frame::PanelServices bare = BareServices();
  Timing t{std::filesystem::path(m.path()).stem().string(), 1e300, 1e300, 0};
  // Rounds of each kind in turn, the fastest of each kept: a busy machine
  // only ever makes a round slower.
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
      Vary(host, i);
      m.Frame();
    }
    t.frame_ns = std::min(t.frame_ns, Nanoseconds(Clock::now() - start, frames));

    frame::PanelServices* hosted = imports->services;
    imports->services = &bare;
    start = Clock::now();
    {
      host::GaugePrecision precision;
      for (int i = 0; i < frames; ++i) {
        Vary(host, i);
        BareFrame(m);
      }
    }
    t.gauge_ns = std::min(t.gauge_ns, Nanoseconds(Clock::now() - start, frames));
    imports->services = hosted;
  }
  int renders = std::max(1, frames / 200);
  auto start = Clock::now();
  for (int i = 0; i < renders; ++i) m.Render();
  t.render_ns = Nanoseconds(Clock::now() - start, renders);
  return t;
}

int Usage(FILE* out, int status) {
  std::fprintf(out,
               "usage: ostrel_bench [MODULE-DIR|MODULE] [FRAMES]\n"
               "       ostrel_bench --allocations [MODULE-DIR|MODULE] [FRAMES]\n"
               "Times each gauge's frames, its own code against the host's, or with\n"
               "--allocations fails if the host allocates memory in a frame.\n");
  return status;
}

// The folder the bench runs in, made fresh and removed at the end.
struct Scratch {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ostrel_bench." + std::to_string(getpid()));
  Scratch() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
};

int Run(int argc, char** argv) {
  bool count_allocations = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(stdout, 0);
    if (a == "--version") {
      std::printf("ostrel_bench %s\n", OSTREL_VERSION);
      return 0;
    }
    if (a == "--allocations") count_allocations = true;
    else if (!a.empty() && a[0] == '-') return Usage(stderr, 2);
    else args.push_back(a);
  }
  if (args.size() > 2) return Usage(stderr, 2);
  std::string dir = args.size() > 0 ? args[0] : BuildModuleDir();
  int frames = count_allocations ? 500 : 20000;
  if (args.size() > 1) {
    char* end = nullptr;
    long n = std::strtol(args[1].c_str(), &end, 10);
    if (*end || n < 1 || n > 100000000) {
      std::fprintf(stderr, "ostrel_bench: FRAMES must be a whole number from 1 to 100000000, not %s\n", args[1].c_str());
      return 2;
    }
    frames = int(n);
  }

  std::error_code error;
  std::vector<std::string> paths;
  if (std::filesystem::is_regular_file(dir)) paths.push_back(std::filesystem::absolute(dir).string());
  else for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == host::kModuleSuffix && name.rfind("lib", 0) != 0)
      paths.push_back(std::filesystem::absolute(entry.path()).string());
  }
  std::sort(paths.begin(), paths.end());
  if (error || paths.empty()) {
    std::fprintf(stderr, "ostrel_bench: no modules in %s\n", dir.c_str());
    return 1;
  }

  Scratch scratch;
  std::vector<Timing> timings;
  int failing = 0;
  for (const std::string& path : paths) {
    host::Host host;
    host::Module& m = host.Load(path);
    m.Start();
    for (int i = 0; i < 10; ++i) {
      Vary(host, i);
      m.Frame();
    }
    if (count_allocations) {
      allocations = 0;
      counting = true;
      for (int i = 0; i < frames; ++i) {
        Vary(host, i);
        m.Frame();
      }
      counting = false;
      std::printf("%-24s %ld heap allocations in %d frames\n",
                  std::filesystem::path(path).stem().string().c_str(), allocations, frames);
      if (allocations) ++failing;
    } else {
      timings.push_back(Time(host, m, frames));
    }
  }
  if (count_allocations) return failing ? 1 : 0;

  std::printf("%-24s %10s %10s %10s %11s %12s\n", "module", "frame ns", "gauge ns", "host ns", "host/gauge",
              "render ns");
  for (const Timing& t : timings) {
    double host_ns = std::max(0.0, t.frame_ns - t.gauge_ns);
    std::printf("%-24s %10.0f %10.0f %10.0f %11.2f %12.0f\n", t.module.c_str(), t.frame_ns, t.gauge_ns, host_ns,
                host_ns / t.gauge_ns, t.render_ns);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel_bench: %s\n", e.what());
    return 1;
  }
}
