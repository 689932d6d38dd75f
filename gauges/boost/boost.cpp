/*
** boostgauge -- "Turvane for FS98", the two-stage blower's boost gauge.
**
** Shows   a black face with the blower-stage switch (lever up: H, the high
**         stage; down: L, the low stage), a status lamp at the upper left and,
**         while the user chooses a table, a red digit over the lower-right
**         screw.  The lamp lights for 25 evaluations after each table load:
**         green when the table was found, amber when the load at
**         initialization failed, red when a chosen table was not found.
** Reads   the boost table from .\gauges\turvane.cfg at every initialization
**         (table 0) and for each confirmed choice, and writes the report
**         .\gauges\turvane.dat after each load (maptable.cpp); the simulator
**         variables of the boost computation (pressure.cpp).
** Sends   no key event.  On every update the carrier, an all-black icon,
**         runs the boost computation, which raises the engine's manifold
**         pressure by writing straight into the engine record.
** Clicks  the switch toggles the stage; the lower-left screw starts a
**         choice, and a second click loads the table shown; the digit window
**         steps the digit 0 to 9 and round, during a choice only.
** Fails   while failure 2 is active the switch picture is frozen.
**
** The stage is reset only at install and the choice survives a
** re-initialization; every initialization returns the digit to 0 and loads
** table 0.
*/
#include "frame/gauge.h"
#include "gauges/boost/maptable.h"
#include "gauges/boost/pressure.h"

namespace {

using namespace frame;
using namespace boostgauge;

constexpr uint16_t kLampEvaluations = 25;   // a lit lamp goes out at the 25th
constexpr double   kDigitWindowEmpty = 10.0;
constexpr uint32_t kDrawLamp = kDrawTransparent | kDrawDynamic | kDrawOverlay;  // 7

int32_t  select_mode;      // 1 while the user is choosing a table
uint16_t lamp_countdown;   // boost evaluations left before the lamps go out

extern StaticImageElement green_lamp, amber_lamp, red_lamp;

StaticImageElement* const lamps[] = { &green_lamp, &amber_lamp, &red_lamp };

void HideLamps() {
  for (StaticImageElement* lamp : lamps) lamp->header.draw_flags |= kDrawHidden;
}

void ShowLamp(StaticImageElement& lamp) {
  lamp.header.draw_flags &= ~kDrawHidden;
  lamp_countdown = kLampEvaluations;
}

// ---- callbacks ----------------------------------------------------------------

struct Additions : NoAdditions {
  static void AfterInstallElements(ModuleHandle) {
    BindBoostVariables();
    blower_stage = 0;
  }
  static void BeforeInitializeElements() { HideLamps(); }
  static void AfterInitializeElements() {
    map_table.index = 0;
    scale_peak = kInitialScalePeak;
    ShowLamp(LoadMapTable() == 1 ? green_lamp : amber_lamp);
    WriteMapReport();
  }
};

double GAUGE_CALL BoostCallback(ModuleVariable*) {
  if (lamp_countdown > 0 && --lamp_countdown == 0) HideLamps();
  RaiseManifoldPressure();
  return 0.0;
}

double GAUGE_CALL TableDigitCallback(ModuleVariable*) {
  return select_mode ? double(map_table.index) : kDigitWindowEmpty;
}

double GAUGE_CALL StageIconCallback(ModuleVariable*) { return double(blower_stage); }

int32_t GAUGE_CALL StageSwitchClick(uint32_t, uint32_t) {
  blower_stage = blower_stage == 1 ? 0 : 1;
  return 1;
}

int32_t GAUGE_CALL TableSelectClick(uint32_t, uint32_t) {
  HideLamps();
  if (select_mode == 0) {
    select_mode = 1;
    return 1;
  }
  select_mode = 0;
  ShowLamp(LoadMapTable() == 1 ? green_lamp : red_lamp);
  WriteMapReport();
  return 1;
}

int32_t GAUGE_CALL TableDigitClick(uint32_t, uint32_t) {
  if (select_mode == 1) map_table.index = map_table.index < 9 ? map_table.index + 1 : 0;
  return 1;
}

// ---- records --------------------------------------------------------------------

extern const GaugeHeader gauge_header;

// Runs the boost computation at every update; shows nothing but black.
IconElement carrier = {
    .header = {
        .kind       = kIcon,
        .bitmap     = 0x2020,
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent,
    },
    .source      = { .token = 1 },
    .callback    = BoostCallback,
    .switch_mode = 0,
    .icon_count  = 1,
};

// The three lamps over the socket; their hidden bit is set and cleared at run time.
StaticImageElement green_lamp = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 0x4006,
        .x = 0,     .y = 9,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawLamp,
    },
};

StaticImageElement amber_lamp = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 0x4003,
        .x = 0,     .y = 9,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawLamp,
    },
};

StaticImageElement red_lamp = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 0x4000,
        .x = 0,     .y = 9,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawLamp,
    },
};

// Digits 0 to 9 (bitmaps 0x3000 + 3 d), then 0x301e: empty.
IconElement digit_window = {
    .header = {
        .kind       = kIcon,
        .bitmap     = 0x3000,
        .x = 51,    .y = 65,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawLamp,
    },
    .source      = { .token = 5 },
    .callback    = TableDigitCallback,
    .switch_mode = 0,
    .icon_count  = 11,
};

const FailureRecord switch_failures[] = {
    { .key = 2, .action = 0 },
    { .key = 0, .action = 0 },
};

// Lever down (0x2000, low stage), lever up (0x2003, high stage).
IconElement stage_switch = {
    .header = {
        .kind       = kIcon,
        .bitmap     = 0x2000,
        .x = 12,    .y = 29,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = switch_failures,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 5 },
    .callback    = StageIconCallback,
    .switch_mode = 0,
    .icon_count  = 2,
};

ElementHeader* const face_children[] = {
    &carrier.header, &green_lamp.header, &amber_lamp.header, &red_lamp.header,
    &digit_window.header, &stage_switch.header, nullptr,
};

StaticImageElement face = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 0x1000,
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = face_children,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent,
    },
};

ElementHeader* const root_cell = &face.header;

MouseArea mouse_areas[] = {
    ParentArea({  0,  0,  0,  0 }, 0),
    ChildArea ({ 15, 23, 46, 56 }, kCursorHand, kMouseLeftClick, StageSwitchClick),
    ChildArea ({  0, 75, 21, 21 }, kCursorHand, kMouseLeftClick, TableSelectClick),
    ChildArea ({ 51, 65, 25, 25 }, kCursorHand, kMouseLeftClick, TableDigitClick),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ----------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, Additions>;

const GaugeHeader gauge_header = Frame::Header("Turvane for FS98", 1);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
