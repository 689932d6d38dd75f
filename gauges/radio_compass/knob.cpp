/*
** Pelk.Ostrel_ADF_Knob2 -- radio compass frequency knob with its readout.
**
** Shows   a knurled knob whose index mark stands in one of ten positions, 36
**         degrees apart, and below it a six-character readout of the tuned
**         frequency, shown while the knob is being turned and for 20 panel
**         updates after the last step.  The root image is hidden; it only
**         gives the gauge its size.
** Reads   the readout's own variables, refreshed by the host: 0x10 frequency
**         (hundreds, tens, units in BCD), 0x12 extension (thousands, tenths),
**         0x11 extension switch (float64, on when it compares unequal to 0.0).
**         The crank's position, through the address the host gives the
**         binding to "ostrel_adf_crank_pos", once per click.
** Sends   one key event per step, picked by the crank position:
**             crank   left half (anticlockwise)   right half (clockwise)
**               0          0x10082                      0x10070
**               1          0x10083                      0x10071
**               2          0x10084                      0x10072
**         Any other position, or no crank registered (the binding's address
**         is 0: the crank was never installed, was installed after this
**         gauge's initialisation, or has been killed), sends nothing; the
**         knob still turns and the readout still shows.
**
** Holding the button repeats the step (the host repeats the handler).  The
** knob's picture only counts clicks, modulo 10.
**
** The readout is " HTU  " with the switch off and "THTU.t" with it on.  Each
** nibble is printed as one character, a nibble above 9 as '-', so the text is
** always exactly six characters and the hundreds, tens and units stay at
** positions 1 to 3, where the selection table marks them.
*/
#include "frame/gauge.h"
#include "frame/win32.h"

namespace {

using namespace frame;

constexpr uint32_t kPositions = 10;
constexpr uint32_t kReadoutUpdates = 20;
constexpr const char kCrankName[] = "ostrel_adf_crank_pos";
constexpr uint32_t kCrankNotches = 3;
constexpr uint32_t kLeftEvents[kCrankNotches]  = { 0x10082, 0x10083, 0x10084 };
constexpr uint32_t kRightEvents[kCrankNotches] = { 0x10070, 0x10071, 0x10072 };

// ---- module state -------------------------------------------------------------

uint32_t knob_position = 0;       // icon index, 0 to 9
uint32_t readout_countdown = 0;   // updates left with the readout shown
ModuleVariable crank_position_var = { .token = 0 };

extern StringElement readout;

// The BCD digit in bits shift..shift+3, as one character.
char Digit(uint32_t word, int shift) {
  uint32_t nibble = (word >> shift) & 0xF;
  return nibble <= 9 ? char('0' + nibble) : '-';
}

// Sends the step's event for the crank's notch, when there is a crank to read.
void SendStepEvent(const uint32_t (&events)[kCrankNotches]) {
  const uint32_t* crank = static_cast<const uint32_t*>(crank_position_var.address);
  if (crank && *crank < kCrankNotches) TriggerKeyEvent(events[*crank], 0);
}

// ---- callbacks ------------------------------------------------------------------

struct KnobAdditions : NoAdditions {
  static void AfterRegisterMouseAreas(ModuleHandle module) { DisableThreadLibraryCalls(module); }
  static void AfterInitializeElements() { InitializeNamedVariable(&crank_position_var, kCrankName); }
};

double GAUGE_CALL KnobIconCallback(ModuleVariable* /*unused*/) {
  uint32_t& flags = readout.header.draw_flags;
  if (readout_countdown != 0 && (flags & kDrawHidden)) flags &= ~kDrawHidden;
  else if (readout_countdown == 0 && !(flags & kDrawHidden)) flags |= kDrawHidden;
  if (readout_countdown != 0) --readout_countdown;
  return double(knob_position);
}

double GAUGE_CALL ReadoutTextCallback(double argument) {
  uint32_t f = VariableInteger(readout.source[0]);
  uint32_t e = VariableInteger(readout.source[1]);
  if (VariableNumber(readout.source[2]) == 0.0)
    wsprintfA(readout.text, " %c%c%c  ", Digit(f, 8), Digit(f, 4), Digit(f, 0));
  else
    wsprintfA(readout.text, "%c%c%c%c.%c", Digit(e, 8), Digit(f, 8), Digit(f, 4), Digit(f, 0), Digit(e, 0));
  return argument;
}

int32_t GAUGE_CALL KnobLeftClick(uint32_t, uint32_t) {
  readout_countdown = kReadoutUpdates;
  knob_position = knob_position > 0 ? knob_position - 1 : kPositions - 1;
  SendStepEvent(kLeftEvents);
  return 0;
}

int32_t GAUGE_CALL KnobRightClick(uint32_t, uint32_t) {
  readout_countdown = kReadoutUpdates;
  knob_position = knob_position < kPositions - 1 ? knob_position + 1 : 0;
  SendStepEvent(kRightEvents);
  return 0;
}

// ---- records ----------------------------------------------------------------------

extern const GaugeHeader gauge_header;

const SelectionRange readout_selections[] = {
    { .selection = 0x13, .first = 1, .last = 1 },   // hundreds
    { .selection = 0x14, .first = 2, .last = 2 },   // tens
    { .selection = 0x15, .first = 3, .last = 3 },   // units
    { .selection = 0,    .first = 0, .last = 0 },
};

StringElement readout = {
    .header = {
        .kind       = kString,
        .bitmap     = -1,
        .x = -8,    .y = 40,                 // 54 pixels wide, centred under the knob
        .offset_x = 0, .offset_y = 0,
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = nullptr,
        .draw_flags = kDrawDynamic | kDrawOverlay,   // hidden at the first update
    },
    .source = {
        { .token = 0x10 },                   // frequency
        { .token = 0x12 },                   // extension
        { .token = 0x11 },                   // extension switch
    },
    .callback          = ReadoutTextCallback,
    .box_width         = 54,
    .box_height        = 9,
    .text_colour       = 0x00ffffff,         // white
    .background_colour = 0x00000000,         // black
    .highlight_colour  = 0x0000ffff,         // yellow
    .font_face         = "Courier New",
    .font_weight       = 400,
    .character_set     = 1,
    .format_flags      = 0x125,              // centred both ways, one line, unclipped
    .max_length        = 6,
    .selections        = readout_selections,
};

IconElement knob = {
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
    .callback    = KnobIconCallback,
    .switch_mode = 0,
    .icon_count  = kPositions,
};

ElementHeader* const background_children[] = { &knob.header, &readout.header, nullptr };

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
    ParentArea({  0, 0,  0,  0 }, 0xa60e),
    ChildArea ({  0, 0, 19, 38 }, kCursorDown, kMouseLeftClick | kMouseRepeat, KnobLeftClick),
    ChildArea ({ 19, 0, 19, 38 }, kCursorUp,   kMouseLeftClick | kMouseRepeat, KnobRightClick),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ------------------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, KnobAdditions>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_ADF_Knob.gau", 38);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
