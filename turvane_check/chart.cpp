// The SVG line chart.  Scales run from 0 (or the data's least value) to a
// round number above the data; ticks fall on 1, 2 or 5 times a power of ten.
#include "turvane_check/chart.h"

#include <algorithm>
#include <cstdio>

namespace chart {
namespace {

// The plot area is what the margins leave: 880 - 70 - 230 = 580 wide and 520 - 60 - 60 = 400 high.
// The wide right margin holds the legend.
constexpr double kWidth = 880, kHeight = 520;
constexpr double kLeft = 70, kRight = 230, kTop = 60, kBottom = 60;

// Works one character at a time, so the ampersands it writes are not escaped again. The double
// quote is covered because colours go into quoted attributes.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// One decimal, with a trailing ".0" dropped: 20 gives "20", 2.5 stays "2.5".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// Aims at about eight steps and rounds up to a round one: a span of 30 gives raw 3.75, power 1,
// step 5. The span must be above zero for the logarithm.
double TickStep(double span) {
  double raw = span / 8;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  // Reached only if rounding in the logarithm or power leaves raw just above the last candidate.
  return 10 * power;
}

// Both ends are widened to whole steps: 3 to 47 gives step 10 and an axis from 0 to 50.
struct Axis {
  double low, high, step;
  Axis(double least, double most) {
    // Equal ends would give a zero span, which breaks TickStep and the divisions in Svg; the
    // negated test also catches NaN.
    if (!(most > least)) most = least + 1;
    step = TickStep(most - least);
    low = std::floor(least / step) * step;
    high = std::ceil(most / step) * step;
  }
};

}  // namespace

// Finds the ranges first, since every coordinate depends on them, then writes elements in painting
// order: later ones cover earlier ones.
std::string Svg(const Chart& c) {
  double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
  bool any = false;
  for (const Series& s : c.series) {
    for (const Point& p : s.points) {
      if (std::isnan(p.y)) continue;
      // y_min is left at 0 here, so the y scale of positive data still starts at zero.
      if (!any) { x_min = x_max = p.x; y_max = p.y; any = true; }
      x_min = std::min(x_min, p.x);
      x_max = std::max(x_max, p.x);
      y_max = std::max(y_max, p.y);
      y_min = std::min(y_min, p.y);
    }
    // Points in a gap still have an x, so a line that ends in a gap keeps its full width on the
    // scale.
    for (const Point& p : s.points) { x_min = std::min(x_min, p.x); x_max = std::max(x_max, p.x); }
  }
  Axis ax(x_min, x_max), ay(y_min, y_max);
  const double pw = kWidth - kLeft - kRight, ph = kHeight - kTop - kBottom;
  auto X = [&](double x) { return kLeft + (x - ax.low) / (ax.high - ax.low) * pw; };
  // SVG's y grows downwards, so the scale is flipped: ay.low lands at 460, ay.high at 60.
  auto Y = [&](double y) { return kTop + ph - (y - ay.low) / (ay.high - ay.low) * ph; };
  // Holds only fixed text and numbers; titles, names and labels are appended to the string
  // directly, so their length is not bound by it.
  char buf[256];
  std::string out;
  std::snprintf(buf, sizeof buf,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n",
                kWidth, kHeight, kWidth, kHeight);
  out += buf;
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += "<text x=\"" + Number(kLeft) + "\" y=\"24\" font-size=\"15\">" + Escape(c.title) + "</text>\n";
  // Grid and ticks.
  for (double v = ax.low; v <= ax.high + ax.step / 2; v += ax.step) {
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                  X(v), kTop, X(v), kTop + ph, X(v), kTop + ph + 16, Number(v).c_str());
    out += buf;
  }
  // The extra half step, here and for x, keeps the last tick when repeated addition drifts
  // slightly past the end.
  for (double v = ay.low; v <= ay.high + ay.step / 2; v += ay.step) {
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                  kLeft, Y(v), kLeft + pw, Y(v), kLeft - 6, Y(v) + 4, Number(v).c_str());
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"black\"/>\n",
                kLeft, kTop, pw, ph);
  out += buf;
  std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", kLeft + pw / 2, kHeight - 18);
  out += buf + Escape(c.x_label) + "</text>\n";
  // Moving the origin first makes the text turn about its own middle, halfway up the plot.
  std::snprintf(buf, sizeof buf, "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">",
                kTop + ph / 2);
  out += buf + Escape(c.y_label) + "</text>\n";
  // Markers.
  for (const Marker& m : c.markers) {
    // Markers take no part in the ranges, so one off the x scale is dropped instead of drawn
    // outside the frame.
    if (m.x < ax.low || m.x > ax.high) continue;
    std::snprintf(buf, sizeof buf,
                  "<line class=\"marker\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\" "
                  "stroke-dasharray=\"2 3\"/><text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"#666\" "
                  "transform=\"rotate(-90 %.1f %.1f)\">",
                  X(m.x), kTop, X(m.x), kTop + ph, X(m.x) - 3, kTop + ph - 4, X(m.x) - 3, kTop + ph - 4);
    out += buf + Escape(m.label) + "</text>\n";
  }
  // Lines, broken at the gaps.
  for (const Series& s : c.series) {
    std::string d;
    bool pen = false;
    for (const Point& p : s.points) {
      // Lifting the pen makes the next real point a move: values 1, 2, NaN, 4 give M, L, M.
      if (std::isnan(p.y)) { pen = false; continue; }
      std::snprintf(buf, sizeof buf, "%s%.1f %.1f ", pen ? "L" : "M", X(p.x), Y(p.y));
      d += buf;
      pen = true;
    }
    out += "<path class=\"series\" fill=\"none\" stroke-width=\"2\" stroke=\"" + Escape(s.colour) + "\"" +
           (s.dashed ? " stroke-dasharray=\"6 4\"" : "") + " d=\"" + d + "\"><title>" + Escape(s.name) +
           "</title></path>\n";
  }
  // Legend.
  double ly = kTop + 10;
  // Entries follow the order of the series, 20 units apart, each repeating its line's colour and
  // dashes.
  for (const Series& s : c.series) {
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke-width=\"2\" stroke=\"",
                  kLeft + pw + 15, ly, kLeft + pw + 45, ly);
    out += buf + Escape(s.colour) + "\"" + (s.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>";
    std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\">", kLeft + pw + 50, ly + 4);
    out += buf + Escape(s.name) + "</text>\n";
    ly += 20;
  }
  out += "</svg>\n";
  return out;
}

}  // namespace chart
