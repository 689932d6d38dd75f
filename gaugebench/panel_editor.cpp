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
  // The text takes at most 4 + 16 characters and the closing zero, 21 bytes. An empty file and one
  // yet to be made hash alike, so only the prefix tells them apart.
  char text[24];
  std::snprintf(text, sizeof text, "%s%016llx", panel_file_.exists ? "" : "new-", static_cast<unsigned long long>(h));
  return text;
}

void Bench::EditPanel(const std::vector<formats::PanelGaugeEdit>& gauges, std::optional<uint64_t> revision) {
  recorder.Unsaid("a layout edit (the scene plays on the panel as it was when the recording began)");
  if (!editing_panel()) throw BadRequest("no panel configuration to edit: the bench was started without --panel");
  RequireLayoutRevision(revision);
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
  // The controls follow the gauges; a new one's variables are at their
  // starting values before it starts, as at the bench's start.
  BuildControls(false);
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
    const uint64_t revision = layout_revision_;
    ApplyPanel(std::move(previous_file), std::move(previous_window), previous);
    layout_revision_ = revision;   // the layout the pages read stands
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
  ++layout_revision_;
  ++revision_;
}

void Bench::RequireLayoutRevision(std::optional<uint64_t> revision) const {
  if (revision && *revision != layout_revision_)
    throw Conflict(Conflict::kLayout, "another page changed the layout since this page read it");
}

std::string Bench::SavePanel(const std::string& version, std::optional<uint64_t> revision,
                             const std::map<std::string, std::string>* merge) {
  if (!editing_panel()) throw BadRequest("no panel configuration to save: the bench was started without --panel");
  const std::string& path = panel_file_.path;
  RequireLayoutRevision(revision);
  if (version != PanelVersion())
    throw Conflict(Conflict::kLayout, path + ": saved or read again since the page looked: reload the page's copy first");
  // The file on disk now: none, or its bytes, compared whole with what was read.
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool there = fs::exists(fs::symlink_status(cli::Path(path), ec));
  std::optional<formats::PanelFile> disk;
  if (there) {
    try {
      disk = formats::ReadPanelFile(path);
    } catch (const std::exception& e) {
      throw BadRequest(e.what());
    }
  }
  const bool same = there ? panel_file_.exists && disk->bytes == panel_file_.bytes : !panel_file_.exists;

  std::string text = written_.bytes;
  if (!same) {
    // The page's gauge edits onto the file as it is now, when asked to.
    const formats::PanelFile now = disk ? *disk : formats::EmptyPanelFile(path);
    formats::PanelWindow window;
    try {
      window = formats::ReadPanelWindow(now, window_.number, true);
    } catch (const formats::PanelError& e) {
      throw BadRequest(e.what());
    }
    PanelMerge merged = MergePanelGauges(panel_file_, window_, written_, now, window, merge ? *merge : std::map<std::string, std::string>{});
    const std::string what = path + (there ? ": changed on disk since the bench read it" : ": removed from disk since the bench read it");
    if (!merge || !merged.unchosen.empty()) throw Conflict(Conflict::kFile, what, merged.conflicts);
    try {
      // A new window's title and size go with it only while the disk has no such window.
      text = formats::WritePanelWindow(now, window, merged.gauges,
                                       window_.section < 0 && window.section >= 0 ? formats::PanelNewWindow{} : fresh_);
    } catch (const formats::PanelError& e) {
      throw BadRequest(e.what());
    }
  }
  // The first save of the run keeps the file as it was in panel.cfg.bak.
  saves_.Save(cli::Path(path), text);
  formats::PanelFile saved = formats::ParsePanelFile(path, text);
  formats::PanelWindow window = formats::ReadPanelWindow(saved, window_.number);
  fresh_ = {};   // the window and its size are the file's now
  ApplyPanel(std::move(saved), window, AsRead(window));
  return PanelVersion();
}

void Bench::SetNewWindow(const formats::PanelNewWindow& window) {
  recorder.Unsaid("a layout edit (the scene plays on the panel as it was when the recording began)");
  if (!editing_panel()) throw BadRequest("no panel configuration: the bench was started without --panel");
  const bool own = window_.section >= 0;
  if (own && layout_.from_bitmap)
    throw BadRequest("the window [Window" + std::string(window_.number < 10 ? "0" : "") + std::to_string(window_.number) +
                     "] is the file's own and laid out by its bitmap: its size is the bitmap's");
  auto text = [](const std::string& value, const char* what) {
    if (value.size() > size_t(formats::kPanelMaxName)) throw BadRequest(std::string(what) + ": too long");
    for (char c : value)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw BadRequest(std::string(what) + ": a control character");
    if (value.find("//") != std::string::npos) throw BadRequest(std::string(what) + ": \"//\" would start a comment");
  };
  if (!own) {
    text(window.title, "the title");
    text(window.bitmap, "the bitmap");
  }
  const std::string range = " mm: from 1 to " + std::to_string(formats::kPanelMaxSide);
  if (!(window.size_mm >= formats::kPanelMinSizeMm && window.size_mm <= formats::kPanelMaxSide))
    throw BadRequest("size_mm" + range);
  if (!(window.height_mm == 0 || (window.height_mm >= formats::kPanelMinSizeMm && window.height_mm <= formats::kPanelMaxSide)))
    throw BadRequest("the height" + range + ", or 0 for as far down as the gauges reach");
  // The file's own window keeps its title and bitmap= line: only its size_mm changes.
  const formats::PanelNewWindow next = own ? formats::PanelNewWindow{"", "", window.size_mm, window.height_mm} : window;
  formats::PanelNewWindow before = fresh_;
  formats::PanelBitmap bitmap = bitmap_;
  host::Image background = std::move(background_);
  fresh_ = next;
  std::optional<host::Image> image = own ? std::nullopt : ReadPanelBitmap(next.bitmap);
  background_ = host::Image();
  try {
    ArrangePanel();
  } catch (const formats::PanelError& e) {
    fresh_ = before;
    bitmap_ = bitmap;
    background_ = std::move(background);
    throw BadRequest(e.what());
  }
  background_ = image ? std::move(*image) : host::PanelTexture(layout_.width, layout_.height);
  if (!own) title_ = next.title.empty() ? title_ : next.title;
  ++background_version_;
  ApplyPanel(panel_file_, window_, edits_);
}

void Bench::ReloadPanel() {
  recorder.Unsaid("a layout edit (the scene plays on the panel as it was when the recording began)");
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
  if (window_.section >= 0) fresh_ = {};   // a size not saved goes with the page's edits
  ApplyPanel(std::move(file), std::move(window), list);
}

}  // namespace bench
