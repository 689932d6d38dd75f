/*
** ostrel_render_bench -- what drawing each gauge costs in the stand-in host,
** against copying the same pixels, and what a panel of all of them costs.
**
**   ostrel_render_bench [MODULE-DIR [ROUNDS]]
**   ostrel_render_bench --help | --version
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
** are what to compare.  Build with the native-release preset.  Exit status:
** 0 done, 1 the folder holds no module or one fails to load, 2 the command
** line is wrong.
*/
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/host.h"
#include "bench/module_dir.h"

namespace {

const std::string kUsage = std::string(
    "usage: ostrel_render_bench [MODULE-DIR [ROUNDS]]\n"
    "Renders every module in MODULE-DIR (default: the build's module folder)\n"
    "ROUNDS times a batch (default 200), best of five batches, against a copy of\n"
    "the same pixels, then all of them as one panel.\n") + cli::kExitCodes;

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

std::vector<std::string> ModulesIn(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == host::kModuleSuffix && name.rfind("lib", 0) != 0) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) throw cli::Error("no modules in " + dir);
  return paths;
}

// Each gauge alone: a render against a copy of its picture.
void EachGauge(const std::vector<std::string>& paths, int rounds) {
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
}

// One panel frame: every gauge rendered once, in one host, against a copy of
// each gauge's picture.
void Panel(const std::vector<std::string>& paths, int rounds) {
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
  double frame = BestNanosecondsPerRound(rounds, [&](int i) {
    for (host::Module* m : panel) {
      TurnNeedles(*m, i);
      sink = m->Render().pixels.back().g;
    }
  });
  double copy = BestNanosecondsPerRound(rounds, [&](int) {
    for (const host::Image& picture : pictures) {
      host::Image copy = picture;
      sink = copy.pixels.back().g;
    }
  });
  std::printf("%-24s %9lld %11.0f %11.0f %8.1f   %.2f ms, %.1f %% of an 18 Hz frame\n", "panel (all modules)",
              static_cast<long long>(pixels), frame, copy, frame / copy, frame / 1e6, 100.0 * frame / (1e9 / 18));
}

}  // namespace

int main(int argc, char** argv) {
  return cli::Run("ostrel_render_bench", [&] {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (cli::IsHelp(a)) return cli::PrintUsage(kUsage);
      if (cli::IsVersion(a)) return cli::PrintVersion("ostrel_render_bench");
      if (cli::IsOption(a)) throw cli::UsageError("unknown option " + a);
      args.push_back(a);
    }
    if (args.size() > 2) throw cli::UsageError("too many arguments");
    std::vector<std::string> paths = ModulesIn(args.size() > 0 ? args[0] : BuildModuleDir());
    int rounds = args.size() > 1 ? int(cli::Integer(args[1], 1, 1000000, "ROUNDS")) : 200;
    EachGauge(paths, rounds);
    Panel(paths, std::max(1, rounds / 4));
    return int(cli::kExitOk);
  });
}
