// A small line chart as SVG: labelled axes with ticks, lines that may have
// gaps, a legend, and vertical markers.  Knows nothing about tables.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace chart {

struct Point { double x, y; };   // y NaN: a gap in the line

struct Series {
  std::string name;
  std::string colour;   // any SVG colour
  bool dashed = false;
  std::vector<Point> points;
};

struct Marker { double x; std::string label; };

struct Chart {
  std::string title, x_label, y_label;
  std::vector<Series> series;
  std::vector<Marker> markers;
};

std::string Svg(const Chart& chart);

}  // namespace chart
