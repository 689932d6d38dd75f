/*
** ostrel_bench -- what one panel frame of each gauge costs in the stand-in
** host: UpdateGauge (variables, callbacks, needle placement), GenerateGauge
** and DrawGauge, and separately a full render of the gauge's picture.
**
**   ostrel_bench [MODULE-DIR] [FRAMES]
**
** Times are noisy on shared machines; the ratios printed beside them, all
** measured in the same run, are what to compare.  For repeatable counts run
** it under valgrind --tool=callgrind.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

double NanosecondsPer(int count, Clock::duration elapsed) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / count;
}

struct Result {
  std::string module;
  double frame_ns, render_ns;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : OSTREL_MODULE_DIR;
  int frames = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == OSTREL_MODULE_SUFFIX && name.rfind("lib", 0) != 0) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::fprintf(stderr, "ostrel_bench: no modules in %s\n", dir.c_str());
    return 1;
  }

  std::vector<Result> results;
  for (const std::string& path : paths) {
    host::Host host;
    host::Module& m = host.Load(path);
    m.Start();
    m.Frames(10);
    host.ClearCalls();
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
      host.SetNumber(0x3d, i % 300);  // keep the airspeed needle moving
      m.Frame();
      if ((i & 1023) == 0) host.ClearCalls();
    }
    double frame_ns = NanosecondsPer(frames, Clock::now() - start);
    int renders = std::max(1, frames / 200);
    start = Clock::now();
    for (int i = 0; i < renders; ++i) m.Render();
    double render_ns = NanosecondsPer(renders, Clock::now() - start);
    results.push_back({std::filesystem::path(path).stem().string(), frame_ns, render_ns});
  }

  double cheapest = results[0].frame_ns;
  for (const Result& r : results) cheapest = std::min(cheapest, r.frame_ns);
  std::printf("%-24s %12s %8s %14s\n", "module", "ns/frame", "ratio", "ns/render");
  for (const Result& r : results)
    std::printf("%-24s %12.0f %8.2f %14.0f\n", r.module.c_str(), r.frame_ns, r.frame_ns / cheapest, r.render_ns);
  return 0;
}
