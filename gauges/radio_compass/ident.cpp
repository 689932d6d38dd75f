/*
** Pelk.Ostrel_ADF_Ident -- the radio compass's ident switch.
**
** Shows   a round switch plate whose lamp is dark or lit red as variable 0x15
**         (the ident state the simulator keeps) is 0 or 1.  The root image
**         is hidden; it only gives the gauge its size.
** Reads   0x15, as the icon's own variable: its value is the icon index.
** Sends   key event 0x10136 on a left click anywhere on the gauge; the host
**         sends it itself, from the mouse area.
**
** The gauge is data alone: no callback, no state.  The picture changes only
** when the simulator changes 0x15.
*/
#include "frame/gauge.h"

namespace {

using namespace frame;

// ---- records ----------------------------------------------------------------------

extern const GaugeHeader gauge_header;

IconElement lamp = {
    .header = {
        .kind       = kIcon,
        .bitmap     = 101,                   // icon i is 101 + 3 x i
        .x = 0,     .y = 0,
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0x15 },        // ident state
    .callback    = nullptr,                  // the value is the icon index
    .switch_mode = 0,
    .icon_count  = 2,
};

ElementHeader* const background_children[] = { &lamp.header, nullptr };

StaticImageElement background = {
    .header = {
        .kind       = kStaticImage,
        .bitmap     = 101,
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
    ParentArea({ 0, 0,  0,  0 }, 0xa60d),
    ChildArea ({ 0, 0, 48, 48 }, kCursorHand, kMouseLeftClick, 0x10136u),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ------------------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_ADF_Ident.gau", 48);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
