// The gauge bench's model: see bench.h.
#include "gaugebench/bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/cli.h"
#include "cli/files.h"
#include "formats/bmp_file.h"
#include "host/simulator.h"
#include "ostrel/modules.h"

namespace bench {
namespace {

constexpr size_t kLogKept = 400;
constexpr size_t kTableLimit = 64 * 1024;
constexpr const char* kBoostName = "boostgauge";
constexpr const char* kTableFile = "gauges/turvane.cfg";
constexpr const char* kReportFile = "gauges/turvane.dat";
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

std::string ReadFile(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string text(limit, '\0');
  in.read(text.data(), std::streamsize(limit));
  text.resize(size_t(in.gcount()));
  return text;
}

// The radio compass frequency in kHz as the two BCD words the radio keeps:
// 0x10 hundreds, tens, units; 0x12 thousands and tenths.
void FrequencyWords(double khz, uint32_t& main, uint32_t& extension) {
  long tenths = std::lround(khz * 10);
  int digits[5];  // thousands, hundreds, tens, units, tenths
  for (int i = 4; i >= 0; --i) digits[i] = int(tenths % 10), tenths /= 10;
  main = uint32_t(digits[1] << 8 | digits[2] << 4 | digits[3]);
  extension = uint32_t(digits[0] << 8 | digits[4]);
}

double FrequencyOf(uint32_t main, uint32_t extension) {
  auto d = [](uint32_t w, int shift) { return std::min<uint32_t>((w >> shift) & 0xF, 9); };
  return d(extension, 8) * 1000 + d(main, 8) * 100 + d(main, 4) * 10 + d(main, 0) + d(extension, 0) / 10.0;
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

// ---- pictures -----------------------------------------------------------------

host::Image PanelTexture(int width, int height) {
  host::Image panel(width, height);
  uint32_t seed = 2024;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      int shade = 60 + int((seed >> 16) % 7) - 3 + ((x / 3 + y) % 29 == 0 ? 3 : 0);
      panel.at(x, y) = {uint8_t(shade), uint8_t(shade + 5), uint8_t(shade + 2)};
    }
  return panel;
}

std::optional<host::Image> ReadBmp(const std::string& path, std::string& error) {
  formats::BmpFile file;
  host::Bitmap bitmap;
  error = formats::ReadBmpFile(cli::Path(path), file);
  if (error.empty()) {
    error = host::DecodeDib(file.dib.data(), file.dib.size(), bitmap);
    if (!error.empty()) error = path + ": " + error;
  }
  if (!error.empty()) return std::nullopt;
  return bitmap.image;
}

// ---- names -------------------------------------------------------------------------

std::string Bench::EventName(uint32_t event) {
  static const std::map<uint32_t, const char*> names = {
      {0x10070, "radio compass hundreds up"},     {0x10071, "radio compass tens up"},
      {0x10072, "radio compass units up"},        {0x10082, "radio compass hundreds down"},
      {0x10083, "radio compass tens down"},       {0x10084, "radio compass units down"},
      {0x10136, "radio compass ident"},           {0x100ff, "autopilot master (sent while on)"},
      {0x10100, "autopilot master (sent while off)"},
      {0x100bd, "autopilot button pair, first"},  {0x100be, "autopilot button pair, second"},
      {0x10117, "autopilot hold pair, first"},    {0x10118, "autopilot hold pair, second"},
      {0x10157, "autopilot dial, right half"},    {0x10158, "autopilot dial, left half"},
  };
  auto it = names.find(event);
  return it == names.end() ? "" : it->second;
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
  BuildControls();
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
  background_ = PanelTexture(x, tallest + 2 * kGap);
  for (Gauge& g : gauges_) Place(g);
}

// A window of a panel configuration, laid out and checked by the host's
// reader (formats/panel_config.h) once its gauges have started and their sizes
// are known.
//
// A file that does not exist yet stands for a new one: its window starts
// empty, at one pixel per millimetre of kNewWindowMm, until the editor gives
// it a bitmap and a size_mm (SetNewWindow) and saves it.
void Bench::LayOutPanel(const std::string& file, int window, const std::string& module_dir) {
  std::error_code ec;
  bool there = std::filesystem::exists(std::filesystem::symlink_status(cli::Path(file), ec));
  panel_file_ = there ? formats::ReadPanelFile(file) : formats::EmptyPanelFile(file);
  window_ = formats::ReadPanelWindow(panel_file_, window, !there);
  if (!there) fresh_ = {"Window " + std::string(window < 10 ? "0" : "") + std::to_string(window), "", kNewWindowMm};
  title_ = !there ? fresh_.title
           : window_.title.empty() ? cli::NativePath(cli::Path(file).filename()) : window_.title;
  module_dir_ = module_dir;

  std::optional<host::Image> image = ReadPanelBitmap(window_.bitmap);
  for (size_t i = 0; i < window_.gauges.size(); ++i) {
    const formats::PanelGauge& e = window_.gauges[i];
    edits_.push_back({int(i), e.name, e.x, e.y, std::nullopt});
    gauges_.push_back(PanelGauge(e.name));
  }
  BuildControls();
  StartGauges();
  ArrangePanel();
  background_ = image ? std::move(*image) : PanelTexture(layout_.width, layout_.height);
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
  g.path = cli::NativePath(cli::Path(module_dir_) / (name + host::kModuleSuffix));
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
// hold it with those edits (so that the checks name the lines a save
// writes), and checks the layout.  The window keeps the size it started
// with once it has one.
void Bench::ArrangePanel() {
  formats::PanelFile written =
      formats::ParsePanelFile(panel_file_.path, formats::WritePanelWindow(panel_file_, window_, edits_, fresh_));
  formats::PanelWindow shown = formats::ReadPanelWindow(written, window_.number);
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
  formats::PanelLayout layout = formats::LayOutPanelWindow(written, shown, bitmap_, sizes);
  if (background_.width > 0) layout.width = background_.width, layout.height = background_.height;
  checks_ = formats::CheckPanelLayout(written, shown, layout, sizes, ModuleNames(module_dir_));
  layout_ = std::move(layout);
  shown_ = std::move(shown);
  written_ = std::move(written);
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

void Bench::Place(Gauge& g) {
  g.px = g.x + int(std::floor(g.bounds.x * g.scale));
  g.py = g.y + int(std::floor(g.bounds.y * g.scale));
  g.pw = std::max(1, int(std::lround((g.module ? g.bounds.width : 120) * g.scale)));
  g.ph = std::max(1, int(std::lround((g.module ? g.bounds.height : 120) * g.scale)));
}

// What a gauge's picture depends on besides its bitmaps: each element's
// needle direction, icon, text and draw flags, the failures it lists and the
// highlighted selection.  While these stay the same the picture does too.
std::string Bench::DrawnState(const Gauge& g) const {
  std::string state;
  auto add = [&](const void* data, size_t size) { state.append(static_cast<const char*>(data), size); };
  add(&host_.selection, sizeof host_.selection);
  for (const host::Element* e : g.module->elements()) {
    add(&e->record->draw_flags, sizeof e->record->draw_flags);
    add(&e->record->x, sizeof e->record->x);
    add(&e->record->y, sizeof e->record->y);
    add(&e->direction, sizeof e->direction);
    add(&e->icon_index, sizeof e->icon_index);
    state += e->text;
    state += '\0';
    for (const frame::FailureRecord* f = e->record->failures; f && f->key; ++f)
      state += host_.FailureActive(f->key) ? '1' : '0';
  }
  return state;
}

void Bench::Compose(Gauge& g) {
  if (g.module && g.module->installed() && g.error.empty() && g.version) {
    std::string drawn = DrawnState(g);
    if (drawn == g.drawn) return;
    g.drawn = std::move(drawn);
  }
  host::Image picture(g.pw, g.ph);
  for (int y = 0; y < g.ph; ++y)
    for (int x = 0; x < g.pw; ++x)
      if (background_.inside(g.px + x, g.py + y)) picture.at(x, y) = background_.at(g.px + x, g.py + y);
  if (g.module && g.module->installed() && g.error.empty()) {
    try {
      // Drawn over the panel itself at the gauge's own size, so that needle
      // edges blend into what lies beneath, then scaled to its panel width.
      host::Image raw = g.module->RenderOver(host::Resized(picture, g.bounds.width, g.bounds.height));
      if (raw.pixels == g.raw.pixels && g.version) return;
      g.raw = std::move(raw);
      picture = host::Resized(g.raw, g.pw, g.ph);
    } catch (const host::HostError& e) {
      g.error = e.what();
      ++revision_;
    }
  }
  g.picture = std::move(picture);
  ++g.version;
}

template <class Call>
void Bench::Guard(Gauge& g, Call call) {
  if (!g.module || !g.error.empty()) return;
  try {
    call();
  } catch (const host::HostError& e) {
    g.error = e.what();
    ++revision_;
  }
  TakeEvents(g.name);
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
  StepScene();
  for (Gauge& g : gauges_) Guard(g, [&] { g.module->Frame(); });
  if (climb_next_ && BoostGauge() >= 0) {
    // The word as the boost gauge left it at this altitude.
    climb_.back().word = host_.EngineWord(52);
    climb_.back().written = climb_.back().word != 0;
    if (*climb_next_ + climb_step_ > climb_to_ + 1e-9) climb_next_.reset();
    else *climb_next_ += climb_step_;
    ++revision_;
  }
  host_.ClearCalls();
  for (Gauge& g : gauges_) Compose(g);
}

Bench::Hit Bench::HitTest(double x, double y) const {
  Hit hit;
  // The last gauge drawn is on top.
  for (int i = int(gauges_.size()) - 1; i >= 0; --i) {
    const Gauge& g = gauges_[i];
    if (x < g.px || y < g.py || x >= g.px + g.pw || y >= g.py + g.ph) continue;
    hit.gauge = i;
    if (g.module && g.module->installed() && g.error.empty()) {
      int gx = int(std::floor((x - g.x) / g.scale)), gy = int(std::floor((y - g.y) / g.scale));
      host::AreaHit a = g.module->HitTest(gx, gy);
      hit.area = a.area;
      hit.cursor = a.cursor;
      hit.help = a.help;
    }
    return hit;
  }
  return hit;
}

Bench::Hit Bench::Press(double x, double y) {
  Release();
  Hit hit = HitTest(x, y);
  if (hit.gauge < 0) return hit;
  Gauge& g = gauges_[hit.gauge];
  int gx = int(std::floor((x - g.x) / g.scale)), gy = int(std::floor((y - g.y) / g.scale));
  Guard(g, [&] { g.module->Press(gx, gy); });
  held_gauge_ = hit.gauge;
  return hit;
}

void Bench::Release() {
  if (held_gauge_ < 0) return;
  Gauge& g = gauges_[held_gauge_];
  held_gauge_ = -1;
  Guard(g, [&] { g.module->Release(); });
}

// ---- the simulator side ---------------------------------------------------------

void Bench::BuildControls() {
  auto number = [](uint32_t token, std::string label, std::string unit, double min, double max, double step,
                   double initial, double factor = 1) {
    char id[32];
    std::snprintf(id, sizeof id, "var-0x%x", token);
    return Control{id, ControlKind::kNumber, token, std::move(label), std::move(unit), min, max, step, initial,
                   factor};
  };
  auto toggle = [](uint32_t token, std::string label, double initial) {
    char id[32];
    std::snprintf(id, sizeof id, "var-0x%x", token);
    return Control{id, ControlKind::kSwitch, token, std::move(label), "", 0, 1, 1, initial};
  };
  auto engine = [](uint32_t offset, std::string label, std::string unit, double initial, bool read_only) {
    char id[32];
    std::snprintf(id, sizeof id, "engine-%u", offset);
    Control c{id, ControlKind::kEngineWord, offset, std::move(label), std::move(unit), 0, 65535, 1, initial};
    c.read_only = read_only;
    return c;
  };
  Control frequency{"adf-frequency", ControlKind::kFrequency, 0x10, "Radio compass frequency", "kHz",
                    0, 9999.9, 0.5, 345};
  Control extension = toggle(0x11, "Radio compass extension switch (thousands and tenths)", 0);

  std::map<std::string, ControlGroup> known = {
      {"Pelk.Ostrel_MPH", {"", "Airspeed indicator", {number(0x3d, "Airspeed", "knots", 0, 400, 1, 0)}}},
      {"Pelk.Ostrel_EGT",
       {"", "Exhaust-gas temperature",
        // In what the needle reads: 0x90 is 48 per scale unit and 0x15e 256
        // scale units each, and the scale's 1000 units are 600 degrees.
        {number(0x90, "Exhaust temperature", "°F", 0, 600, 1, 0, 48 / 0.6),
         number(0x15e, "Exhaust temperature, coarse term", "°F", 0, 614.4, 15.36, 0, 1 / (256 * 0.6)),
         toggle(0x83, "Engine running", 1)}}},
      {"Pelk.Ostrel_Autopilot",
       {"", "Autopilot",
        {toggle(0x67, "Autopilot master", 0), toggle(0x6a, "Autopilot hold state 0x6a", 0),
         toggle(0x6c, "Autopilot hold state 0x6c", 0),
         number(0x6b, "Autopilot dial turn", "degrees", 0, 360, 1, 0)}}},
      {"Pelk.Ostrel_Dial", {"", "Radio compass tuning dial", {frequency, extension}}},
      {"Pelk.Ostrel_ADF_Knob2", {"", "Radio compass knob and readout", {frequency, extension}}},
      {"Pelk.Ostrel_ADF_Ident", {"", "Radio compass ident", {toggle(0x15, "Ident lamp state", 0)}}},
      {"boostgauge",
       {"", "Boost (two-stage blower)",
        {number(0x4a, "Altitude", "feet", 0, 40000, 100, 0),
         number(0x156, "Ambient pressure", "millibars", 100, 1100, 0.25, 1013.25, 16),
         number(0x80, "Throttle (base input, 16384 full)", "", 0, 16384, 64, 16384),
         number(0x88, "Scale value N (full boost at the peak, 10000 from a start)", "", 0, 65535, 100, 10000),
         number(0x98, "Check value H (written only above it)", "1/1024 inHg", 0, 65535, 64, 0),
         toggle(0x83, "Engine running", 1),
         engine(12, "Engine running word (boost written while not 0)", "", 1, false),
         engine(52, "Manifold pressure the gauge writes", "1/1024 inHg", 0, true)}}},
  };
  std::map<std::string, bool> seen;
  for (const Gauge& g : gauges_) {
    if (!g.module || seen[g.name]) continue;
    seen[g.name] = true;
    auto it = known.find(g.name);
    if (it == known.end()) continue;
    ControlGroup group = it->second;
    group.gauge = g.name;
    groups_.push_back(group);
  }
  // Initial values, each token once.
  std::map<std::string, bool> set;
  for (const ControlGroup& group : groups_)
    for (const Control& c : group.controls)
      if (!set[c.id]) {
        set[c.id] = true;
        if (c.read_only) host_.SetEngineWord(c.token, uint16_t(c.initial));
        else SetControl(c.id, c.initial);
      }
  for (const Options::StartValue& v : start_values_) {
    if (v.integer) host_.SetInteger(v.token, uint32_t(v.number));
    else host_.SetNumber(v.token, v.number);
  }
}

double Bench::ControlValue(const Control& c) {
  switch (c.kind) {
    case ControlKind::kFrequency: return FrequencyOf(host_.Integer(0x10), host_.Integer(0x12));
    case ControlKind::kEngineWord: return host_.EngineWord(c.token);
    default: return host_.Number(c.token) / c.factor;
  }
}

void Bench::SetControl(const std::string& id, double value) {
  const Control* found = nullptr;
  for (const ControlGroup& group : groups_)
    for (const Control& c : group.controls)
      if (c.id == id) found = &c;
  if (!found) throw BadRequest("no control " + id);
  const Control& c = *found;
  if (c.read_only) throw BadRequest(c.label + " is written by the gauge, not set");
  if (!std::isfinite(value)) throw BadRequest(c.label + ": not a finite number");
  if (value < c.min || value > c.max) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %g is outside %g to %g", c.label.c_str(), value, c.min, c.max);
    throw BadRequest(text);
  }
  switch (c.kind) {
    case ControlKind::kNumber: host_.SetNumber(c.token, value * c.factor); break;
    case ControlKind::kSwitch: host_.SetNumber(c.token, value != 0 ? 1.0 : 0.0); break;
    case ControlKind::kFrequency: {
      uint32_t main, extension;
      FrequencyWords(value, main, extension);
      host_.SetInteger(0x10, main);
      host_.SetInteger(0x12, extension);
      break;
    }
    case ControlKind::kEngineWord: host_.SetEngineWord(c.token, uint16_t(value)); break;
  }
  ++revision_;
}

std::vector<uint32_t> Bench::failure_keys() const {
  std::vector<uint32_t> keys;
  for (const Gauge& g : gauges_) {
    if (!g.module || !g.module->installed()) continue;
    for (const host::Element* e : g.module->elements())
      for (const frame::FailureRecord* f = e->record->failures; f && f->key; ++f)
        if (std::find(keys.begin(), keys.end(), f->key) == keys.end()) keys.push_back(f->key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

void Bench::SetFailure(uint32_t key, bool active) {
  std::vector<uint32_t> keys = failure_keys();
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    throw BadRequest("no loaded gauge has failure key " + std::to_string(key));
  host_.SetFailure(key, active);
  ++revision_;
}

std::vector<std::pair<std::string, std::string>> Bench::NamedVariables() const {
  // The host answers by name; the names worth asking for are those the
  // loaded gauges share.
  static const char* const names[] = {"ostrel_adf_crank_pos"};
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : names)
    if (const host::NamedVariable* v = host_.FindNamed(name)) {
      std::string owner;
      for (const Gauge& g : gauges_)
        if (g.module == v->owner) owner = g.name;
      char text[96];
      uint32_t word = 0;
      std::memcpy(&word, v->address, sizeof word);
      std::snprintf(text, sizeof text, "%u (type 0x%x, from %s)", word, v->type, owner.c_str());
      out.emplace_back(name, text);
    }
  return out;
}

// ---- the climb ---------------------------------------------------------------------

void Bench::StartClimb(double from, double to, double step) {
  if (BoostGauge() < 0) throw BadRequest("the boost gauge is not on this panel");
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || from < 0 || to > 65535 ||
      from > to || step < 50 || (to - from) / step > 2000)
    throw BadRequest("a climb needs 0 <= from <= to <= 65535 and a step of 50 feet or more (2000 steps at most)");
  climb_.clear();
  climb_next_ = from;
  climb_to_ = to;
  climb_step_ = step;
  ++revision_;
}

void Bench::StepClimb() {
  host_.SetNumber(0x4a, *climb_next_);
  host_.SetEngineWord(52, 0);
  climb_.push_back({*climb_next_, 0, false});
}

// ---- scenes ---------------------------------------------------------------------------

// A scene's commands on the panel.  The panel's gauges are loaded, installed
// and running from the start, its radio model attached, its files those of
// the folder the bench was started in; a shot is a pause of a second on the
// live panel with its caption.  What the panel cannot do is refused, at the
// scene's line, with the reason.
class Bench::SceneTarget final : public scene::Target {
 public:
  SceneTarget(Bench& bench, Scene& s) : bench_(bench), s_(s) {}

  bool HasGauge() const override { return Current() != nullptr; }
  void Module(const std::string& name) override {
    bool on_panel = false;
    for (const Gauge& g : bench_.gauges_) on_panel = on_panel || (g.name == name && g.module);
    if (!on_panel) throw cli::Error(name + " is not on this panel");
    s_.current_gauge = name;
  }
  // The bench started every gauge already; a scene's start is a fresh
  // initialisation, the way the scene's own first frames see the gauge.
  void Start() override { Initialize(); }
  void Install() override { Refuse("install", "the bench installs its gauges at start and keeps them installed"); }
  void Initialize() override { OnGauge([](host::Module& m) { m.Initialize(); }); }
  void Kill() override { Refuse("kill", "the bench keeps its gauges installed while it runs"); }
  void SetNumber(uint32_t token, double value) override {
    bench_.host_.SetNumber(token, value);
    ++bench_.revision_;
  }
  void SetInteger(uint32_t token, uint32_t value) override {
    bench_.host_.SetInteger(token, value);
    ++bench_.revision_;
  }
  void SetFailure(uint32_t key, bool active) override { bench_.host_.SetFailure(key, active); }
  void Selection(uint32_t selection) override { bench_.host_.selection = selection; }
  // The panel runs the frames, every gauge of it.
  void Frames(int count) override { s_.waiting = count; }
  void Click(int x, int y) override { OnGauge([&](host::Module& m) { m.Click(x, y); }); }
  void Press(int x, int y) override { OnGauge([&](host::Module& m) { m.Press(x, y); }); }
  void Release() override { OnGauge([](host::Module& m) { m.Release(); }); }
  // The panel stays at its scale; the shots' captions say the enlargement,
  // as gaugeview's do.
  void Zoom(int zoom) override { s_.zoom = zoom; }
  void Backdrop(bool panel) override {
    if (!panel) Refuse("backdrop black", "the bench's gauges stand on its panel");
  }
  void Simulator(const std::string&) override {}   // the radio model is attached from the start
  void Sandbox() override { Refuse("sandbox", "the bench's gauges read their files from the folder it was started in"); }
  void Copy(const std::string&, const std::string&) override {
    Refuse("copy", "the bench writes no file but the boost table");
  }
  void Shot(const std::string& caption) override {
    s_.caption = caption;
    if (s_.zoom > 1) s_.caption += (caption.empty() ? "(" : " (") + std::to_string(s_.zoom) + "x)";
    if (s_.running) s_.waiting = 18;
  }

 private:
  Gauge* Current() const {
    for (Gauge& g : bench_.gauges_)
      if (g.name == s_.current_gauge && g.module) return &g;
    return nullptr;
  }
  template <class Call> void OnGauge(Call call) {
    Gauge& g = *Current();
    bench_.Guard(g, [&] { call(*g.module); });
  }
  [[noreturn]] static void Refuse(const char* command, const char* why) {
    throw cli::Error(std::string(command) + " is not for the bench: " + why);
  }

  Bench& bench_;
  Scene& s_;
};

void Bench::RunSceneLine(Scene& s) {
  SceneTarget target(*this, s);
  scene::Run(s.script, s.script.lines[s.next++], target);
}

void Bench::RunScene(size_t index, const std::string& how) {
  if (index >= scenes_.size()) throw BadRequest("no scene " + std::to_string(index));
  Scene& s = scenes_[index];
  const size_t length = s.script.lines.size();
  if (how == "run") {
    if (s.next >= length) s.next = 0, s.error.clear();
    s.running = true;
  } else if (how == "pause") {
    s.running = false;
  } else if (how == "step") {
    s.running = false;
    if (s.next >= length) s.next = 0, s.error.clear();
    s.waiting = 0;
    // One command; "frames N" runs its frames at once.
    if (s.next < length) {
      try {
        RunSceneLine(s);
        while (s.waiting > 0) {
          --s.waiting;
          for (Gauge& g : gauges_)
            if (g.name == s.current_gauge) Guard(g, [&] { g.module->Frame(); });
        }
      } catch (const std::exception& e) {
        s.error = e.what();
      }
    }
  } else {
    throw BadRequest("a scene runs, pauses or steps, not " + how);
  }
  ++revision_;
}

// Runs scene commands until one takes time: "frames N" waits N panel frames
// (the panel runs them), "shot" pauses for a look of one second.
void Bench::StepScene() {
  for (Scene& s : scenes_) {
    if (!s.running) continue;
    if (s.waiting > 0) {
      --s.waiting;
      continue;
    }
    try {
      while (s.next < s.script.lines.size() && s.waiting == 0) RunSceneLine(s);
    } catch (const std::exception& e) {
      s.error = e.what();
      s.running = false;
    }
    if (s.next >= s.script.lines.size() && s.waiting == 0) s.running = false;
    ++revision_;
  }
}

// ---- the boost table -----------------------------------------------------------------

std::string Bench::TableText() const { return ReadFile(home_ / kTableFile, kTableLimit); }
std::string Bench::TableReport() const { return ReadFile(home_ / kReportFile, kTableLimit); }

std::string Bench::TablePath() const { return cli::NativePath(home_ / kTableFile); }

bool Bench::TableExists() const {
  std::error_code ignored;
  return std::filesystem::exists(home_ / kTableFile, ignored);
}

std::string Bench::TableHint() const {
  std::error_code table_error, report_error;
  const auto table = std::filesystem::last_write_time(home_ / kTableFile, table_error);
  const auto report = std::filesystem::last_write_time(home_ / kReportFile, report_error);
  if (table_error || report_error || table <= report) return "";
  return cli::NativePath(home_ / kTableFile) +
         " changed after the gauge last read it (its report, turvane.dat, is older): the gauge reads the file "
         "only when the panel starts and when a table is chosen with the screw. Save and reload the gauge to "
         "load it now.";
}

std::vector<TableWarning> Bench::TableWarnings() const {
  if (!table_checker) return {};
  return table_checker(home_ / kTableFile);
}

std::vector<TableWarning> Bench::CheckTableText(const std::string& text) const {
  if (!table_text_checker) return {};
  if (text.size() > kTableLimit) throw BadRequest("a table file of more than 64 KiB");
  return table_text_checker(text);
}

void Bench::WriteTable(const std::string& text) {
  int boost = BoostGauge();
  if (boost < 0) throw BadRequest("the boost gauge is not on this panel");
  if (text.size() > kTableLimit) throw BadRequest("a table file of more than 64 KiB");
  if (text.find('\0') != std::string::npos) throw BadRequest("a table file holds text, not NUL bytes");
  std::error_code error;
  std::filesystem::create_directories(home_ / "gauges", error);
  // Beside and renamed over: the old table stays whole until the new one is.
  // With the platform's line ends: Notepad of the era shows LF alone as one line.
  cli::SaveFile(home_ / kTableFile, cli::PlatformLineEnds(text));
  // The gauge reads table 0 at every initialisation.
  Gauge& g = gauges_[boost];
  Guard(g, [&] { g.module->Initialize(); });
  ++revision_;
}

}  // namespace bench
