// The gauge bench's model: see bench.h.
#include "gaugebench/bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "cli/cli.h"
#include "cli/files.h"
#include "formats/text_file.h"
#include "host/panel_texture.h"
#include "host/simulator.h"
#include "ostrel/modules.h"

namespace bench {
namespace {

constexpr size_t kLogKept = 400;
constexpr const char* kBoostName = "boostgauge";
constexpr int kGap = 16;   // pixels between gauges on the default panel

// The default panel: every gauge of the pack, in load order, so that the
// knob finds the crank's position when it initialises.
constexpr const auto& kDefaultGauges = ostrel::kPackModules;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::string> ModuleNames(const std::string& module_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(cli::Path(module_dir), ec), end; !ec && it != end && names.size() < 4096;
       it.increment(ec)) {
    std::string file = cli::NativePath(it->path().filename());
    std::string suffix = host::kModuleSuffix;
#ifndef _WIN32
    if (file.rfind("lib", 0) == 0) continue;   // a shared library beside the modules (the native build's shim)
#endif
    if (file.size() > suffix.size() && Lower(file.substr(file.size() - suffix.size())) == suffix)
      names.push_back(file.substr(0, file.size() - suffix.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- setting up ------------------------------------------------------------------

Bench::Bench(const Options& options)
    : started_(Now()), home_(std::filesystem::current_path()), start_values_(options.start_values) {
  host_.repeat_interval = std::max(1, options.repeat_frames);
  host::AdfRadio::Attach(host_);
  if (options.panel_file.empty()) LayOutDefault(options.module_dir);
  else LayOutPanel(options.panel_file, options.window, options.module_dir);
  for (Gauge& g : gauges_) Compose(g);
  for (const std::string& file : options.scenes) {
    Scene s;
    s.name = cli::NativePath(cli::Path(file).stem());
    s.script = scene::Read(file);
    scenes_.push_back(std::move(s));
  }
}

Bench::~Bench() {
  for (Gauge& g : gauges_)
    if (g.module) {
      try {
        host_.Unload(*g.module);
      } catch (const host::HostError&) {
      }
    }
}

void Bench::LayOutDefault(const std::string& module_dir) {
  title_ = "The Ostrel gauges";
  for (const char* name : kDefaultGauges) {
    Gauge g;
    g.name = name;
    g.path = cli::NativePath(cli::Path(module_dir) / (std::string(name) + host::kModuleSuffix));
    gauges_.push_back(std::move(g));
  }
  for (Gauge& g : gauges_) LoadGauge(g);
  BuildControls(true);
  StartGauges();
  // Side by side at their own size, bottoms level.
  int x = kGap, tallest = 120;
  for (Gauge& g : gauges_)
    if (g.module) tallest = std::max(tallest, g.bounds.height);
  for (Gauge& g : gauges_) {
    int w = g.module ? g.bounds.width : 120, h = g.module ? g.bounds.height : 120;
    g.x = x - g.bounds.x;
    g.y = kGap + tallest - h - g.bounds.y;
    x += w + kGap;
  }
  background_ = host::PanelTexture(x, tallest + 2 * kGap);
  for (Gauge& g : gauges_) Place(g);
}

std::string Bench::ShownText(std::string_view file_text) const {
  return formats::DecodeText(file_text, formats::EncodingOf(panel_file_.bytes));
}

std::string Bench::FileText(std::string_view shown, size_t line) const {
  return formats::EncodeText(shown, formats::EncodingOf(panel_file_.bytes), line);
}

// A window of a panel configuration, laid out and checked by the host's
// reader (formats/panel_config.h) once its gauges have started and their sizes
// are known.
//
// A file that does not exist yet stands for a new one: its window starts
// empty, at one pixel per millimetre of kNewWindowMm, until the editor gives
// it a bitmap and a size_mm (SetNewWindow) and saves it.
void Bench::LayOutPanel(const std::string& file, int window, const std::string& module_dir) {
  panel_file_ = formats::ReadPanelFileOrNew(file);
  const bool there = panel_file_.exists;
  window_ = formats::ReadPanelWindow(panel_file_, window, !there);
  if (!there) fresh_ = {"Window " + std::string(window < 10 ? "0" : "") + std::to_string(window), "", kNewWindowMm};
  title_ = !there ? fresh_.title
           : window_.title.empty() ? cli::NativePath(cli::Path(file).filename())
                                   : formats::DecodeText(window_.title, formats::EncodingOf(panel_file_.bytes));
  module_dir_ = module_dir;

  std::optional<host::Image> image = ReadPanelBitmap(window_.bitmap);
  for (size_t i = 0; i < window_.gauges.size(); ++i) {
    const formats::PanelGauge& e = window_.gauges[i];
    edits_.push_back({int(i), e.name, e.x, e.y, std::nullopt});
    gauges_.push_back(PanelGauge(e.name));
  }
  BuildControls(true);
  StartGauges();
  ArrangePanel();
  background_ = image ? std::move(*image) : host::PanelTexture(layout_.width, layout_.height);
}

// The window's background bitmap by its file= name, into bitmap_.
std::optional<host::Image> Bench::ReadPanelBitmap(const std::string& name) {
  formats::PanelWindow named;
  named.bitmap = name;
  bitmap_ = {};
  bitmap_.path = formats::PanelBitmapPath(panel_file_, named);
  if (bitmap_.path.empty()) return std::nullopt;
  std::optional<host::Image> image = ReadBmp(bitmap_.path, bitmap_.error);
  if (image) bitmap_.width = image->width, bitmap_.height = image->height;
  return image;
}

// A gauge of the panel by its name, loaded unless it cannot be.
Gauge Bench::PanelGauge(const std::string& name) {
  Gauge g;
  g.name = name;
  // The file the simulator opens by the name's bytes: its name in UTF-8.
  g.path = cli::NativePath(cli::Path(module_dir_) / cli::Path(ShownText(name) + host::kModuleSuffix));
  bool twice = false;
  for (const Gauge& other : gauges_) twice = twice || other.name == g.name;
  // One module holds one gauge's state: it can stand on a panel once.
  if (twice) g.error = "listed twice; the bench shows the first";
  // A gauge is named by its file in the module folder, never by a path or a device.
  else if (g.name.find_first_of("/\\:") != std::string::npos || g.name[0] == '.' || cli::IsDeviceName(g.name))
    g.error = "not a gauge file name", g.missing = true;
  else LoadGauge(g);
  return g;
}

// Places the gauges as edits_ lists them, in the window as the file would
// hold it with those edits, and checks the layout.  The window is the one
// the writer tells of the text a save would write, which is what the reader
// reads of it: so the layout is what the simulator will read of the saved
// file (numbers, names, widths), the checks name the lines a save writes,
// and a list the reader would refuse is refused here.
void Bench::ArrangePanel() {
  formats::PanelWritten written = formats::WrittenPanelWindow(panel_file_, window_, edits_, fresh_);
  const formats::PanelWindow& shown = written.window;
  std::vector<formats::PanelGaugeSize> sizes;
  for (const Gauge& g : gauges_) {
    formats::PanelGaugeSize s;
    s.missing = g.missing;
    if (g.module && g.module->installed() && g.bounds.width > 0 && g.bounds.height > 0) {
      s.known = true;
      s.width = g.module->width();
      s.width_mm = g.module->width_mm();
      s.bx = g.bounds.x, s.by = g.bounds.y, s.bw = g.bounds.width, s.bh = g.bounds.height;
    }
    if (g.module) {
      s.registers = host_.NamesRegisteredBy(*g.module);
      s.reads = host_.NamesBoundBy(*g.module);
    }
    sizes.push_back(std::move(s));
  }
  // The file read for its path: the lines named are the written window's.
  formats::PanelLayout layout = formats::LayOutPanelWindow(panel_file_, shown, bitmap_, sizes);
  checks_ = formats::CheckPanelLayout(panel_file_, shown, layout, sizes, ModuleNames(module_dir_));
  layout_ = std::move(layout);
  notice_ = (new_file() ? panel_file_.path + ": no such file yet: a new file, made by the first save. " : "") +
            layout_.notice;
  written_ = std::move(written);
  // A window without its bitmap is as large as its layout (its size_mm, and
  // as far down as its gauges reach): its panel metal follows.
  if (!layout_.from_bitmap && background_.width > 0 &&
      (background_.width != layout_.width || background_.height != layout_.height)) {
    background_ = host::PanelTexture(layout_.width, layout_.height);
    ++background_version_;
  }
  for (size_t i = 0; i < gauges_.size(); ++i) {
    const formats::PanelPlacement& p = layout_.gauges[i];
    Gauge& g = gauges_[i];
    g.x = p.x, g.y = p.y, g.scale = p.scale;
    g.px = p.px, g.py = p.py, g.pw = p.pw, g.ph = p.ph;
  }
}

void Bench::LoadGauge(Gauge& g) {
  if (!std::filesystem::exists(cli::Path(g.path))) {
    g.missing = true;
    g.error = "not in the module folder: " + g.path;
    return;
  }
  try {
    g.module = &host_.Load(g.path);
  } catch (const host::HostError& e) {
    g.error = e.what();
  }
}

// Starts every loaded gauge in panel order, with the simulator variables
// already at their starting values (a knob listed before its crank finds no
// crank position, as on the panel itself).  The size of a gauge is known
// once it is installed.
void Bench::StartGauges() {
  for (Gauge& g : gauges_) StartPanelGauge(g);
}

void Bench::StartPanelGauge(Gauge& g) {
  Guard(g, [&] { g.module->Start(); });
  if (g.module && g.module->installed() && g.error.empty()) {
    try {
      g.bounds = g.module->DrawingBounds();
    } catch (const host::HostError& e) {
      g.error = e.what();
    }
  }
}

// Kills a gauge that stands on the panel, to start it again or to take it off.
void Bench::KillPanelGauge(Gauge& g) {
  if (g.module && g.module->installed()) Guard(g, [&] { g.module->Kill(); });
}

void Bench::TakeEvents(const std::string& gauge) {
  if (host_.key_events().empty()) return;
  for (const host::KeyEvent& e : host_.key_events()) {
    log_.push_back({Now() - started_, frame_, e.event, e.argument, e.from_area, gauge});
    ++log_total_;
  }
  while (log_.size() > kLogKept) log_.pop_front();
  host_.ClearKeyEvents();
  ++revision_;
}

int Bench::BoostGauge() const {
  for (size_t i = 0; i < gauges_.size(); ++i)
    if (gauges_[i].name == kBoostName && gauges_[i].module) return int(i);
  return -1;
}

// ---- running ---------------------------------------------------------------------

void Bench::Step() {
  ++frame_;
  if (climb_next_) StepClimb();
  in_step_ = true;
  StepScene();
  in_step_ = false;
  for (Gauge& g : gauges_) Guard(g, [&] { g.module->Frame(); });
  FinishClimbStep();
  host_.ClearCalls();
  for (Gauge& g : gauges_) Compose(g);
  recorder.Frame(*this);
}

Bench::Hit Bench::HitTest(double x, double y) const {
  Hit hit;
  // The last gauge drawn is on top.
  for (int i = int(gauges_.size()) - 1; i >= 0; --i) {
    const Gauge& g = gauges_[i];
    if (x < g.px || y < g.py || x >= g.px + g.pw || y >= g.py + g.ph) continue;
    hit.gauge = i;
    hit.gx = int(std::floor((x - g.x) / g.scale)), hit.gy = int(std::floor((y - g.y) / g.scale));
    if (g.module && g.module->installed() && g.error.empty()) {
      host::AreaHit a = g.module->HitTest(hit.gx, hit.gy);
      hit.area = a.area;
      hit.cursor = a.cursor;
      hit.help = a.help;
    }
    return hit;
  }
  return hit;
}

Bench::Hit Bench::Press(double x, double y) {
  Hit hit = HitTest(x, y);
  if (hit.gauge < 0) return hit;   // off every gauge: nothing pressed, nothing let go
  Release();
  Gauge& g = gauges_[hit.gauge];
  Guard(g, [&] { g.module->Press(hit.gx, hit.gy); });
  recorder.Note(frame_, g.name, {"press " + std::to_string(hit.gx) + " " + std::to_string(hit.gy)});
  held_gauge_ = hit.gauge;
  return hit;
}

void Bench::Release() {
  if (held_gauge_ < 0) return;
  Gauge& g = gauges_[held_gauge_];
  held_gauge_ = -1;
  Guard(g, [&] { g.module->Release(); });
  recorder.Note(frame_, g.name, {"release"});
}

void Bench::RestartPanel() {
  Release();
  climb_next_.reset();
  for (uint32_t key : failure_keys()) host_.SetFailure(key, false);
  host_.selection = 0;
  for (Gauge& g : gauges_) {
    if (!g.module) continue;
    KillPanelGauge(g);
    try {
      host_.Unload(*g.module);
    } catch (const host::HostError&) {
    }
    g.module = nullptr;
    g.error.clear();
    g.drawn.clear();
    LoadGauge(g);
  }
  groups_.clear();   // every control back at its starting value
  BuildControls(false);
  StartGauges();
  for (Gauge& g : gauges_) Compose(g);
  ++revision_;
}

}  // namespace bench
