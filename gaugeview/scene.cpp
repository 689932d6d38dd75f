/*
 * Runs a list of text commands against a host and its gauge modules and gathers the pictures they
 * take. RunScene splits a line, finds its row in kCommands, checks the number of words and whether
 * a gauge is current, then calls the row's function on a State that lasts the whole scene.
 * CheckLine goes the same way with a null state, so the functions test their words before they
 * touch it. The gauge, zoom and backdrop chosen on one line hold for the lines after it, so order
 * matters. ContactSheet then lays the finished shots out in one picture.
 */
#include "gaugeview/scene.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "cli/cli.h"
#include "host/font.h"
#include "host/host.h"
#include "host/simulator.h"

namespace gaugeview {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFrames = 100000;   // about an hour and a half of panel updates
constexpr int kMaxZoom = 8;
constexpr int kMaxPoint = 0xffff;    // a click's x and y share one 32-bit word

}  // namespace

// The scene's own current directory: restored, and its sandbox removed, when
// the scene ends.
struct SceneDirectory {
  fs::path saved, sandbox;
  SceneDirectory() {
    std::error_code error;
    saved = fs::current_path(error);
    if (error) throw cli::Error("cannot tell the current folder: " + error.message());
  }
  ~SceneDirectory() {
    // The sandbox is left before it is deleted, since Windows does not remove a folder that is a
    // process's current one. Errors are dropped: an exception out of a destructor would end the
    // program.
    std::error_code ignored;
    fs::current_path(saved, ignored);
    if (!sandbox.empty()) fs::remove_all(sandbox, ignored);
  }
  void Sandbox() {
    // A second `sandbox` keeps the first folder and what was copied into it.
    if (!sandbox.empty()) return;
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) throw cli::Error("sandbox: no temporary folder: " + error.message());
    for (int n = 0; n < 1000 && sandbox.empty(); ++n) {
      fs::path candidate = temp / ("gaugeview-" + std::to_string(n));
      // create_directory returns false without an error when the folder is there already, so a
      // folder of another run is passed over and the next number tried. Only a folder made here is
      // taken, so it starts empty and is this scene's to delete.
      if (fs::create_directory(candidate, error)) sandbox = candidate;
      else if (error) throw cli::Error("sandbox: cannot make a folder in " + cli::NativePath(temp) + ": " +
                                       error.message());
    }
    if (sandbox.empty()) throw cli::Error("sandbox: " + cli::NativePath(temp) + " holds 1000 gaugeview folders already");
    // sandbox is set before this step, so the destructor removes the folder even when entering it
    // fails.
    fs::current_path(sandbox, error);
    if (error) throw cli::Error("sandbox: cannot enter " + cli::NativePath(sandbox) + ": " + error.message());
  }
};

// What the commands of one scene share. Members are destroyed from last to first, so host goes
// before directory and its clean-up runs while the sandbox still exists; keep directory declared
// above host.
struct State {
  fs::path scene_dir, module_dir;
  SceneDirectory directory;
  host::Host host;
  // Modules by the name the scene gives them. The pointers own nothing: they are addresses of what
  // Host::Load returned, good only while host keeps the modules in place.
  std::map<std::string, host::Module*> loaded;
  host::Module* current = nullptr;
  bool panel = false;
  int zoom = 1;
  std::vector<Shot> shots;
};

namespace {

using Args = std::vector<std::string>;

uint32_t Word(const std::string& text, const char* what) {
  return uint32_t(cli::Integer(text, 0, 0xffffffffLL, what));
}
int Point(const std::string& text, const char* what) { return int(cli::Integer(text, 0, kMaxPoint, what)); }

bool OnOff(const std::string& text, const char* what) {
  if (text != "on" && text != "off") throw cli::Error(std::string(what) + " must be on or off, not " + text);
  return text == "on";
}

// Painted panel metal with a few rivets: what a panel shows around a gauge.
host::Image PanelTexture(int width, int height) {
  host::Image panel(width, height);
  // The seed is fixed, so a panel of a given size gets the same grain every time.
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The grain runs from -4 to 4 and a streak adds 3, so shade lies between 58 and 69 and the
      // brightest channel reaches 75 at most: nothing wraps in uint8_t. The streaks slant, as x /
      // 3 + y stays the same when three steps right go with one step up.
      int grain = int((seed >> 16) % 9) - 4;
      int shade = 62 + grain + ((x / 3 + y) % 23 == 0 ? 3 : 0);
      panel.at(x, y) = {uint8_t(shade), uint8_t(shade + 6), uint8_t(shade + 2)};
    }
  }
  // Rivet centres lie 8 pixels in from the edges: for a height of 100, rows 8 and 91. On a tiny
  // panel parts of them fall outside the picture, which inside() catches. The upper left half is
  // light and the rest dark, so they look raised.
  for (int cy : {8, height - 9})
    for (int cx : {8, width - 9})
      for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
          if (x * x + y * y <= 9 && panel.inside(cx + x, cy + y))
            panel.at(cx + x, cy + y) = x + y < 0 ? host::Rgb{120, 126, 122} : host::Rgb{40, 44, 42};
  return panel;
}

host::Image Zoomed(const host::Image& image, int zoom) {
  if (zoom <= 1) return image;
  host::Image big(image.width * zoom, image.height * zoom);
  // At zoom 3, columns 0 to 2 all take column 0 of the source: each pixel becomes a 3 x 3 block,
  // with no blending.
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.at(x, y) = image.at(x / zoom, y / zoom);
  return big;
}

void RunModule(State* s, const Args& a) {
  if (a[0].find_first_of("/\\") != std::string::npos)
    throw cli::Error("module takes a module's name, not a path: " + a[0] + " (use --modules for the folder)");
  if (!s) return;
  auto it = s->loaded.find(a[0]);
  // A name seen before is not loaded again: its module becomes current in whatever state earlier
  // lines left it.
  if (it == s->loaded.end())
    it = s->loaded.emplace(a[0], &s->host.Load(cli::NativePath(s->module_dir / (a[0] + host::kModuleSuffix)))).first;
  s->current = it->second;
}

// Both words are read before s is tested, so CheckLine reports a bad number without a host. A new
// command with words to check must keep this order.
void RunSet(State* s, const Args& a) {
  uint32_t token = Word(a[0], "the token");
  double value = cli::Real(a[1], "the value");
  if (s) s->host.SetNumber(token, value);
}

void RunSetInt(State* s, const Args& a) {
  uint32_t token = Word(a[0], "the token"), value = Word(a[1], "the value");
  if (s) s->host.SetInteger(token, value);
}

void RunFailure(State* s, const Args& a) {
  uint32_t key = Word(a[0], "the failure key");
  bool on = OnOff(a[1], "the failure's state");
  if (s) s->host.SetFailure(key, on);
}

void RunSelection(State* s, const Args& a) {
  uint32_t selection = Word(a[0], "the selection");
  if (s) s->host.selection = selection;
}

void RunFrames(State* s, const Args& a) {
  int count = int(cli::Integer(a[0], 0, kMaxFrames, "the number of frames"));
  if (s) s->current->Frames(count);
}

// The method is a template argument, not a parameter, so that each instance is a plain function
// with the signature Command::run asks for.
template <void (host::Module::*action)(int, int)>
void RunAtPoint(State* s, const Args& a) {
  int x = Point(a[0], "x"), y = Point(a[1], "y");
  if (s) (s->current->*action)(x, y);
}

// current is not tested here: RunScene refuses a row with needs_module set until a module has been
// loaded.
template <void (host::Module::*action)()>
void RunLifecycle(State* s, const Args&) {
  if (s) (s->current->*action)();
}

void RunSimulator(State* s, const Args& a) {
  if (a[0] != "adf") throw cli::Error("unknown simulator model " + a[0] + " (there is: adf)");
  if (s) host::AdfRadio::Attach(s->host);
}

void RunZoom(State* s, const Args& a) {
  int zoom = int(cli::Integer(a[0], 1, kMaxZoom, "the zoom"));
  if (s) s->zoom = zoom;
}

void RunBackdrop(State* s, const Args& a) {
  if (a[0] != "black" && a[0] != "panel") throw cli::Error("the backdrop is black or panel, not " + a[0]);
  if (s) s->panel = a[0] == "panel";
}

void RunSandbox(State* s, const Args&) {
  if (s) s->directory.Sandbox();
}

void RunCopy(State* s, const Args& a) {
  fs::path dest = a[1];
  if (dest.is_absolute() || dest.has_root_name() || *dest.begin() == "..")
    throw cli::Error("copy writes only inside the current folder, not to " + a[1]);
  if (!s) return;
  std::error_code error;
  if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), error);
  // The source is found from the scene's folder and dest from the current one, so after `sandbox`
  // the copy lands in the sandbox. When the folders could not be made the copy is skipped and that
  // first error is the one reported.
  if (!error) fs::copy_file(s->scene_dir / a[0], dest, fs::copy_options::overwrite_existing, error);
  if (error) throw cli::Error("cannot copy " + a[0] + " to " + a[1] + ": " + error.message());
}

void RunShot(State* s, const Args& a) {
  if (!s) return;
  std::string caption;
  // The words are joined by single spaces, whatever stood between them in the line. At zoom 3,
  // `shot Two needles` is captioned "Two needles (3x)" and a bare `shot` "(3x)".
  for (const std::string& w : a) caption += (caption.empty() ? "" : " ") + w;
  if (s->zoom > 1) caption += (caption.empty() ? "(" : " (") + std::to_string(s->zoom) + "x)";
  // The backdrop is made at the gauge's own size and enlarged together with it, so its grain grows
  // with the zoom too.
  host::Module::Bounds bounds = s->current->DrawingBounds();
  host::Image picture = s->panel ? s->current->RenderOver(PanelTexture(bounds.width, bounds.height))
                                 : s->current->Render();
  s->shots.push_back({Zoomed(picture, s->zoom), caption});
}

// A new command needs only its function and a row here. Set needs_module on any row whose function
// uses State::current, since the function itself does not test it. The rows' order is the order of
// the usage text.
const std::vector<Command> kCommands = {
  {"module", "NAME", "load NAME (.gau or .so added) from the module folder, once, and make it current",
   1, 1, false, RunModule},
  {"start", "", "QueryGauge, InstallGauge and InitializeGauge of the current gauge", 0, 0, true,
   RunLifecycle<&host::Module::Start>},
  {"install", "", "InstallGauge alone", 0, 0, true, RunLifecycle<&host::Module::Install>},
  {"initialize", "", "InitializeGauge alone", 0, 0, true, RunLifecycle<&host::Module::Initialize>},
  {"kill", "", "KillGauge", 0, 0, true, RunLifecycle<&host::Module::Kill>},
  {"set", "TOKEN VALUE", "set a simulator variable to a number (nan and inf too)", 2, 2, false, RunSet},
  {"set-int", "TOKEN VALUE", "set a variable to a 32-bit integer (BCD radio digits)", 2, 2, false, RunSetInt},
  {"failure", "KEY on|off", "start or end a simulated failure", 2, 2, false, RunFailure},
  {"selection", "N", "the selection the host highlights in strings (0: none)", 1, 1, false, RunSelection},
  {"frames", "N", "run N panel frames of the current gauge (0 to 100000)", 1, 1, true, RunFrames},
  {"click", "X Y", "press and release the left button at gauge pixel X, Y", 2, 2, true,
   RunAtPoint<&host::Module::Click>},
  {"press", "X Y", "press the left button and hold it (a held area repeats each frame)", 2, 2, true,
   RunAtPoint<&host::Module::Press>},
  {"release", "", "release the button", 0, 0, true, RunLifecycle<&host::Module::Release>},
  {"zoom", "N", "draw the following shots N times larger (1 to 8); captions say so", 1, 1, false, RunZoom},
  {"backdrop", "black|panel", "what shows where the gauges leave black", 1, 1, false, RunBackdrop},
  {"simulator", "adf", "answer the radio compass's tuning and ident key events", 1, 1, false, RunSimulator},
  {"sandbox", "", "make a new, empty temporary folder current for the rest of the scene (where gauges "
   "find their files); removed when the scene ends", 0, 0, false, RunSandbox},
  {"copy", "FILE DEST", "copy FILE, named relative to the scene, to DEST in the current folder, making "
   "its folders", 2, 2, false, RunCopy},
  {"shot", "[CAPTION...]", "draw the current gauge as it is now, captioned", 0, -1, true, RunShot},
};

// The words of a line, the comment left out; false for a blank line.
bool Split(const std::string& line, std::string& command, Args& args) {
  // Without a '#', find gives npos and substr keeps the whole line. A '#' starts a comment even
  // inside a caption: `shot Needle #2` is captioned "Needle".
  std::istringstream words(line.substr(0, line.find('#')));
  if (!(words >> command)) return false;
  args.clear();
  for (std::string w; words >> w;) args.push_back(w);
  return true;
}

const Command& Find(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return c;
  throw cli::Error("unknown command " + name + " (gaugeview --help lists them)");
}

void CheckArguments(const Command& c, const Args& args) {
  int n = int(args.size());
  // A negative max_args sets no upper limit. `set` with one word fails here with "set takes 2
  // arguments: set TOKEN VALUE".
  if (n >= c.min_args && (c.max_args < 0 || n <= c.max_args)) return;
  std::string form = std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
  throw cli::Error(std::string(c.name) + " takes " +
                   (c.max_args == 0 ? "no arguments" : c.min_args == c.max_args
                                      ? std::to_string(c.min_args) + (c.min_args == 1 ? " argument" : " arguments")
                                      : "its arguments") + ": " + form);
}

}  // namespace

const std::vector<Command>& Commands() { return kCommands; }

std::string CommandList() {
  constexpr size_t kIndent = 24, kWidth = 79;
  std::string text;
  for (const Command& c : kCommands) {
    std::string line = "  " + std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
    // Summaries start at column 24: "  set TOKEN VALUE" has 17 characters and gets 7 spaces. A
    // longer form would still get one space, so the two never run together.
    line += std::string(line.size() < kIndent ? kIndent - line.size() : 1, ' ');
    std::istringstream words(c.summary);
    bool first = true;
    for (std::string w; words >> w; first = false) {
      // The 1 is the space before the word: a line of 70 characters takes a word of 8, which makes
      // 79, but not one of 9. The first word is never moved down, so a command always has text
      // beside it.
      if (!first && line.size() + 1 + w.size() > kWidth) {
        text += line + "\n";
        line = std::string(kIndent, ' ');
      } else if (!first) {
        line += ' ';
      }
      line += w;
    }
    text += line + "\n";
  }
  return text;
}

std::string CheckLine(const std::string& line) {
  std::string command;
  Args args;
  if (!Split(line, command, args)) return "";
  try {
    const Command& c = Find(command);
    CheckArguments(c, args);
    // The null state makes this a check only. Whether a gauge is current is not asked, since that
    // depends on the lines before this one.
    c.run(nullptr, args);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::vector<Shot> RunScene(const std::string& file, const std::string& module_dir) {
  std::vector<std::string> lines = cli::ReadTextLines(file);
  State state;
  std::error_code error;
  // Made absolute before any command runs, because `sandbox` changes the current folder and `copy`
  // still has to find its files.
  state.scene_dir = fs::absolute(file, error).parent_path();
  state.module_dir = module_dir;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string command;
    Args args;
    if (!Split(lines[i], command, args)) continue;
    // filesystem_error is itself a std::exception, so its handler has to come first to give the
    // bare reason and the path. Lines are counted from 1 in messages, hence i + 1.
    try {
      const Command& c = Find(command);
      CheckArguments(c, args);
      if (c.needs_module && !state.current) throw cli::Error(command + " needs a gauge: start the scene with module NAME");
      c.run(&state, args);
    } catch (const std::filesystem::filesystem_error& e) {
      throw cli::Error(cli::At(file, int(i + 1), e.code().message() + ": " + cli::NativePath(e.path1())));
    } catch (const std::exception& e) {
      throw cli::Error(cli::At(file, int(i + 1), e.what()));
    }
  }
  if (state.shots.empty()) throw cli::Error(file + ": the scene takes no shot");
  // A member is not moved by a plain return, so without std::move each image would be copied just
  // before state is destroyed.
  return std::move(state.shots);
}

namespace {

void DrawCaption(host::Image& target, const std::string& text, int x0, int y0, int width) {
  constexpr int kScale = 2, kAdvance = (host::font::kGlyphWidth + 1) * kScale;
  // Centres the text in width. Text wider than that starts at x0 and runs over to the right, where
  // inside() cuts it at the sheet's edge.
  int x = x0 + std::max(0, (width - int(text.size()) * kAdvance) / 2);
  for (char c : text) {
    for (int row = 0; row < (host::font::kGlyphHeight + host::font::kGlyphDescent) * kScale; ++row)
      for (int col = 0; col < host::font::kGlyphWidth * kScale; ++col)
        if (host::font::GlyphPixel(c, col / kScale, row / kScale) && target.inside(x + col, y0 + row))
          target.at(x + col, y0 + row) = {230, 230, 225};
    x += kAdvance;
  }
}

// The 2 is DrawCaption's kScale; change them together, or cells no longer fit their captions.
int CaptionWidth(const std::string& text) { return int(text.size()) * (host::font::kGlyphWidth + 1) * 2; }

}  // namespace

host::Image ContactSheet(const std::vector<Shot>& shots) {
  constexpr int kGap = 16, kCaption = 28;
  int width = kGap, height = 0;
  // The cell width here must be worked out as in the drawing loop below. Images 200 and 120 wide
  // with short captions give 16 + 200 + 16 + 120 + 16 = 368.
  for (const Shot& s : shots) {
    width += std::max(s.image.width, CaptionWidth(s.caption)) + kGap;
    height = std::max(height, s.image.height);
  }
  host::Image sheet(width, height + 2 * kGap + kCaption, {24, 26, 28});
  int x = kGap;
  for (const Shot& s : shots) {
    int cell = std::max(s.image.width, CaptionWidth(s.caption));
    // Images are centred across their cell but share a top edge, and the captions share one line
    // below the tallest image.
    host::Blit(sheet, s.image, x + (cell - s.image.width) / 2, kGap, false);
    DrawCaption(sheet, s.caption, x, kGap + height + 8, cell);
    x += cell + kGap;
  }
  return sheet;
}

}  // namespace gaugeview
