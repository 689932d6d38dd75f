// gaugeview's entry point: its option table (which is its --help), the
// module description of --info, and the run of each scene into its picture
// (gaugeview/pictures.h draws them; host/scene.h plays them).  Each picture
// is written beside its place and renamed over it, so a picture there before
// stays whole until the new one is.  --animated adds the scene as an
// animated PNG (gaugeview/animation.h); --bench plays it on the bench's
// panel (gaugeview/panel_pictures.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/files.h"
#include "cli/options.h"
#include "gaugeview/animation.h"
#include "gaugeview/pictures.h"
#include "host/scene.h"
#include "host/host.h"

namespace {

namespace fs = std::filesystem;

// Paths and names in the platform's own terms.
#if defined(_WIN32)
#define SEP "\\"
#define MODULE_FILE "MODULE.gau"
#define MODULE_SUFFIX ".gau"
#define SCENES_AT "the scenes in tools" SEP "scenes show each gauge"
#else
#define SEP "/"
#define MODULE_FILE "MODULE.so"
#define MODULE_SUFFIX ".so"
#define SCENES_AT "docs/scenes.md has an example of each"
#endif

std::string Notes() {
  return "A scene is a text file of commands, one a line; # starts a comment; numbers are\n"
         "decimal or 0x hexadecimal (" SCENES_AT "):\n" +
         scene::CommandList() + "\n" + cli::kExitCodes +
         "A folder given with --modules that does not exist or holds no module is exit 2.\n";
}

void Info(const std::string& given) {
  host::Host host;
  const std::string path = cli::NativePath(fs::absolute(cli::ModulePath(given)));
  // Only a regular file is a module: a folder, a pipe or a device is refused
  // as every tool refuses it, a missing file named as such.
  cli::OpenRegularFile(cli::Path(path));
  host::Module& m = host.Load(path);
  m.Start();
  cli::Print(stdout, "%s: gauge \"%s\", %u mm, %d x %d pixels\n", path.c_str(), m.gauge_name().c_str(), m.width_mm(),
              m.width(), m.height());
  static const char* kKinds[] = {"static image", "needle", "string", "?", "icon"};
  for (size_t i = 0; i < m.elements().size(); ++i) {
    const host::Element& e = *m.elements()[i];
    cli::Print(stdout, "  element %zu%*s %-12s bitmap %d at (%d, %d), draw flags 0x%x\n", i, e.depth * 2, "",
                kKinds[e.kind() <= 4 ? int(e.kind()) : 3], e.record->bitmap, e.record->x, e.record->y,
                e.record->draw_flags);
  }
  for (size_t i = 0; i < m.areas().size(); ++i) {
    const host::Area& a = m.areas()[i];
    cli::Print(stdout, "  area %zu: %s (%d, %d, %d x %d) cursor %d help 0x%x flags 0x%x event 0x%x%s\n", i,
                a.record->kind == frame::kAreaParent ? "parent" : "child ", a.x, a.y, a.width, a.height,
                a.record->cursor, a.record->help, a.record->mouse_flags, a.record->key_event,
                a.record->handler ? " handler" : "");
  }
}

fs::path Absolute(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(cli::Path(path), error);
  if (error) throw cli::Error(path + ": " + error.message());
  return absolute;
}

// FROM-TO, frame numbers from 1, FROM no later than TO.
void ParseFrames(const std::string& text, gaugeview::AnimationOptions& options) {
  const size_t dash = text.find('-');
  try {
    if (dash == std::string::npos) throw cli::Error("");
    options.first = cli::Integer(text.substr(0, dash), 1, INT64_MAX, "");
    options.last = cli::Integer(text.substr(dash + 1), options.first, INT64_MAX, "");
  } catch (const cli::Error&) {
    throw cli::UsageError("--frames takes FROM-TO, two frame numbers from 1, the first no later than the "
                          "second, not " + text);
  }
}

// The pictures a scene gives: its contact sheet, and its animation when asked.
std::vector<fs::path> Outputs(const fs::path& out, const std::string& scene, bool animated) {
  const fs::path stem = cli::Path(scene).stem();
  std::vector<fs::path> paths = {out / (stem.native() + cli::Path(".png").native())};
  if (animated) paths.push_back(out / (stem.native() + cli::Path("-animated.png").native()));
  return paths;
}

int Main(int argc, char** argv) {
  std::string module_dir, out_dir = ".", info;
  std::vector<std::string> scenes;
  bool animated = false, window = false, repeat = false, range = false, scaled = false;
  gaugeview::AnimationOptions animation;
  cli::CommandLine line("gaugeview", {"[options] SCENE...", "--info " MODULE_FILE},
                        "Runs each scene against the stand-in host and writes FOLDER" SEP "<scene name>.png, the "
                        "scene's shots side by side, captioned; prints each picture's full path.");
  line.Option({"--modules"}, "FOLDER",
              "the folder the scenes' modules are loaded from (default: the simulator's gauges" SEP " folder: "
              "the current folder's when it holds the pack's modules, else the one above this program)",
              [&](const std::string& v) { module_dir = v; })
      .Option({"-o"}, "FOLDER", "the folder for the pictures, made when missing (default: the current one)",
              [&](const std::string& v) { out_dir = v; })
      .Switch({"--bench"},
              "play the scenes as the gauge bench plays them, on its panel of every gauge (every gauge runs "
              "every frame, a shot pauses a second); the pictures are the whole panel",
              [&] { animation.on_panel = true; })
      .Option({"--panel"}, "FILE",
              "with --bench: the panel of FILE's window (--window N, default 0), as gaugebench --panel lays it out",
              [&](const std::string& v) { animation.panel.panel_file = v, animation.on_panel = true; })
      .Option({"--window"}, "N", "the window of --panel's file (0 to 99)",
              [&](const std::string& v) {
                animation.panel.window = int(cli::Integer(v, 0, 99, "--window"));
                window = true;
              })
      .Option({"--repeat-frames"}, "N",
              "with --bench: frames between two repeats of a held mouse button (default 4), as gaugebench's",
              [&](const std::string& v) {
                animation.panel.repeat_frames = int(cli::Integer(v, 1, 1000, "--repeat-frames"));
                repeat = true;
              })
      .Switch({"--animated"},
              "also write FOLDER" SEP "<scene name>-animated.png: the scene as an animated PNG, every frame it "
              "runs at 18 a second, each shot held for a second",
              [&] { animated = true; })
      .Option({"--frames"}, "FROM-TO", "animate only those frames (the first is 1)",
              [&](const std::string& v) { ParseFrames(v, animation), range = true; })
      .Option({"--scale"}, "FACTOR", "the animation's size, times FACTOR (0.1 to 8; default 1)",
              [&](const std::string& value) {
                char* end = nullptr;
                animation.scale = std::strtod(value.c_str(), &end);
                if (value.empty() || *end) animation.scale = 0;   // refused below
                scaled = true;
              })
      .Option({"--info"}, "FILE",
              "list a module's gauge, elements and mouse areas (a name without " MODULE_SUFFIX " is tried with it)",
              [&](const std::string& v) { info = v; })
      .Notes(Notes(), true)
      .BareShowsUsage();
  if (std::optional<int> done = line.Parse(argc, argv)) return *done;
  scenes = line.operands();
  if (!info.empty()) {
    if (!scenes.empty()) throw cli::UsageError("--info takes one module file and no scenes");
    Info(info);
    return cli::kExitOk;
  }
  if (scenes.empty()) throw cli::UsageError("no scene given");
  // An option that would change nothing is a slip, never passed over.
  if (window && animation.panel.panel_file.empty())
    throw cli::UsageError("--window chooses a window of the --panel file; give --panel too");
  if (repeat && !animation.on_panel) throw cli::UsageError("--repeat-frames is for --bench");
  if ((range || scaled) && !animated)
    throw cli::UsageError(std::string(range ? "--frames" : "--scale") + " is for --animated");
  if (!(animation.scale >= 0.1 && animation.scale <= 8)) throw cli::UsageError("--scale is a number from 0.1 to 8");
  const std::optional<fs::path> simulator = cli::SimulatorFolder();
  if (module_dir.empty()) {
    module_dir = simulator ? cli::NativePath(*simulator / "gauges") : ".";
  } else if (!fs::is_directory(cli::Path(module_dir))) {
    throw cli::UsageError("--modules " + cli::NativePath(Absolute(module_dir)) + ": no such folder");
  } else if (!cli::HoldsPackModules(cli::Path(module_dir))) {
    // A folder of other modules (a test's) is fine; one without any module is a slip.
    bool any = false;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(cli::Path(module_dir), ignored))
      any = any || entry.path().extension() == host::kModuleSuffix;
    if (!any) throw cli::UsageError("--modules " + cli::NativePath(Absolute(module_dir)) + " holds no gauge module");
  }

  // No two pictures in one place: scenes of one name, or "a-animated" beside
  // the animation of "a".
  for (size_t i = 0; i < scenes.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      for (const fs::path& mine : Outputs("", scenes[i], animated))
        for (const fs::path& theirs : Outputs("", scenes[j], animated))
          if (cli::SameName(mine, theirs))
            throw cli::UsageError(cli::NativePath(Absolute(scenes[j])) + " and " + cli::NativePath(Absolute(scenes[i])) +
                                  " would write the same picture");
  for (const std::string& scene : scenes) {
    std::error_code ignored;
    if (!fs::exists(cli::Path(scene), ignored))
      throw cli::Error(cli::NativePath(Absolute(scene)) + ": no such file");
  }

  // Scenes may change the current directory, and the gauges run with the
  // simulator's folder current, as in the simulator (the boost gauge reads
  // its table from there); the given paths keep their meaning.
  fs::path modules = Absolute(module_dir), out = Absolute(out_dir);
  for (std::string& scene : scenes) scene = cli::NativePath(Absolute(scene));
  std::string& panel = animation.panel.panel_file;
  // The bench starts a panel file that is not there as a new, empty window;
  // here there is nothing to play on, and the message names the file.
  if (!panel.empty()) panel = cli::NativePath(Absolute(panel)), cli::OpenRegularFile(cli::Path(panel));
  if (simulator) fs::current_path(*simulator);
  std::error_code error;
  fs::create_directories(out, error);
  if (error) throw cli::Error("cannot make the folder " + cli::NativePath(out) + ": " + error.message());
  for (const std::string& scene : scenes)
    for (const fs::path& picture : Outputs(out, scene, animated))
      for (const std::string& input : scenes) cli::RefuseSameFile(picture, {Absolute(input)});
  for (const std::string& scene : scenes) {
    const std::vector<fs::path> pictures = Outputs(out, scene, animated);
    std::vector<gaugeview::Shot> shots;
    if (animated) {
      gaugeview::Animation a = gaugeview::Animate(scene, cli::NativePath(modules), animation);
      cli::SaveFile(pictures[1], a.png);
      shots = std::move(a.shots);
    } else {
      shots = gaugeview::Play(scene, cli::NativePath(modules), animation);
    }
    std::string png = host::EncodePng(gaugeview::ContactSheet(shots));
    if (png.empty()) throw cli::Error("cannot encode " + cli::NativePath(pictures[0]));
    cli::SaveFile(pictures[0], png);
    for (const fs::path& picture : pictures) cli::Print(stdout, "%s\n", cli::NativePath(picture).c_str());
    std::fflush(stdout);
  }
  return cli::kExitOk;
}

}  // namespace

int Tool(int argc, char** argv) {
  return cli::Run("gaugeview", [&] { return Main(argc, argv); });
}

OSTREL_TOOL_MAIN(Tool)
