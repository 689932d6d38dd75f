/*
** Pelk.Ostrel_Dial -- radio compass tuning dial, 200 to 1700 kHz.
**
** Shows   one needle over a round dial whose scale runs clockwise from 200 at
**         the lower left, over the top, to 1700 at the lower right.
** Reads   three free-standing variables, bound after InitializeElements and
**         looked up at the start of every UpdateGauge, in this order:
**           0x10  frequency: hundreds, tens, units as BCD nibbles 8-11, 4-7, 0-3
**           0x12  extension: thousands in bits 8-11, tenths in bits 0-3
**           0x11  extension switch: the extension counts while it is on
**         The two BCD words are the low 32 bits of their value fields; the
**         switch is the whole field as a float64 compared with 0.0: anything
**         else counts, NaN and an integer 1 in the low word (a tiny non-zero
**         float) included.
** Sends   nothing: the single, empty mouse area answers no click.
** Fails   while failure 1 or 13 is active the host applies action 2 (rest).
**
** The needle value is the frequency in kHz: the nibbles weighted as they are
** (no check that they are decimal digits), plus 1000 x thousands and
** tenths / 10 with the switch on.  The host places it on a two-point table,
** 200 and 1700 at the ends of the scale, 4 degrees per update at most.
*/
#include "frame/gauge.h"
#include "frame/win32.h"

namespace {

using namespace frame;

constexpr uint32_t Nibble(uint32_t word, int shift) { return (word >> shift) & 0xF; }

// ---- module state -------------------------------------------------------------

ModuleVariable frequency_var       = { .token = 0x10 };
ModuleVariable extension_var       = { .token = 0x12 };
ModuleVariable extension_switch_var = { .token = 0x11 };

// ---- callbacks ------------------------------------------------------------------

double GAUGE_CALL DialNeedleCallback(ModuleVariable* /*unused*/) {
  uint32_t f = VariableInteger(frequency_var);
  uint32_t e = VariableInteger(extension_var);
  double khz = 100.0 * Nibble(f, 8) + 10.0 * Nibble(f, 4) + Nibble(f, 0);
  if (VariableNumber(extension_switch_var) != 0.0) {  // the thousands, then the tenths
    khz = khz + 1000.0 * Nibble(e, 8);
    khz = khz + Nibble(e, 0) / 10.0;
  }
  return khz;
}

struct DialAdditions : NoAdditions {
  static void AfterRegisterMouseAreas(ModuleHandle module) { DisableThreadLibraryCalls(module); }
  static void AfterInitializeElements() {
    InitializeVariable(&frequency_var);
    InitializeVariable(&extension_var);
    InitializeVariable(&extension_switch_var);
  }
  static void BeforeUpdateElements() {
    LookupVariable(&frequency_var);
    LookupVariable(&extension_var);
    LookupVariable(&extension_switch_var);
  }
};

// ---- records ----------------------------------------------------------------------

extern const GaugeHeader gauge_header;

// The two end marks of the scale, seen from the pivot at (151, 152).
const NonlinearityPoint frequency_scale[] = {
    //  x    y    kHz
    {  45, 215,  200.0 },   // lower left
    { 257, 217, 1700.0 },   // lower right
};

const FailureRecord needle_failures[] = {
    { .key = 1,  .action = 2 },
    { .key = 13, .action = 2 },
    { .key = 0,  .action = 0 },
};

NeedleElement needle = {
    .header = {
        .kind       = kNeedle,
        .bitmap     = 102,
        .x = 151,   .y = 152,                // pivot on the face
        .offset_x = 56, .offset_y = 11,      // hub in the needle bitmap
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = needle_failures,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0 },           // the callback reads the module's own variables
    .callback    = DialNeedleCallback,
    .table       = frequency_scale,
    .point_count = 2,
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
    ParentArea({ 0, 0, 0, 0 }, 0),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ------------------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, DialAdditions>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_Dial.gau", 125);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
