/*
 * Turns a module's records into the two aids for repainting: DrawGuide's marked enlargement and
 * Notes' text. DrawGuide works like a painter, each layer covering the one before: checkerboard,
 * pictures, mouse areas, boxes, then each needle's points and pivot, with the key below.
 * GuidePoint converts gauge pixels to guide pixels for what is placed on the face, while Notes
 * gives the gauge's own pixels. The marks go through Dot, which clips, so the code above it does
 * no edge checks of its own.
 */
#include "gaugepaint/guide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/font.h"

namespace gaugepaint {
namespace {

constexpr host::Rgb kWhite{255, 255, 255};
constexpr host::Rgb kShadow{16, 16, 16};
constexpr host::Rgb kChecker[2] = {{52, 52, 58}, {76, 76, 84}};
// The three extra rows are one of ground above the glyph, one below it, and one left free between
// labels stacked kLine apart.
constexpr int kLine = host::font::kGlyphHeight + host::font::kGlyphDescent + 3;  // a line of labels

// Points outside the image are dropped here, so labels and marks may run over an edge without
// harm.
void Dot(host::Image& image, int x, int y, host::Rgb colour) {
  if (image.inside(x, y)) image.at(x, y) = colour;
}

void Fill(host::Image& image, int x, int y, int w, int h, host::Rgb colour) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Dot(image, i, j, colour);
}

// The border is one pixel thick and lies inside the rectangle: a box 20 wide at x = 10 has its
// right edge at x = 29.
void Frame(host::Image& image, int x, int y, int w, int h, host::Rgb colour) {
  Fill(image, x, y, w, 1, colour);
  Fill(image, x, y + h - 1, w, 1, colour);
  Fill(image, x, y, 1, h, colour);
  Fill(image, x + w - 1, y, 1, h, colour);
}

// One blank column leads, and each character takes its glyph plus one column of spacing. Label
// must step by the same amount, or its ground no longer fits its text.
int TextWidth(const std::string& text) { return int(text.size()) * (host::font::kGlyphWidth + 1) + 1; }

// A label on a dark ground, so that it reads over any face.
void Label(host::Image& image, int x, int y, const std::string& text, host::Rgb colour) {
  // The ground begins one pixel left of and above (x, y), so callers leave that margin free when
  // they place a label beside a border.
  Fill(image, x - 1, y - 1, TextWidth(text) + 1, kLine - 1, kShadow);
  for (size_t c = 0; c < text.size(); ++c)
    for (int row = 0; row < host::font::kGlyphHeight + host::font::kGlyphDescent; ++row) {
      // Bit 0 of a glyph row is its leftmost column.
      const unsigned bits = host::font::GlyphRow(text[c], row);
      for (int column = 0; column < host::font::kGlyphWidth; ++column)
        if (bits >> column & 1) Dot(image, x + 1 + int(c) * (host::font::kGlyphWidth + 1) + column, y + row, colour);
    }
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Six significant digits at most, as %g gives them: 29.92 stays "29.92", and 1234567 becomes
// "1.23457e+06". Infinities and NaN become "?".
std::string Value(double value) { return std::isfinite(value) ? Format("%g", value) : "?"; }

}  // namespace

// emplace keeps the first role a number gets, so a bitmap used by several elements is named after
// the earliest in module.elements(). An icon's pictures are numbered in steps of three: one with
// bitmap 110 and three pictures gives 110 "icon 1", 113 "icon 2" and 116 "icon 3". Bitmaps that no
// element names are absent from the map.
std::map<int, std::string> Roles(const host::Module& module) {
  std::map<int, std::string> roles;
  for (const host::Element* e : module.elements()) {
    const int number = e->record->bitmap;
    switch (e->kind()) {
      case frame::kStaticImage: roles.emplace(number, e->depth == 0 ? "face" : "picture"); break;
      case frame::kNeedle: roles.emplace(number, "needle"); break;
      case frame::kIcon:
        for (size_t i = 0; i < e->images.size(); ++i) roles.emplace(number + 3 * int(i), "icon " + std::to_string(i + 1));
        break;
      default: break;
    }
  }
  return roles;
}

// Taking off the origin of the bounds puts the drawing's top left corner at (0, 0): with bounds
// from x = -5, gauge x = 10 lands on guide x = 30. The result is the top left pixel of the scaled
// square, not its centre.
Point GuidePoint(const host::Module& module, int x, int y) {
  const host::Module::Bounds b = module.DrawingBounds();
  return {(x - b.x) * kGuideScale, (y - b.y) * kGuideScale};
}

host::Image DrawGuide(const host::Module& module) {
  const host::Module::Bounds b = module.DrawingBounds();
  static const struct {
    host::Rgb colour;
    const char* text;
  } kKey[] = {
      {kCalibrationMark, "calibration point and its value"},
      {kPivotMark, "needle pivot (the needle turns here)"},
      {kTextMark, "text box"},
      {kIconMark, "icon"},
      {kPictureMark, "picture over the face"},
      {kAreaMark, "mouse area and its help number"},
      {kChecker[1], "pure black: see-through on the panel"},
  };
  // A small gauge still gets 240 pixels of width, for the key's sake. A face 200 pixels high puts
  // the key's first row at 406, and whatever the face does not cover stays kShadow.
  const int width = std::max(b.width * kGuideScale, 240), key_top = b.height * kGuideScale + 6;
  host::Image guide(width, key_top + int(std::size(kKey)) * kLine + 4, kShadow);

  // The pictures as the panel shows them before anything moves: the face,
  // and the pictures over it; black as a checkerboard.
  for (int y = 0; y < b.height * kGuideScale; ++y)
    for (int x = 0; x < b.width * kGuideScale; ++x) guide.at(x, y) = kChecker[(x / 8 + y / 8) % 2];
  // Pure black pixels are skipped, so what was pasted earlier, or the checkerboard, shows through
  // them. Every other pixel becomes a square of kGuideScale pixels a side.
  auto paste = [&](const host::Image& picture, int px, int py) {
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const host::Rgb c = picture.at(x, y);
        if (c.black()) continue;
        const Point p = GuidePoint(module, px + x, py + y);
        Fill(guide, p.x, p.y, kGuideScale, kGuideScale, c);
      }
  };
  for (const host::Element* e : module.elements()) {
    if (e->kind() == frame::kStaticImage) paste(e->images[0].image, e->record->x, e->record->y);
    // The index is held to the last picture: an icon_index of 5 with three pictures pastes the
    // third. An icon without pictures is passed over, since size() - 1 would wrap.
    if (e->kind() == frame::kIcon && !e->images.empty())  // the picture it shows now
      paste(e->images[std::min<size_t>(e->icon_index, e->images.size() - 1)].image, e->record->x, e->record->y);
  }

  // A box's label goes inside it, at its top; a mouse area's at its foot,
  // clear of the label of a picture in the same place.
  auto box = [&](int x, int y, int w, int h, host::Rgb colour, const std::string& text, bool at_foot = false) {
    // Position and size come in gauge pixels and are scaled here; only the label's offsets are in
    // guide pixels.
    const Point p = GuidePoint(module, x, y);
    Frame(guide, p.x, p.y, w * kGuideScale, h * kGuideScale, colour);
    // Both placements keep the label's ground off the border. At the top it starts at p.y + 1,
    // just under the edge; at the foot its last row is p.y + h * kGuideScale - 2, just above the
    // edge.
    if (!text.empty()) Label(guide, p.x + 2, at_foot ? p.y + h * kGuideScale - kLine + 1 : p.y + 2, text, colour);
  };
  // Mouse areas first, so that the marks of the pictures lie over them.
  for (const host::Area& a : module.areas()) {
    // A help number of 0 leaves the text empty, and box then draws the frame without a label.
    char help[32] = "";
    if (a.record->help) std::snprintf(help, sizeof help, "help 0x%X", a.record->help);
    box(a.x, a.y, a.width, a.height, kAreaMark, help, true);
  }
  for (const host::Element* e : module.elements()) {
    const frame::ElementHeader& r = *e->record;
    if (e->kind() == frame::kString) {
      box(r.x, r.y, int(e->string()->box_width), int(e->string()->box_height), kTextMark, "text");
    } else if (e->kind() == frame::kIcon && !e->images.empty()) {
      // The frame takes the size of the icon's first picture, whichever one is pasted.
      box(r.x, r.y, e->images[0].image.width, e->images[0].image.height, kIconMark, "icon " + std::to_string(r.bitmap));
    } else if (e->kind() == frame::kStaticImage && e->depth > 0) {
      // The root image, at depth 0, is the face itself and gets no box.
      box(r.x, r.y, e->images[0].image.width, e->images[0].image.height, kPictureMark, std::to_string(r.bitmap));
    }
  }
  for (const host::Element* e : module.elements()) {
    if (e->kind() != frame::kNeedle) continue;
    const frame::NeedleElement* n = e->needle();
    const Point pivot = GuidePoint(module, n->header.x, n->header.y);
    const int cx = pivot.x + kGuideScale / 2, cy = pivot.y + kGuideScale / 2;
    // A needle without a table skips the points and still gets its pivot mark.
    for (uint32_t i = 0; n->table && i < n->point_count; ++i) {
      const frame::NonlinearityPoint& q = n->table[i];
      const Point p = GuidePoint(module, q.x, q.y);
      // The mark is larger than the point's 2 x 2 square: a 4 x 4 block of colour around it inside
      // a white rim 6 pixels across, which keeps it apart from a face of similar colour.
      Frame(guide, p.x - 2, p.y - 2, kGuideScale + 4, kGuideScale + 4, kWhite);
      Fill(guide, p.x - 1, p.y - 1, kGuideScale + 2, kGuideScale + 2, kCalibrationMark);
      // The value beside the point, on the side away from the pivot.
      const double dx = p.x - pivot.x, dy = p.y - pivot.y, d = std::max(1.0, std::hypot(dx, dy));
      const std::string text = Value(q.value);
      // The label moves along the line from pivot to point. With dx = 30 and dy = -40, d is 50, so
      // it goes 8 pixels right and 8 up. On the left side its own width is taken off too, so that
      // it ends beside the point. The lower limit of 1 on d avoids a division by zero when a point
      // lies on the pivot.
      const int lx = p.x + int(std::lround(dx / d * 14)) - (dx < 0 ? TextWidth(text) : 0);
      const int ly = p.y + int(std::lround(dy / d * 10)) - kLine / 2;
      Label(guide, lx, ly, text, kCalibrationMark);
    }
    // The arms start 4 pixels out and end at 12, leaving the middle open so that the small frame
    // and the pivot's own pixel stay visible.
    for (int k = 4; k <= 12; ++k) {
      Fill(guide, cx - k, cy, 1, 1, kPivotMark), Fill(guide, cx + k, cy, 1, 1, kPivotMark);
      Fill(guide, cx, cy - k, 1, 1, kPivotMark), Fill(guide, cx, cy + k, 1, 1, kPivotMark);
    }
    Frame(guide, pivot.x - 1, pivot.y - 1, kGuideScale + 2, kGuideScale + 2, kPivotMark);
    Label(guide, cx + 6, cy + 6, "pivot", kPivotMark);
  }

  for (size_t i = 0; i < std::size(kKey); ++i) {
    const int y = key_top + int(i) * kLine;
    Fill(guide, 4, y, 10, kLine - 3, kKey[i].colour);
    Label(guide, 20, y, kKey[i].text, kWhite);
  }
  return guide;
}

// A null module leaves only the pictures' sizes, the rule about black and the closing advice. The
// line ends are written out as CR LF in the string itself.
std::string Notes(const std::string& module_name, const host::Module* module, const std::vector<PictureFile>& pictures) {
  std::string t = "Repainting " + module_name + "\r\n\r\n";
  t += "Paint these pictures and keep for each:\r\n";
  for (const PictureFile& p : pictures)
    t += "  " + p.file + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) +
         " pixels, saved as a 256 Color Bitmap.\r\n";
  t += "\r\n"
       "Pure black (red 0, green 0, blue 0) is see-through: the panel shows\r\n"
       "through it. For black that hides the panel, paint 1, 1, 1.\r\n";
  if (module) {
    for (const host::Element* e : module->elements()) {
      if (e->kind() != frame::kNeedle) continue;
      const frame::NeedleElement* n = e->needle();
      // Two coordinate systems meet here: the offset counts pixels in the needle's own bitmap,
      // while x and y count pixels of the gauge, not of the enlarged guide.
      t += "\r\nThe needle " + std::to_string(n->header.bitmap) + " turns about its own pixel " +
           std::to_string(n->header.offset_x) + ", " + std::to_string(n->header.offset_y) +
           ", which the gauge puts on pixel " + std::to_string(n->header.x) + ", " + std::to_string(n->header.y) +
           " of the face.\r\nKeep the needle's pivot where it is and its tip pointing the way it points.\r\n";
      // The heading depends on the same test as the list, so a needle without points gets neither.
      if (n->table && n->point_count) {
        t += "Its scale's marks must stay where the gauge points the needle:\r\n";
        for (uint32_t i = 0; i < n->point_count; ++i)
          t += "  " + Value(n->table[i].value) + " at pixel " + std::to_string(n->table[i].x) + ", " +
               std::to_string(n->table[i].y) + "\r\n";
      }
    }
    t += "\r\nguide.png shows the face twice as large, with what the gauge places\r\n"
         "on it: needle pivots, calibration points, text boxes, icons and mouse\r\n"
         "areas (with their help numbers).\r\n";
  }
  t += "\r\nThen put them back with gaugepaint import into a module of the same\r\n"
       "name in another folder (gaugepaint --help says how).\r\n";
  return t;
}

}  // namespace gaugepaint
