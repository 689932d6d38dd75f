#include "gaugeview/pictures.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/files.h"
#include "host/font.h"
#include "host/panel_texture.h"
#include "host/simulator.h"

namespace gaugeview {

namespace fs = std::filesystem;

// The scene's own current directory: restored, and its sandbox removed, when
// the scene ends.
struct Pictures::Directory {
  fs::path saved, sandbox;
  Directory() {
    std::error_code error;
    saved = fs::current_path(error);
    if (error) throw cli::Error("cannot tell the current folder: " + error.message());
  }
  // Leaves the sandbox before deleting it, since Windows will not remove a process's current
  // directory. Errors are dropped because a destructor must not throw.
  ~Directory() {
    std::error_code ignored;
    fs::current_path(saved, ignored);
    if (!sandbox.empty()) fs::remove_all(sandbox, ignored);
  }
  void Sandbox() {
    if (!sandbox.empty()) return;
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) throw cli::Error("sandbox: no temporary folder: " + error.message());
    // A name nobody can guess, made by this call alone: a folder planted
    // under a name the scene would take is never used, and cannot stop it.
    std::random_device random;
    // create_directory returns false without an error when the folder already exists, so only that
    // case tries another name, 16 at most. A real error throws at once.
    for (int n = 0; n < 16 && sandbox.empty(); ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "gaugeview-%08x%08x", unsigned(random()), unsigned(random()));
      fs::path candidate = temp / name;
      if (fs::create_directory(candidate, error)) sandbox = candidate;
      else if (error) throw cli::Error("sandbox: cannot make a folder in " + cli::NativePath(temp) + ": " +
                                       error.message());
    }
    if (sandbox.empty()) throw cli::Error("sandbox: no new folder could be made in " + cli::NativePath(temp));
    // The sandbox member is already set here, so if entering fails the destructor still removes
    // the folder.
    fs::current_path(sandbox, error);
    if (error) throw cli::Error("sandbox: cannot enter " + cli::NativePath(sandbox) + ": " + error.message());
  }
};

namespace {

host::Image Zoomed(const host::Image& image, int zoom) {
  if (zoom <= 1) return image;
  host::Image big(image.width * zoom, image.height * zoom);
  // Integer division repeats each source pixel as a zoom x zoom block: at zoom 3, columns 0 to 2
  // all read source column 0.
  for (int y = 0; y < big.height; ++y)
    for (int x = 0; x < big.width; ++x) big.at(x, y) = image.at(x / zoom, y / zoom);
  return big;
}

}  // namespace

Pictures::Pictures(const fs::path& scene_dir, const fs::path& module_dir)
    : scene_dir_(scene_dir), module_dir_(module_dir), directory_(std::make_unique<Directory>()) {}

// The modules go before the directory is restored and the sandbox removed.
Pictures::~Pictures() = default;

// A name is loaded once; naming it again returns to the same instance, with whatever state it has
// reached.
void Pictures::Module(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end())
    it = loaded_.emplace(name, &host_.Load(cli::NativePath(module_dir_ / (name + host::kModuleSuffix))))
             .first;
  current_ = it->second;
}

void Pictures::Simulator(const std::string&) { host::AdfRadio::Attach(host_); }

void Pictures::Sandbox() { directory_->Sandbox(); }

void Pictures::Copy(const std::string& file, const std::string& dest) {
  // Read and saved by the rules of every file a tool reads and saves
  // (cli/files.h): only a regular file, the same reasons in both builds.
  const std::string bytes = cli::ReadRegularFile(scene_dir_ / cli::Path(file), cli::kTextFileLimit);
  fs::path to = cli::Path(dest);
  std::error_code error;
  // Never into the module folder: a scene changes neither the gauges it
  // loads nor, outside a sandbox, the files they keep beside them.
  const fs::path folder = fs::absolute(to, error).parent_path();
  if (cli::SameName(folder, module_dir_) || cli::SameFile(folder, module_dir_))
    throw cli::Error("copy writes nothing into the module folder, " + cli::NativePath(module_dir_) +
                     ": give the scene a sandbox first");
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), error);
  if (error)
    throw cli::Error("cannot copy " + cli::NativePath(scene_dir_ / cli::Path(file)) + " to " +
                     cli::NativePath(fs::absolute(to)) + ": " + error.message());
  // Outside a sandbox the folder is the user's (the simulator's): a file
  // replaced there is kept beside it, as it was before this run, in .bak.
  static cli::EditSession saves;
  saves.Save(to, bytes);
}

host::Image Pictures::Draw() const {
  host::Module::Bounds bounds = current_->DrawingBounds();
  host::Image picture = panel_ ? current_->RenderOver(host::PanelTexture(bounds.width, bounds.height))
                               : current_->Render();
  return Zoomed(picture, zoom_);
}

void Pictures::Frames(int count) {
  if (!on_frame) return current_->Frames(count);
  for (int i = 0; i < count; ++i) {
    current_->Frame();
    on_frame(Draw(), 1);
  }
}

void Pictures::Shot(const std::string& text) {
  std::string caption = text;
  if (zoom_ > 1) caption += (caption.empty() ? "(" : " (") + std::to_string(zoom_) + "x)";
  shots_.push_back({Draw(), caption});
  if (on_frame) on_frame(shots_.back().image, kShotHold);
}

std::vector<Shot> RunScene(const std::string& file, const std::string& module_dir, const FrameSink& on_frame) {
  scene::Script script = scene::Read(file);
  std::error_code error;
  Pictures pictures(fs::absolute(cli::Path(file), error).parent_path(), cli::Path(module_dir));
  pictures.on_frame = on_frame;
  for (const scene::Line& line : script.lines) scene::Run(script, line, pictures);
  if (pictures.shots().empty()) throw cli::Error(file + ": the scene takes no shot");
  return std::move(pictures.shots());
}

namespace {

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

// The factor 2 must equal kScale in DrawCaption, or the cells will not fit their captions.
int CaptionWidth(const std::string& text) { return int(text.size()) * (host::font::kGlyphWidth + 1) * 2; }

}  // namespace

host::Image ContactSheet(const std::vector<Shot>& shots) {
  constexpr int kGap = 16, kCaption = 28;
  int width = kGap, height = 0;
  for (const Shot& s : shots) {
    // The later loop must use this same cell width. Cells of 48 and 100 give 16 + 64 + 116 = 196
    // pixels, with a gap at both ends.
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

}  // namespace gaugeview
