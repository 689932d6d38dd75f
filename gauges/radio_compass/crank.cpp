/*
** Pelk.Ostrel_ADF_Crank -- the radio compass's three-position crank.
**
** Shows   a handle pivoting near the upper right corner, pointing left (notch
**         0), down and to the left (1) or down (2).  The root image is
**         hidden; it only gives the gauge its size.
** Reads   nothing.
** Sends   no key event.  A click on the upper half of the handle's swing
**         moves it one notch up, on the lower half one notch down; the ends
**         hold (no wrap-around).
** Shares  its position word itself with the host as the named variable
**         "ostrel_adf_crank_pos" (type 0x13): registered as the last step of
**         InstallGauge, withdrawn as the last step of KillGauge.  The
**         frequency knob binds the name and reads the word on each click to
**         pick its key events.
**
** The position is module state: a kill and a new install keep it, and the
** new registration hands the host the same word.
*/
#include "frame/gauge.h"

namespace {

using namespace frame;

constexpr const char kCrankName[] = "ostrel_adf_crank_pos";
constexpr uint32_t kNamedWordType = 0x13;
constexpr uint32_t kLastNotch = 2;

// ---- module state -------------------------------------------------------------

uint32_t crank_position = 0;   // 0 to 2; the storage of the named variable

// ---- callbacks ------------------------------------------------------------------

struct CrankAdditions : NoAdditions {
  static void AfterRegisterMouseAreas(ModuleHandle) {
    RegisterNamedVariable(&crank_position, kNamedWordType, kCrankName);
  }
  static void AfterKillElements() { UnregisterNamedVariable(kCrankName); }
};

double GAUGE_CALL CrankIconCallback(ModuleVariable* /*unused*/) { return double(crank_position); }

int32_t GAUGE_CALL CrankUpClick(uint32_t, uint32_t) {
  if (crank_position > 0) --crank_position;
  return 0;
}

int32_t GAUGE_CALL CrankDownClick(uint32_t, uint32_t) {
  if (crank_position < kLastNotch) ++crank_position;
  return 0;
}

// ---- records ----------------------------------------------------------------------

extern const GaugeHeader gauge_header;

IconElement crank = {
    .header = {
        .kind       = kIcon,
        .bitmap     = 102,                   // icon i is 102 + 3 x i
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0 },
    .callback    = CrankIconCallback,
    .switch_mode = 3,
    .icon_count  = 3,
};

ElementHeader* const background_children[] = { &crank.header, nullptr };

StaticImageElement background = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 102,
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = background_children,
        .failures   = nullptr,
        .draw_flags = kDrawHidden,           // only its size is used
    },
};

ElementHeader* const root_cell = &background.header;

MouseArea mouse_areas[] = {
    ParentArea({ 0,  0,  0,  0 }, 0xa501),
    ChildArea ({ 0,  0, 30, 27 }, kCursorUp,   kMouseLeftClick, CrankUpClick),
    ChildArea ({ 0, 27, 30, 27 }, kCursorDown, kMouseLeftClick, CrankDownClick),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ------------------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, CrankAdditions>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_ADF_Crank.gau", 59);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
