// Drawing an installed gauge from the module's own bitmaps, the way the host
// draws it on the panel: the tree in order, each child over its parent.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "host/font.h"
#include "host/internal.h"

namespace host {
namespace {

Rgb Colour(uint32_t windows_colour) {  // 0x00BBGGRR
  return {uint8_t(windows_colour), uint8_t(windows_colour >> 8), uint8_t(windows_colour >> 16)};
}

// Integer division rounded down, for either sign.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The steps k along one row of target pixels for which a coordinate
// a + d * k stays within [lo, hi], row after row, as a moves by `s` a row:
// kept as quotients and remainders that each row adjusts, so that no row
// divides.
class RowSteps {
 public:
  RowSteps(int64_t a, int64_t d, int64_t s, int64_t lo, int64_t hi) {
    if (d < 0) {  // lo <= a + d k <= hi  is  -hi <= -a - d k <= -lo
      std::swap(lo, hi);
      lo = -lo, hi = -hi, a = -a, d = -d, s = -s;
    }
    if (d == 0) {  // every step or none, by where a lies
      fixed_ = true, a_ = a, s_ = s, lo_ = lo, hi_ = hi;
      return;
    }
    // first = ceil((lo - a) / d), last = floor((hi - a) / d).
    first_ = Quotient(lo - a + d - 1, d, s);
    last_ = Quotient(hi - a, d, s);
  }
  int64_t first() const { return fixed_ ? (a_ >= lo_ && a_ <= hi_ ? INT64_MIN / 4 : 1) : first_.q; }
  int64_t last() const { return fixed_ ? (a_ >= lo_ && a_ <= hi_ ? INT64_MAX / 4 : 0) : last_.q; }
  void NextRow() {
    if (fixed_) a_ += s_;
    else first_.Next(), last_.Next();
  }

 private:
  // floor(n / d) as n falls by s a row; d > 0.
  struct Quotient {
    int64_t q = 0, r = 0, d = 1, qs = 0, rs = 0;
    Quotient() = default;
    Quotient(int64_t n, int64_t divisor, int64_t s) : q(FloorDiv(n, divisor)), d(divisor), qs(FloorDiv(s, divisor)) {
      r = n - q * d;
      rs = s - qs * d;
    }
    void Next() {
      q -= qs, r -= rs;
      if (r < 0) r += d, --q;
    }
  };
  bool fixed_ = false;
  int64_t a_ = 0, s_ = 0, lo_ = 0, hi_ = 0;
  Quotient first_, last_;
};

// Fills pixels with one colour four at a time, as three 32-bit words: the
// compiler would store a 3-byte pixel a byte at a time.
void Fill(Rgb* to, size_t count, Rgb colour) {
  const Rgb four[4] = {colour, colour, colour, colour};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) std::memcpy(to + i, four, sizeof four);
  for (; i < count; ++i) to[i] = colour;
}

// A needle bitmap as the sampler reads it, one 32-bit word a pixel: red,
// green and blue in the low bytes and 255 in the top byte where the needle
// is drawn, all 0 where it is transparent (so a weighted sum of colours
// leaves transparent pixels out), framed by a transparent border one pixel
// wide, so that the four pixels around any point inside the frame exist.
// Beside it, for each pixel, how far (up to 255) it lies from the nearest
// pixel of another value, counted in steps each way (diagonals too): a
// point whose four pixels start at a pixel that far, d, and the d - 2 points
// after it along a row lie among pixels of one value, as a step moves a
// point by at most one pixel each way; they need no mixing.
// Made once per bitmap and kept with it.
const Bitmap::Turned& Framed(const Bitmap& bitmap, bool skip_black) {
  Bitmap::Turned& t = bitmap.turned;
  if (t.skips_black == int(skip_black)) return t;
  const Image& image = bitmap.image;
  const int w = image.width + 2, h = image.height + 2;
  t.texels.assign(size_t(w) * h, 0);
  const uint32_t drawn = skip_black ? 0 : 0xFF000000u;
  for (int y = 0; y < image.height; ++y) {
    const Rgb* src = &image.pixels[size_t(y) * image.width];
    uint32_t* dst = &t.texels[size_t(y + 1) * w + 1];
    for (int x = 0; x < image.width; ++x) {
      uint32_t colour = src[x].r | uint32_t(src[x].g) << 8 | uint32_t(src[x].b) << 16;
      dst[x] = colour | (colour != 0 ? 0xFF000000u : drawn);
    }
  }
  // Distance 1 beside another value or the edge, then two sweeps carry the
  // distances on, down and right, then up and left.
  t.reach.assign(size_t(w) * h, 255);
  auto at = [&](int x, int y) -> uint8_t& { return t.reach[size_t(y) * w + x]; };
  auto value = [&](int x, int y) { return t.texels[size_t(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || value(nx, ny) != value(x, y)) at(x, y) = 1;
        }
  auto carry = [&](int x, int y, int dx, int dy) {
    int nx = x + dx, ny = y + dy;
    if (nx >= 0 && ny >= 0 && nx < w && ny < h) at(x, y) = uint8_t(std::min(int(at(x, y)), at(nx, ny) + 1));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) carry(x, y, -1, -1), carry(x, y, 0, -1), carry(x, y, 1, -1), carry(x, y, -1, 0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) carry(x, y, 1, 1), carry(x, y, 0, 1), carry(x, y, -1, 1), carry(x, y, 1, 0);
  t.skips_black = int(skip_black);
  return t;
}

// One row of a turned needle: the target pixels from `out` up to `end`,
// whose points in the framed bitmap start at (u, v) and step by (du, dv), in
// 16.16 fixed point.  Each takes the bilinear mix of the four framed pixels around
// its point, weighted in 1/256ths, with what lies beneath showing through in
// the transparent pixels' share: out = mix + beneath * (255 - cover) / 255.
// Whole points reproduce a pixel exactly, and a point among transparent
// pixels only leaves the target as it was.
__attribute__((target("sse2")))
void TurnedRow(const Bitmap::Turned& framed, int w, int32_t u, int32_t v, int32_t du, int32_t dv, Rgb* out, Rgb* end) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), whole = _mm_set1_epi16(256);
  const __m128i opaque = _mm_set1_epi16(255);
  const uint32_t* texels = framed.texels.data();
  const uint8_t* reach = framed.reach.data();
  while (out != end) {
    const size_t i = size_t(v >> 16) * w + size_t(u >> 16);
    const uint32_t* p = texels + i;
    if (reach[i] >= 3) {
      // Inside a patch of one colour, as most of a needle is, or of
      // transparent pixels, which are 0: as many pixels as stay inside it.
      const size_t run = std::min(size_t(reach[i] - 1), size_t(end - out));
      if (const uint32_t a = p[0]; a && run < 8) {
        for (size_t k = 0; k < run; ++k) std::memcpy(out + k, &a, 2), out[k].b = uint8_t(a >> 16);
      } else if (a) {
        Fill(out, run, {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16)});
      }
      out += run, u += int32_t(run) * du, v += int32_t(run) * dv;
      continue;
    }
    if (p[0] == p[1] && p[0] == p[w] && p[0] == p[w + 1]) {  // four of a kind, at an edge of a patch
      if (p[0]) *out = {uint8_t(p[0]), uint8_t(p[0] >> 8), uint8_t(p[0] >> 16)};
      ++out, u += du, v += dv;
      continue;
    }
    const int fx = (u >> 8) & 0xFF, fy = (v >> 8) & 0xFF;
    // Lanes of 16 bits: the left pixel's r g b a, then the right pixel's.
    __m128i upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    __m128i lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + w)), zero);
    // Down the columns, then across; no sum exceeds 255 * 256.  (The
    // weights are spread from registers: a value stored in halves and read
    // back whole stalls the processor.)
    __m128i down = _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_cvtsi32_si128(fy), 0), 0);
    __m128i column = _mm_add_epi16(_mm_mullo_epi16(upper, _mm_sub_epi16(whole, down)), _mm_mullo_epi16(lower, down));
    column = _mm_srli_epi16(_mm_add_epi16(column, half), 8);
    __m128i pair = _mm_unpacklo_epi16(_mm_cvtsi32_si128((256 - fx) | fx << 16), _mm_cvtsi32_si128((256 - fx) | fx << 16));
    __m128i across = _mm_mullo_epi16(column, _mm_unpacklo_epi32(pair, pair));
    __m128i mix = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), half), 8);
    // What lies beneath, in the share the needle leaves uncovered, divided
    // by 255 with rounding: (x + 128 + ((x + 128) >> 8)) >> 8.
    const uint32_t beneath = out->r | uint32_t(out->g) << 8 | uint32_t(out->b) << 16;
    __m128i left = _mm_sub_epi16(opaque, _mm_shufflelo_epi16(mix, _MM_SHUFFLE(3, 3, 3, 3)));
    __m128i shown = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(beneath)), zero), left), half);
    shown = _mm_srli_epi16(_mm_add_epi16(shown, _mm_srli_epi16(shown, 8)), 8);
    const uint32_t result = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_add_epi16(mix, shown), zero)));
    *out = {uint8_t(result), uint8_t(result >> 8), uint8_t(result >> 16)};
    ++out, u += du, v += dv;
  }
}

// Draws a needle bitmap turned clockwise by `turn` degrees about its pivot,
// with the pivot on (x, y) of the target.  Each target pixel inside the
// turned bitmap's outline maps back to a point of the bitmap and is drawn
// by TurnedRow.  The mapping steps through the bitmap in 16.16 fixed point,
// so a quarter turn (or none) copies pixels exactly, and each row visits
// only the pixels whose points fall inside the frame.
void DrawTurned(Image& target, const Bitmap& bitmap, int pivot_x, int pivot_y, int x, int y,
                double turn, bool skip_black) {
  const Bitmap::Turned& framed = Framed(bitmap, skip_black);
  const int w = bitmap.image.width + 2, h = bitmap.image.height + 2;

  constexpr int kShift = 16;
  constexpr int64_t kOne = int64_t(1) << kShift;
  double radians = turn * 3.14159265358979323846 / 180.0;
  // Bitmap steps for one target pixel right (du, dv) and one row down (ru, rv).
  const int32_t du = int32_t(std::lround(std::cos(radians) * kOne));
  const int32_t ru = int32_t(std::lround(std::sin(radians) * kOne));
  const int32_t dv = -ru, rv = du;
  // The framed bitmap's coordinates, pixel centres on whole numbers: the
  // pivot pixel's centre lies on (x, y).  A point must leave room for the
  // pixels right of and below it.
  const int64_t u0 = (int64_t(pivot_x) + 1) * kOne, v0 = (int64_t(pivot_y) + 1) * kOne;
  const int64_t u_last = int64_t(w - 1) * kOne - 1, v_last = int64_t(h - 1) * kOne - 1;

  // The rows the turned frame covers: its corners, relative to the pivot,
  // turned back into the target (rotations' inverses are their transposes).
  const double c = du / double(kOne), s = ru / double(kOne);
  double reach_up = 0, reach_down = 0;
  for (double bu : {-(pivot_x + 1.0), w - 2.0 - pivot_x})
    for (double bv : {-(pivot_y + 1.0), h - 2.0 - pivot_y}) {
      double dy = s * bu + c * bv;
      reach_up = std::min(reach_up, dy), reach_down = std::max(reach_down, dy);
    }
  if (y + reach_down + 2 < 0 || y + reach_up - 2 > target.height - 1) return;
  const int top = int(std::max(0.0, std::floor(y + reach_up) - 1));
  const int bottom = int(std::min(target.height - 1.0, std::ceil(y + reach_down) + 1));
  // Each row starts from its point in the pivot's column and keeps to the
  // steps along it that stay inside the frame and the target.
  const int64_t ua = u0 + (int64_t(top) - y) * ru, va = v0 + (int64_t(top) - y) * rv;
  RowSteps su(ua, du, ru, 0, u_last), sv(va, dv, rv, 0, v_last);
  for (int ty = top; ty <= bottom; ++ty, su.NextRow(), sv.NextRow()) {
    int64_t first = std::max({su.first(), sv.first(), -int64_t(x)});
    int64_t last = std::min({su.last(), sv.last(), int64_t(target.width - 1) - x});
    if (first > last) continue;
    const int64_t u = u0 + (int64_t(ty) - y) * ru + first * du, v = v0 + (int64_t(ty) - y) * rv + first * dv;
    Rgb* out = &target.pixels[size_t(ty) * target.width + size_t(x + first)];
    TurnedRow(framed, w, int32_t(u), int32_t(v), du, dv, out, out + (last - first + 1));
  }
}

// Draws a string element's box and text with the host's fixed-pitch font,
// placed by the element's format flags, selected characters highlighted.
void DrawText(Image& target, const Element& e, uint32_t selection, int ox, int oy) {
  // In 64 bits: the box's place and size are the module's, any 32-bit values.
  const frame::StringElement* s = e.string();
  const int64_t x0 = int64_t(s->header.x) + ox, y0 = int64_t(s->header.y) + oy;
  const int64_t w = s->box_width, h = s->box_height;
  bool transparent = s->header.draw_flags & frame::kDrawTransparent;
  Rgb background = Colour(s->background_colour);
  if (!(transparent && background.black())) {
    int64_t left = std::max<int64_t>(x0, 0), right = std::min<int64_t>(x0 + w, target.width);
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y0 + h, target.height); ++y)
      if (left < right) Fill(&target.at(int(left), int(y)), size_t(right - left), background);
  }

  constexpr uint32_t kCentre = 0x1, kRight = 0x2, kMiddle = 0x4, kBottom = 0x8, kNoClip = 0x100;
  const int advance = font::kGlyphWidth + 1;
  const int64_t text_width = int64_t(e.text.size()) * advance - 1;
  uint32_t f = s->format_flags;
  int64_t tx = f & kCentre ? x0 + (w - text_width) / 2 : f & kRight ? x0 + w - text_width : x0;
  int64_t ty = f & kMiddle ? y0 + (h - font::kGlyphHeight) / 2 : f & kBottom ? y0 + h - font::kGlyphHeight : y0;

  uint32_t first = 1, last = 0;  // nothing highlighted
  for (size_t i = 0; selection && i < e.selection_count; ++i)
    if (const frame::SelectionRange& r = s->selections[i]; r.selection == selection) first = r.first, last = r.last;

  for (size_t i = 0; i < e.text.size(); ++i) {
    if (e.text[i] == ' ') continue;
    Rgb ink = Colour(i >= first && i <= last ? s->highlight_colour : s->text_colour);
    for (int row = 0; row < font::kGlyphHeight + font::kGlyphDescent; ++row) {
      const unsigned bits = font::GlyphRow(e.text[i], row);
      for (int col = 0; bits >> col; ++col) {
        if (!(bits >> col & 1)) continue;
        int64_t px = tx + int64_t(i) * advance + col, py = ty + row;
        bool clipped = !(f & kNoClip) && (px < x0 || py < y0 || px >= x0 + w || py >= y0 + h);
        if (!clipped && px >= 0 && py >= 0 && px < target.width && py < target.height)
          target.at(int(px), int(py)) = ink;
      }
    }
  }
}

// Where an element's corner lands on the canvas: the sum in 64 bits, held
// within +-2^30, which keeps an element placed far off the canvas off it
// without the positions beyond overflowing.
int Place(int32_t at, int offset) {
  return int(std::clamp<int64_t>(int64_t(at) + offset, -(int64_t(1) << 30), int64_t(1) << 30));
}

// Draws the tree on a canvas whose origin is the gauge's top-left corner
// moved to (ox, oy).  `action_of` gives an element's failure action.
template <class ActionOf>
void DrawTree(Image& canvas, const std::vector<Element*>& order, uint32_t selection, int ox, int oy,
              ActionOf action_of) {
  // A blanked element takes its children with it: in tree order they follow
  // it, deeper than it, up to the next element no deeper than it.
  int blank_depth = INT_MAX;
  for (const Element* element : order) {
    const Element& e = *element;
    if (e.depth <= blank_depth) blank_depth = INT_MAX;
    if (blank_depth == INT_MAX && action_of(e) == kFailureBlank) blank_depth = e.depth;
    if (blank_depth != INT_MAX || e.hidden()) continue;

    bool skip_black = e.record->draw_flags & frame::kDrawTransparent;
    switch (e.kind()) {
      case frame::kStaticImage:
        Blit(canvas, e.images[0], Place(e.record->x, ox), Place(e.record->y, oy), skip_black);
        break;
      case frame::kIcon:
        if (e.icon_index < e.images.size())
          Blit(canvas, e.images[e.icon_index], Place(e.record->x, ox), Place(e.record->y, oy), skip_black);
        break;
      case frame::kNeedle: {
        double turn = e.table_directions.empty() ? e.direction : e.direction - 90.0;
        DrawTurned(canvas, e.images[0], e.record->offset_x, e.record->offset_y, Place(e.record->x, ox),
                   Place(e.record->y, oy), turn, skip_black);
        break;
      }
      case frame::kString:
        DrawText(canvas, e, selection, ox, oy);
        break;
    }
  }
}

}  // namespace

Image Module::Render() const {
  if (order_.empty()) throw HostError(path_ + ": nothing to draw before InstallGauge");
  Bounds b = DrawingBounds();
  Image canvas(b.width, b.height);
  DrawTree(canvas, order_, host_->selection, -b.x, -b.y, [this](const Element& e) { return FailureActionOf(e); });
  return canvas;
}

Image Module::RenderOver(const Image& panel) const {
  if (order_.empty()) throw HostError(path_ + ": nothing to draw before InstallGauge");
  Bounds b = DrawingBounds();
  if (panel.width != b.width || panel.height != b.height)
    throw HostError(path_ + ": the panel picture is not the size of the gauge's drawing");
  Image canvas = panel;
  DrawTree(canvas, order_, host_->selection, -b.x, -b.y, [this](const Element& e) { return FailureActionOf(e); });
  return canvas;
}

}  // namespace host
