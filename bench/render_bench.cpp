/*
** ostrel_render_bench -- what drawing each gauge costs in the stand-in host,
** against copying the same pixels, and what a panel of all of them costs.
**
**   ostrel_render_bench [MODULE-DIR] [ROUNDS]
**
** For every module in MODULE-DIR (the build's module folder by default) the
** gauge is started and rendered ROUNDS times (200 by default) per batch, its
** needles turned a little further between renders so every direction is
** drawn; the best of five batches is reported, beside a copy of a picture of
** the same size timed the same way, and their ratio.  The last line loads
** every module into one host and renders them all, as one panel frame, also
** against the copy of all their pixels and against the 18 Hz frame time.
**
** Times are noisy on shared machines; the ratios, measured in the same run,
** are what to compare.  Build with the native-release preset.  Exit status 0,
** or 1 when the folder holds no module or one fails to load.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping work whose result nobody reads.
volatile uint8_t sink;

// The best time per round of five batches of `rounds` calls.
template <class Work>
double BestNanosecondsPerRound(int rounds, Work work) {
  double best = 1e300;
  for (int batch = 0; batch < 5; ++batch) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work(i);
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds);
  }
  return best;
}

// Turns every needle of the gauge to a direction that moves on each round.
void TurnNeedles(host::Module& m, int round) {
  for (host::Element* e : m.elements())
    if (e->kind() == frame::kNeedle) e->direction = double((round * 37) % 360) + 0.3;
}

std::string Name(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : OSTREL_MODULE_DIR;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  if (rounds <= 0) {
    std::fprintf(stderr, "ostrel_render_bench: ROUNDS must be a positive number\n");
    return 1;
  }
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == OSTREL_MODULE_SUFFIX && name.rfind("lib", 0) != 0) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::fprintf(stderr, "ostrel_render_bench: no modules in %s\n", dir.c_str());
    return 1;
  }

  try {
    std::printf("%-24s %9s %11s %11s %8s\n", "module", "pixels", "ns/render", "ns/copy", "ratio");
    for (const std::string& path : paths) {
      host::Host host;
      host::Module& m = host.Load(path);
      m.Start();
      m.Frames(10);
      host::Image picture = m.Render();
      double render = BestNanosecondsPerRound(rounds, [&](int i) {
        TurnNeedles(m, i);
        sink = m.Render().pixels.back().g;
      });
      double copy = BestNanosecondsPerRound(rounds, [&](int) {
        host::Image copy = picture;
        sink = copy.pixels.back().g;
      });
      std::printf("%-24s %4d x %-4d %11.0f %11.0f %8.1f\n", Name(path).c_str(), picture.width, picture.height, render,
                  copy, render / copy);
    }

    // One panel frame: every gauge rendered once, in one host, against a
    // copy of each gauge's picture.
    host::Host host;
    std::vector<host::Module*> panel;
    std::vector<host::Image> pictures;
    int64_t pixels = 0;
    for (const std::string& path : paths) {
      host::Module& m = host.Load(path);
      m.Start();
      m.Frames(10);
      panel.push_back(&m);
      pictures.push_back(m.Render());
      pixels += int64_t(pictures.back().pixels.size());
    }
    int panel_rounds = std::max(1, rounds / 4);
    double frame = BestNanosecondsPerRound(panel_rounds, [&](int i) {
      for (host::Module* m : panel) {
        TurnNeedles(*m, i);
        sink = m->Render().pixels.back().g;
      }
    });
    double copy = BestNanosecondsPerRound(panel_rounds, [&](int) {
      for (const host::Image& picture : pictures) {
        host::Image copy = picture;
        sink = copy.pixels.back().g;
      }
    });
    std::printf("%-24s %9lld %11.0f %11.0f %8.1f   %.2f ms, %.1f %% of an 18 Hz frame\n", "panel (all modules)",
                static_cast<long long>(pixels), frame, copy, frame / copy, frame / 1e6, 100.0 * frame / (1e9 / 18));
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "ostrel_render_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
