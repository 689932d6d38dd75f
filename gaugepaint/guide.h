// The guide to repainting a gauge: its face, twice as large, with what the
// module's records place on it drawn over it, and the text that says what
// must stay.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace gaugepaint {

// The guide's pixels per gauge pixel.
inline constexpr int kGuideScale = 2;

// The colours of the marks.
inline constexpr host::Rgb kCalibrationMark{255, 40, 40};
inline constexpr host::Rgb kPivotMark{255, 0, 255};
inline constexpr host::Rgb kTextMark{0, 230, 255};
inline constexpr host::Rgb kIconMark{255, 220, 0};
inline constexpr host::Rgb kAreaMark{60, 255, 60};
inline constexpr host::Rgb kPictureMark{255, 150, 0};

// What each bitmap of a started gauge is for, by number: "face" (the root
// image), "needle", "icon N" (the Nth picture of an icon), "picture".
std::map<int, std::string> Roles(const host::Module& module);

// The guide of a started gauge.  Gauge pixel (x, y) is the guide's square
// of kGuideScale pixels from GuidePoint(module, x, y); a calibration point
// fills its square with kCalibrationMark, a pivot crosses its square in
// kPivotMark.  A key to the marks runs below the picture.
host::Image DrawGuide(const host::Module& module);
struct Point { int x, y; };
Point GuidePoint(const host::Module& module, int x, int y);

// One picture written for the user.
struct PictureFile {
  int number;
  std::string file;  // its name in the folder
  int width, height;
};

// The text file beside the pictures: the size of each, what black does,
// and (with the gauge, when it could be loaded) where each needle turns and
// where its scale's points lie.
std::string Notes(const std::string& module_name, const host::Module* module, const std::vector<PictureFile>& pictures);

}  // namespace gaugepaint
