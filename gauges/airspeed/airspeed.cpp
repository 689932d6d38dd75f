/*
** Pelk.Ostrel_MPH -- airspeed indicator, 0 to 300 miles per hour.
**
** Shows   one needle over a round dial with numerals 0, 60, 100, 140, 180,
**         220 and 300; the scale runs clockwise from the upper left, over the
**         top, round to 300 at the left (about 336 degrees, not linear).
** Reads   token 0x3d, the airspeed in knots, as the needle's own variable.
** Sends   nothing: the gauge answers no clicks.  Help text 0xa201 over it all.
** Fails   while failure 6 is active the host applies action 2 to the needle.
**
** The needle's value is the airspeed times 1.151, held at 300 at the top of
** the scale; negative airspeeds pass through unchanged.  The host places the
** value on the seven-point calibration table and turns the needle at most 4
** degrees per update.  The gauge keeps no state.
*/
#include "frame/gauge.h"

namespace {

using namespace frame;

constexpr double kMphPerKnot = 1.151;
constexpr double kScaleTop   = 300.0;   // mph; higher airspeeds show here

// ---- callbacks ------------------------------------------------------------

double GAUGE_CALL AirspeedNeedleValue(ModuleVariable* airspeed_knots) {
  double mph = Stored(VariableNumber(*airspeed_knots) * kMphPerKnot);  // float64, overflow and all
  return mph < kScaleTop ? mph : kScaleTop;
}

// ---- records ----------------------------------------------------------------

extern const GaugeHeader gauge_header;

// Where the needle points for each numeral: the tick mark's pixel on the
// background, seen from the pivot at (150, 150).
const NonlinearityPoint airspeed_scale[] = {
    //  x    y    mph         direction, clockwise from straight up
    {  49,  75,    0.0 },  // 306.6
    { 124,  26,   60.0 },  // 348.2
    { 236,  57,  100.0 },  //  42.8
    { 274, 175,  140.0 },  // 101.4
    { 194, 268,  180.0 },  // 159.6
    {  81, 255,  220.0 },  // 213.3
    {  27, 122,  300.0 },  // 282.8
};

const FailureRecord needle_failures[] = {
    { .key = 6, .action = 2 },
    { .key = 0, .action = 0 },
};

NeedleElement needle = {
    .header = {
        .kind       = kNeedle,
        .bitmap     = 102,
        .x = 150,   .y = 150,                // pivot on the dial
        .offset_x = 78, .offset_y = 7,       // pivot in the needle bitmap
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = needle_failures,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0x3d },        // airspeed, knots
    .callback    = AirspeedNeedleValue,
    .table       = airspeed_scale,
    .point_count = 7,
    .step_limit  = 4,
};

ElementHeader* const background_children[] = { &needle.header, nullptr };

StaticImageElement background = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 101,
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = background_children,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent,
    },
};

ElementHeader* const root_cell = &background.header;

MouseArea mouse_areas[] = {
    ParentArea({ 0, 0, 0, 0 }, 0xa201),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ----------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_MPH.gau", 100);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
