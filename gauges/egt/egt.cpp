/*
** Pelk.Ostrel_EGT -- exhaust-gas temperature gauge, 0 to 600 degrees Fahrenheit.
**
** Shows   one needle over a scale arc across the upper half of the dial,
**         clockwise from 0 at the upper left to 600 at the upper right (about
**         101 degrees), in eight coloured segments: three yellow, three green,
**         two red.  The needle turns about its hub at the bottom centre.
** Reads   token 0x90 as the needle's own variable; tokens 0x15e and 0x83 as
**         free-standing variables, bound at install and looked up by the
**         needle's callback at every call (0x83 also at initialisation).
** Sends   nothing: the gauge answers no clicks.  Help text 0xa018 over it all.
** Fails   while failure 2 is active the host applies action 0 to the dial.
**
** The needle's value, in scale units (0 on the 0 mark, 1000 on the 600 mark),
** is  variable 0x90 / 48 + warm-up count + variable 0x15e * 256,  held between
** 0 and 982; a sum that is not a number shows 0.  The warm-up count climbs by
** one per call while 0x83 is on and sinks by one per call while it is off,
** between 0 and 593, so the needle follows 0x83 slowly.  The count starts at
** 593 when the module loads, survives a kill, and drops to 0 at
** initialisation only if 0x83 is off then.
*/
#include "frame/gauge.h"

namespace {

using namespace frame;

constexpr double   kNeedleDivisor = 48.0;    // variable 0x90 per scale unit
constexpr double   kFactor15e     = 256.0;   // scale units per unit of 0x15e
constexpr uint32_t kWarmupCeiling = 593;     // warm-up count, fully warm
constexpr double   kValueCeiling  = 982.0;   // just short of the 600 mark
constexpr double   kValueFloor    = 0.0;

// Free-standing variables, bound in InstallGauge and looked up on use.
ModuleVariable variable_15e = { .token = 0x15e };
ModuleVariable variable_83  = { .token = 0x83 };   // on: the count climbs

uint32_t warmup_counter = kWarmupCeiling;

// ---- callbacks ------------------------------------------------------------

struct Additions : NoAdditions {
  static void AfterRegisterMouseAreas(ModuleHandle) {
    InitializeVariable(&variable_15e);
    InitializeVariable(&variable_83);
  }

  // A gauge that starts while 0x83 is off starts cold; one that starts while
  // it is on keeps the count it had.
  static void BeforeInitializeElements() {
    LookupVariable(&variable_83);
    if (!VariableIsOn(variable_83)) warmup_counter = 0;
  }
};

void StepWarmup(bool climbing) {
  if (climbing) {
    if (warmup_counter < kWarmupCeiling) ++warmup_counter;
  } else if (warmup_counter > 0) {
    --warmup_counter;
  }
}

double GAUGE_CALL EgtNeedleValue(ModuleVariable* needle_variable) {
  LookupVariable(&variable_15e);
  LookupVariable(&variable_83);
  StepWarmup(VariableIsOn(variable_83));
  // Each step a float64 (frame/numbers.h): 256 x 0x15e can overflow a double
  // and not a register, and its sum with an infinite first term is then NaN
  // in float64 (shown as 0), that infinity in the register.
  double first = Stored(Stored(VariableNumber(*needle_variable) / kNeedleDivisor) + double(warmup_counter));
  double sum = Stored(Stored(VariableNumber(variable_15e) * kFactor15e) + first);
  if (sum > kValueCeiling) return kValueCeiling;
  if (!(sum >= kValueFloor)) return kValueFloor;   // negative, or not a number
  return sum;
}

// ---- records ----------------------------------------------------------------

extern const GaugeHeader gauge_header;

// The scale's two ends, at the outer edge of the arc, seen from the pivot at
// (150, 234).  In between the host turns the needle linearly in value.
const NonlinearityPoint egt_scale[] = {
    //  x    y    value        direction, clockwise from straight up
    {  39, 143,    0.0 },   // 309.35, the 0 mark
    { 260, 142, 1000.0 },   //  50.09, the 600 mark
};

NeedleElement needle = {
    .header = {
        .kind       = kNeedle,
        .bitmap     = 102,
        .x = 150,   .y = 234,                // pivot on the dial
        .offset_x = 7, .offset_y = 7,        // pivot in the needle bitmap
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0x90 },
    .callback    = EgtNeedleValue,
    .table       = egt_scale,
    .point_count = 2,
    .step_limit  = 4,
};

const FailureRecord dial_failures[] = {
    { .key = 2, .action = 0 },
    { .key = 0, .action = 0 },
};

ElementHeader* const dial_children[] = { &needle.header, nullptr };

StaticImageElement dial = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 101,
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = dial_children,
        .failures   = dial_failures,
        .draw_flags = kDrawTransparent,
    },
};

ElementHeader* const root_cell = &dial.header;

MouseArea mouse_areas[] = {
    ParentArea({ 0, 0, 0, 0 }, 0xa018),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ----------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, Additions>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_EGT.gau", 100);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
