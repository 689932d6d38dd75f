// Each gauge's picture on the bench's panel: drawn by its module over the
// panel beneath it, at its panel size, and only when what it depends on
// changed; and the background bitmap read from its .bmp file.  See bench.h.
#include <algorithm>
#include <cmath>
#include <string>

#include "cli/cli.h"
#include "formats/bmp_file.h"
#include "gaugebench/bench.h"

namespace bench {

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
    for (const frame::FailureRecord& f : e->failures()) state += host_.FailureActive(f.key) ? '1' : '0';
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

}  // namespace bench
