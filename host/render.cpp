// Drawing an installed gauge from the module's own bitmaps, the way the host
// draws it on the panel: the tree in order, each child over its parent.
#include <cmath>

#include "host/font.h"
#include "host/internal.h"

namespace host {
namespace {

Rgb Colour(uint32_t windows_colour) {  // 0x00BBGGRR
  return {uint8_t(windows_colour), uint8_t(windows_colour >> 8), uint8_t(windows_colour >> 16)};
}

// Draws a needle bitmap turned clockwise by `turn` degrees about its pivot,
// with the pivot on (x, y) of the target.  Each target pixel takes the
// bitmap pixel under its centre.
void DrawTurned(Image& target, const Image& bitmap, int pivot_x, int pivot_y, int x, int y,
                double turn, bool skip_black) {
  double radians = turn * 3.14159265358979323846 / 180.0;
  double c = std::cos(radians), s = std::sin(radians);
  double reach = std::hypot(double(std::max(pivot_x, bitmap.width - pivot_x)),
                            double(std::max(pivot_y, bitmap.height - pivot_y))) + 2;
  int left = int(std::floor(x - reach)), right = int(std::ceil(x + reach));
  int top = int(std::floor(y - reach)), bottom = int(std::ceil(y + reach));
  for (int ty = std::max(top, 0); ty <= std::min(bottom, target.height - 1); ++ty) {
    for (int tx = std::max(left, 0); tx <= std::min(right, target.width - 1); ++tx) {
      double dx = tx - x, dy = ty - y;
      double bx = dx * c + dy * s, by = -dx * s + dy * c;
      int sx = int(std::floor(pivot_x + 0.5 + bx)), sy = int(std::floor(pivot_y + 0.5 + by));
      if (!bitmap.inside(sx, sy)) continue;
      const Rgb& p = bitmap.at(sx, sy);
      if (skip_black && p.black()) continue;
      target.at(tx, ty) = p;
    }
  }
}

// Draws a string element's box and text with the host's fixed-pitch font,
// placed by the element's format flags, selected characters highlighted.
void DrawText(Image& target, const Element& e, uint32_t selection, int ox, int oy) {
  const frame::StringElement* s = e.string();
  int x0 = s->header.x + ox, y0 = s->header.y + oy, w = int(s->box_width), h = int(s->box_height);
  bool transparent = s->header.draw_flags & frame::kDrawTransparent;
  Rgb background = Colour(s->background_colour);
  if (!(transparent && background.black()))
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (target.inside(x, y)) target.at(x, y) = background;

  constexpr uint32_t kCentre = 0x1, kRight = 0x2, kMiddle = 0x4, kBottom = 0x8, kNoClip = 0x100;
  const int advance = font::kGlyphWidth + 1;
  int text_width = int(e.text.size()) * advance - 1;
  uint32_t f = s->format_flags;
  int tx = f & kCentre ? x0 + (w - text_width) / 2 : f & kRight ? x0 + w - text_width : x0;
  int ty = f & kMiddle ? y0 + (h - font::kGlyphHeight) / 2 : f & kBottom ? y0 + h - font::kGlyphHeight : y0;

  uint32_t first = 1, last = 0;  // nothing highlighted
  for (const frame::SelectionRange* r = s->selections; selection && r && r->selection; ++r)
    if (r->selection == selection) first = r->first, last = r->last;

  for (size_t i = 0; i < e.text.size(); ++i) {
    Rgb ink = Colour(i >= first && i <= last ? s->highlight_colour : s->text_colour);
    for (int row = 0; row < font::kGlyphHeight + font::kGlyphDescent; ++row) {
      for (int col = 0; col < font::kGlyphWidth; ++col) {
        if (!font::GlyphPixel(e.text[i], col, row)) continue;
        int px = tx + int(i) * advance + col, py = ty + row;
        bool clipped = !(f & kNoClip) && (px < x0 || py < y0 || px >= x0 + w || py >= y0 + h);
        if (!clipped && target.inside(px, py)) target.at(px, py) = ink;
      }
    }
  }
}

}  // namespace

Image Module::Render() const {
  Bounds b = DrawingBounds();
  return RenderOver(Image(b.width, b.height));
}

Image Module::RenderOver(const Image& panel) const {
  if (order_.empty()) throw HostError(path_ + ": nothing to draw before InstallGauge");
  Bounds b = DrawingBounds();
  if (panel.width != b.width || panel.height != b.height)
    throw HostError(path_ + ": the panel picture is not the size of the gauge's drawing");
  // Everything is drawn on a canvas whose origin is the gauge's top-left
  // corner; the picture is the part within the drawing bounds.
  Image canvas = panel;
  const int ox = -b.x, oy = -b.y;
  std::vector<bool> blank(order_.size(), false);
  for (size_t i = 0; i < order_.size(); ++i) {
    const Element& e = *order_[i];
    // A blanked element takes its children with it; they follow it in order.
    bool under_blank = false;
    for (size_t j = 0; j < i; ++j)
      for (const Element* c : order_[j]->children)
        if (c == &e && blank[j]) under_blank = true;
    blank[i] = under_blank || FailureActionOf(e) == kFailureBlank;
    if (blank[i] || e.hidden()) continue;

    bool skip_black = e.record->draw_flags & frame::kDrawTransparent;
    switch (e.kind()) {
      case frame::kStaticImage:
        Blit(canvas, e.images[0].image, e.record->x + ox, e.record->y + oy, skip_black);
        break;
      case frame::kIcon:
        if (e.icon_index < e.images.size())
          Blit(canvas, e.images[e.icon_index].image, e.record->x + ox, e.record->y + oy, skip_black);
        break;
      case frame::kNeedle: {
        double turn = e.table_directions.empty() ? e.direction : e.direction - 90.0;
        DrawTurned(canvas, e.images[0].image, e.record->offset_x, e.record->offset_y, e.record->x + ox,
                   e.record->y + oy, turn, skip_black);
        break;
      }
      case frame::kString:
        DrawText(canvas, e, host_->selection, ox, oy);
        break;
    }
  }
  return canvas;
}

}  // namespace host
