/*
** gaugeview -- load gauge modules into the stand-in host, drive them and draw
** them, without the simulator.
**
**   gaugeview [--modules DIR] SCENE... [-o OUTDIR]
**       Runs each scene file and writes OUTDIR/<scene name>.png: every shot
**       of the scene side by side, captioned.
**   gaugeview --info MODULE-FILE
**       Lists a module's gauge, elements and mouse areas.
**
** A scene is a text file of commands, one a line; # starts a comment.
**
**   module NAME          load NAME from the module directory (".gau" or ".so"
**                        added) if it is not loaded yet, and make it current
**   start                QueryGauge, InstallGauge, InitializeGauge
**   install | initialize | kill
**   set TOKEN VALUE      a simulator variable as a number
**   set-int TOKEN VALUE  a variable as a 32-bit integer (BCD radio digits)
**   failure KEY on|off
**   selection N          the selection the host highlights in strings
**   frames N             N panel frames of the current gauge
**   click X Y | press X Y | release
**   zoom N               draw the following shots N times larger
**   backdrop black|panel what shows where gauges leave black
**   simulator adf        answer the radio compass's tuning and ident events
**                        (host/simulator.h)
**   sandbox              make the current directory (where gauges find their
**                        files) a new, empty temporary one for the rest of
**                        the scene; it is removed when the scene ends
**   copy FILE DEST       copy FILE, named relative to the scene file, to DEST
**                        in the current directory, making its folders
**   shot CAPTION...      draw the current gauge as it is now
**
** Numbers may be decimal or 0x-prefixed hexadecimal.
*/
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/font.h"
#include "host/host.h"
#include "host/simulator.h"

namespace {

#if defined(_WIN32)
constexpr const char* kSuffix = ".gau";
#else
constexpr const char* kSuffix = ".so";
#endif

struct Shot {
  host::Image image;
  std::string caption;
};

// Painted panel metal with a few rivets: what a panel shows around a gauge.
host::Image PanelTexture(int width, int height) {
  host::Image panel(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      int grain = int((seed >> 16) % 9) - 4;
      int shade = 62 + grain + ((x / 3 + y) % 23 == 0 ? 3 : 0);
      panel.at(x, y) = {uint8_t(shade), uint8_t(shade + 6), uint8_t(shade + 2)};
    }
  }
  for (int cy : {8, height - 9})
    for (int cx : {8, width - 9})
      for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
          if (x * x + y * y <= 9 && panel.inside(cx + x, cy + y))
            panel.at(cx + x, cy + y) = x + y < 0 ? host::Rgb{120, 126, 122} : host::Rgb{40, 44, 42};
  return panel;
}

void DrawCaption(host::Image& target, const std::string& text, int x0, int y0, int width) {
  constexpr int kScale = 2, kAdvance = (host::font::kGlyphWidth + 1) * kScale;
  int x = x0 + std::max(0, (width - int(text.size()) * kAdvance) / 2);
  for (char c : text) {
    for (int row = 0; row < (host::font::kGlyphHeight + host::font::kGlyphDescent) * kScale; ++row)
      for (int col = 0; col < host::font::kGlyphWidth * kScale; ++col)
        if (host::font::GlyphPixel(c, col / kScale, row / kScale) && target.inside(x + col, y0 + row))
          target.at(x + col, y0 + row) = {230, 230, 225};
    x += kAdvance;
  }
}

int CaptionWidth(const std::string& text) { return int(text.size()) * (host::font::kGlyphWidth + 1) * 2; }

host::Image Zoomed(const host::Image& image, int zoom) {
  if (zoom <= 1) return image;
  host::Image big(image.width * zoom, image.height * zoom);
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.at(x, y) = image.at(x / zoom, y / zoom);
  return big;
}

host::Image ContactSheet(const std::vector<Shot>& shots) {
  constexpr int kGap = 16, kCaption = 28;
  int width = kGap, height = 0;
  for (const Shot& s : shots) {
    width += std::max(s.image.width, CaptionWidth(s.caption)) + kGap;
    height = std::max(height, s.image.height);
  }
  host::Image sheet(width, height + 2 * kGap + kCaption, {24, 26, 28});
  int x = kGap;
  for (const Shot& s : shots) {
    int cell = std::max(s.image.width, CaptionWidth(s.caption));
    host::Blit(sheet, s.image, x + (cell - s.image.width) / 2, kGap, false);
    DrawCaption(sheet, s.caption, x, kGap + height + 8, cell);
    x += cell + kGap;
  }
  return sheet;
}

uint32_t Number(const std::string& text, const std::string& where) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end) throw host::HostError(where + ": not a number: " + text);
  return uint32_t(value);
}

double Real(const std::string& text, const std::string& where) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end) throw host::HostError(where + ": not a number: " + text);
  return value;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The scene's own current directory: restored, and its sandbox removed, when
// the scene ends.
struct SceneDirectory {
  std::filesystem::path saved = std::filesystem::current_path(), sandbox;
  ~SceneDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
    if (!sandbox.empty()) std::filesystem::remove_all(sandbox, ignored);
  }
  void Sandbox() {
    if (!sandbox.empty()) return;
    auto base = std::filesystem::temp_directory_path() / "gaugeview";
    for (int n = 0; sandbox.empty(); ++n) {
      auto candidate = base;
      candidate += "-" + std::to_string(n);
      if (std::filesystem::create_directories(candidate)) sandbox = candidate;
    }
    std::filesystem::current_path(sandbox);
  }
};

std::vector<Shot> RunScene(const std::string& file, const std::string& module_dir) {
  std::ifstream in(file);
  if (!in) throw host::HostError("cannot read scene " + file);
  const std::filesystem::path scene_dir = std::filesystem::absolute(file).parent_path();
  SceneDirectory directory;
  host::Host host;
  std::map<std::string, host::Module*> loaded;
  host::Module* current = nullptr;
  bool panel = false;
  int zoom = 1;
  std::vector<Shot> shots;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = file + ":" + std::to_string(number);
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    auto need = [&](size_t n) {
      if (args.size() < n) throw host::HostError(where + ": " + command + " needs " + std::to_string(n) + " arguments");
      if (command != "module" && command != "shot" && !current)
        throw host::HostError(where + ": no module yet; start the scene with: module NAME");
    };
    if (command == "module") {
      need(1);
      auto it = loaded.find(args[0]);
      if (it == loaded.end()) it = loaded.emplace(args[0], &host.Load(module_dir + "/" + args[0] + kSuffix)).first;
      current = it->second;
    } else if (command == "start") { need(0); current->Start();
    } else if (command == "install") { need(0); current->Install();
    } else if (command == "initialize") { need(0); current->Initialize();
    } else if (command == "kill") { need(0); current->Kill();
    } else if (command == "set") { need(2); host.SetNumber(Number(args[0], where), Real(args[1], where));
    } else if (command == "set-int") { need(2); host.SetInteger(Number(args[0], where), Number(args[1], where));
    } else if (command == "failure") { need(2); host.SetFailure(Number(args[0], where), args[1] == "on");
    } else if (command == "selection") { need(1); host.selection = Number(args[0], where);
    } else if (command == "frames") { need(1); current->Frames(int(Number(args[0], where)));
    } else if (command == "click") { need(2); current->Click(int(Number(args[0], where)), int(Number(args[1], where)));
    } else if (command == "press") { need(2); current->Press(int(Number(args[0], where)), int(Number(args[1], where)));
    } else if (command == "release") { need(0); current->Release();
    } else if (command == "simulator") {
      need(1);
      if (args[0] != "adf") throw host::HostError(where + ": unknown simulator model " + args[0]);
      host::AdfRadio::Attach(host);
    } else if (command == "zoom") {
      need(0);
      if (args.empty()) throw host::HostError(where + ": zoom needs a factor");
      zoom = std::clamp(int(Number(args[0], where)), 1, 8);
    } else if (command == "backdrop") { need(1); panel = args[0] == "panel";
    } else if (command == "sandbox") { directory.Sandbox();
    } else if (command == "copy") {
      if (args.size() < 2) throw host::HostError(where + ": copy needs 2 arguments");
      std::filesystem::path dest = args[1];
      std::error_code error;
      if (dest.has_parent_path()) std::filesystem::create_directories(dest.parent_path(), error);
      std::filesystem::copy_file(scene_dir / args[0], dest, std::filesystem::copy_options::overwrite_existing,
                                 error);
      if (error) throw host::HostError(where + ": cannot copy " + args[0] + ": " + error.message());
    } else if (command == "shot") {
      need(0);
      if (!current) throw host::HostError(where + ": no module to draw");
      std::string caption;
      for (const std::string& w : args) caption += (caption.empty() ? "" : " ") + w;
      host::Module::Bounds bounds = current->DrawingBounds();
      host::Image picture = panel ? current->RenderOver(PanelTexture(bounds.width, bounds.height))
                                  : current->Render();
      shots.push_back({Zoomed(picture, zoom), caption});
    } else {
      throw host::HostError(where + ": unknown command " + command);
    }
  }
  if (shots.empty()) throw host::HostError(file + ": the scene takes no shot");
  return shots;
}

void Info(const std::string& path) {
  host::Host host;
  host::Module& m = host.Load(path);
  m.Start();
  std::printf("%s: gauge \"%s\", %u mm, %d x %d pixels\n", path.c_str(), m.gauge_name().c_str(), m.width_mm(),
              m.width(), m.height());
  static const char* kKinds[] = {"static image", "needle", "string", "?", "icon"};
  for (size_t i = 0; i < m.elements().size(); ++i) {
    const host::Element& e = *m.elements()[i];
    std::printf("  element %zu%*s %-12s bitmap %d at (%d, %d), draw flags 0x%x\n", i, e.depth * 2, "",
                kKinds[e.kind() <= 4 ? e.kind() : 3], e.record->bitmap, e.record->x, e.record->y,
                e.record->draw_flags);
  }
  for (size_t i = 0; i < m.areas().size(); ++i) {
    const host::Area& a = m.areas()[i];
    std::printf("  area %zu: %s (%d, %d, %d x %d) cursor %d help 0x%x flags 0x%x event 0x%x%s\n", i,
                a.record->kind == frame::kAreaParent ? "parent" : "child ", a.x, a.y, a.width, a.height,
                a.record->cursor, a.record->help, a.record->mouse_flags, a.record->key_event,
                a.record->handler ? " handler" : "");
  }
}

int Usage() {
  std::fprintf(stderr, "usage: gaugeview [--modules DIR] SCENE... [-o OUTDIR]\n"
                       "       gaugeview --info MODULE-FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string module_dir = ".", out_dir = ".";
  std::vector<std::string> scenes;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if ((a == "--modules" || a == "-o" || a == "--info") && i + 1 >= argc) return Usage();
      if (a == "--modules") module_dir = argv[++i];
      else if (a == "-o") out_dir = argv[++i];
      else if (a == "--info") { Info(argv[++i]); return 0; }
      else if (!a.empty() && a[0] == '-') return Usage();
      else scenes.push_back(a);
    }
    if (scenes.empty()) return Usage();
    // Scenes may change the current directory; the given paths keep their meaning.
    module_dir = std::filesystem::absolute(module_dir).string();
    out_dir = std::filesystem::absolute(out_dir).string();
    for (const std::string& scene : scenes) {
      std::string out = out_dir + "/" + BaseName(scene) + ".png";
      if (!host::WritePng(ContactSheet(RunScene(scene, module_dir)), out))
        throw host::HostError("cannot write " + out);
      std::printf("%s\n", out.c_str());
    }
  } catch (const host::HostError& e) {
    std::fprintf(stderr, "gaugeview: %s\n", e.what());
    return 1;
  }
  return 0;
}
