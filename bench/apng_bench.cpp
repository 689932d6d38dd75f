/*
** ostrel_apng_bench -- what gaugeview's animated pictures cost: for each
** scene, the bytes of the animated PNG against the bytes of the pixels that
** change (three for every pixel of the first picture and every one that
** changes after), with the unchanged pixels of each stored rectangle left
** transparent (RGBA, as gaugeview writes it) and with the rectangle stored
** whole (RGB), and the time each took.
**
**   ostrel_apng_bench SCENE... [--modules DIR] [--bench] [--scale FACTOR]
**
** --bench plays the scenes on the bench's panel (gaugeview --bench), --scale
** resizes the pictures, as gaugeview's options do.
**
** Build with the native-release preset.  Exit status: 0 done, 1 a scene
** failed, 2 the command line is wrong.
*/
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/module_dir.h"
#include "cli/cli.h"
#include "gaugeview/animation.h"

namespace {

int Main(int argc, char** argv) {
  std::string modules = BuildModuleDir();
  std::vector<std::string> scenes;
  bool on_panel = false;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (cli::IsHelp(a)) return cli::PrintUsage("usage: ostrel_apng_bench SCENE... [--modules DIR] [--bench] [--scale FACTOR]\n");
    if (a == "--modules") modules = cli::OptionValue(argc, argv, i);
    else if (a == "--bench") on_panel = true;
    else if (a == "--scale") scale = cli::Real(cli::OptionValue(argc, argv, i), "--scale");
    else if (cli::IsOption(a)) throw cli::UsageError("unknown option " + a);
    else scenes.push_back(a);
  }
  if (scenes.empty()) throw cli::UsageError("no scene given");
  cli::Print(stdout, "%-18s %9s %7s %7s %11s %10s %6s %10s %6s\n", "scene", "size", "ticks", "frames",
             "changed B", "RGBA B", "ms", "RGB B", "ms");
  for (const std::string& scene : scenes) {
    std::string name = cli::NativePath(cli::Path(scene).stem());
    size_t bytes[2];
    double ms[2];
    gaugeview::Animation a;
    for (int k = 0; k < 2; ++k) {
      gaugeview::AnimationOptions options;
      options.pixels = k == 0 ? host::ApngWriter::Pixels::kRgba : host::ApngWriter::Pixels::kRgb;
      options.on_panel = on_panel;
      options.scale = scale;
      auto start = std::chrono::steady_clock::now();
      a = gaugeview::Animate(scene, modules, options);
      ms[k] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      bytes[k] = a.png.size();
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", a.width, a.height);
    cli::Print(stdout, "%-18s %9s %7lld %7lld %11llu %10zu %6.0f %10zu %6.0f\n", name.c_str(), size,
               (long long)a.counts.pictures, (long long)a.counts.frames, (unsigned long long)a.counts.changed_bytes,
               bytes[0], ms[0], bytes[1], ms[1]);
  }
  return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::Run("ostrel_apng_bench", [&] { return Main(argc, argv); });
}
