// The panel editor's side of the bench: the window's gauges changed as the
// page lists them, saved into the panel configuration the bench was started
// with, or read again from it.  See bench.h.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/files.h"
#include "gaugebench/bench.h"
#include "host/panel_texture.h"

namespace bench {
namespace {

std::vector<formats::PanelGaugeEdit> AsRead(const formats::PanelWindow& window) {
  std::vector<formats::PanelGaugeEdit> list;
  for (size_t i = 0; i < window.gauges.size(); ++i)
    list.push_back({int(i), window.gauges[i].name, window.gauges[i].x, window.gauges[i].y, std::nullopt});
  return list;
}

}  // namespace

std::string Bench::PanelVersion() const {
  // FNV-1a over the bytes read; a file yet to be made has a version of its own.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : panel_file_.bytes) h = (h ^ c) * 0x100000001b3ull;
  char text[24];
  std::snprintf(text, sizeof text, "%s%016llx", panel_file_.exists ? "" : "new-", static_cast<unsigned long long>(h));
  return text;
}

void Bench::EditPanel(const std::vector<formats::PanelGaugeEdit>& gauges) {
  if (!editing_panel()) throw BadRequest("no panel configuration to edit: the bench was started without --panel");
  ApplyPanel(panel_file_, window_, gauges);
}

void Bench::ApplyPanel(formats::PanelFile file, formats::PanelWindow window, std::vector<formats::PanelGaugeEdit> list) {
  try {
    formats::WritePanelWindow(file, window, list);
  } catch (const formats::PanelError& e) {
    throw BadRequest(e.what());
  }
  Release();
  uint64_t top = 0;
  for (const Gauge& g : gauges_) top = std::max(top, g.version);

  // Each gauge listed that stands on the panel now stays as it is, running.
  std::vector<Gauge> old = std::move(gauges_);
  gauges_.clear();
  std::vector<bool> kept(old.size());
  std::vector<size_t> order;   // where each kept gauge stood
  std::vector<bool> fresh;
  for (const formats::PanelGaugeEdit& e : list) {
    size_t k = 0;
    while (k < old.size() && (kept[k] || old[k].name != e.name || (!old[k].module && !old[k].missing))) ++k;
    if (k < old.size()) {
      kept[k] = true;
      order.push_back(k);
      gauges_.push_back(std::move(old[k]));
      fresh.push_back(false);
    } else {
      gauges_.push_back(PanelGauge(e.name));
      fresh.push_back(true);
    }
  }
  // The simulator starts a window's gauges in its order: those that stay,
  // in a new order, start again so, as they would on the next flight.
  if (!std::is_sorted(order.begin(), order.end())) {
    for (size_t i = gauges_.size(); i-- > 0;)
      if (!fresh[i]) KillPanelGauge(gauges_[i]);
    for (Gauge& g : gauges_) StartPanelGauge(g);
  } else {
    for (size_t i = 0; i < gauges_.size(); ++i)
      if (fresh[i]) StartPanelGauge(gauges_[i]);
  }

  formats::PanelFile previous_file = std::move(panel_file_);
  formats::PanelWindow previous_window = std::move(window_);
  std::vector<formats::PanelGaugeEdit> previous = std::move(edits_);
  panel_file_ = std::move(file);
  window_ = std::move(window);
  edits_ = std::move(list);
  try {
    ArrangePanel();
  } catch (const formats::PanelError& e) {
    // Over a cap: the panel goes back to what it was, the gauges taken off
    // meanwhile still running as they were.
    for (size_t k = 0; k < old.size(); ++k)
      if (!kept[k]) gauges_.push_back(std::move(old[k]));
    ApplyPanel(std::move(previous_file), std::move(previous_window), previous);
    throw BadRequest(e.what());
  }
  for (size_t k = 0; k < old.size(); ++k)
    if (!kept[k] && old[k].module) {
      KillPanelGauge(old[k]);
      try {
        host_.Unload(*old[k].module);
      } catch (const host::HostError&) {
      }
    }
  for (Gauge& g : gauges_) {
    g.drawn.clear();
    g.raw = host::Image();
    g.version = ++top;   // above every version a picture was served under
    Compose(g);
  }
  ++revision_;
}

std::string Bench::SavePanel(const std::string& version) {
  if (!editing_panel()) throw BadRequest("no panel configuration to save: the bench was started without --panel");
  const std::string& path = panel_file_.path;
  if (version != PanelVersion())
    throw Conflict(path + ": saved or read again since the page looked: reload the page's copy first");
  namespace fs = std::filesystem;
  std::error_code ec;
  bool there = fs::exists(fs::symlink_status(cli::Path(path), ec));
  bool same = false;
  if (there && panel_file_.exists) {
    try {
      same = cli::ReadRegularFile(cli::Path(path), formats::kPanelFileLimit) == panel_file_.bytes;
    } catch (const std::exception&) {
    }
  } else {
    same = !there && !panel_file_.exists;
  }
  if (!same) throw Conflict(path + ": changed on disk since the bench read it; reload it, or save after reloading");
  const std::string text = written_.bytes;
  if (panel_file_.exists) cli::SaveFile(cli::Path(path + ".bak"), panel_file_.bytes);
  cli::SaveFile(cli::Path(path), text);
  formats::PanelFile saved = formats::ParsePanelFile(path, text);
  formats::PanelWindow window = formats::ReadPanelWindow(saved, window_.number);
  ApplyPanel(std::move(saved), window, AsRead(window));
  return PanelVersion();
}

void Bench::SetNewWindow(const formats::PanelNewWindow& window) {
  if (!editing_panel() || window_.section >= 0)
    throw BadRequest("the window [Window" + std::string(window_.number < 10 ? "0" : "") +
                     std::to_string(window_.number) + "] is the file's own: its bitmap and size are set there");
  auto text = [](const std::string& value, const char* what) {
    if (value.size() > size_t(formats::kPanelMaxName)) throw BadRequest(std::string(what) + ": too long");
    for (char c : value)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw BadRequest(std::string(what) + ": a control character");
    if (value.find("//") != std::string::npos) throw BadRequest(std::string(what) + ": \"//\" would start a comment");
  };
  text(window.title, "the title");
  text(window.bitmap, "the bitmap");
  if (!(window.size_mm >= formats::kPanelMinSizeMm && window.size_mm <= formats::kPanelMaxSide))
    throw BadRequest("size_mm: from 1 to " + std::to_string(formats::kPanelMaxSide) + " mm");
  formats::PanelNewWindow before = fresh_;
  host::Image background = std::move(background_);
  fresh_ = window;
  std::optional<host::Image> image = ReadPanelBitmap(window.bitmap);
  background_ = host::Image();
  try {
    ArrangePanel();
  } catch (const formats::PanelError& e) {
    fresh_ = before;
    ReadPanelBitmap(before.bitmap);
    background_ = std::move(background);
    throw BadRequest(e.what());
  }
  background_ = image ? std::move(*image) : host::PanelTexture(layout_.width, layout_.height);
  title_ = window.title.empty() ? title_ : window.title;
  ++background_version_;
  ApplyPanel(panel_file_, window_, edits_);
}

void Bench::ReloadPanel() {
  if (!editing_panel()) throw BadRequest("no panel configuration to read: the bench was started without --panel");
  formats::PanelFile file;
  formats::PanelWindow window;
  try {
    file = formats::ReadPanelFile(panel_file_.path);
    window = formats::ReadPanelWindow(file, window_.number);
  } catch (const std::exception& e) {
    throw BadRequest(e.what());
  }
  std::vector<formats::PanelGaugeEdit> list = AsRead(window);
  ApplyPanel(std::move(file), std::move(window), list);
}

}  // namespace bench
