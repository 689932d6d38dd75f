/*
** Pelk.Ostrel_Autopilot -- the autopilot control head.
**
** Shows   a dial on the left whose needle (one solid square, 76 x 76) turns
**         with token 0x6b, and three two-state buttons to its right: the
**         master button, which follows token 0x67, and the centre and right
**         on/off buttons, which show states the gauge keeps itself.  The
**         background is black all over and drawn with black left out, so the
**         panel beneath the gauge shows through everywhere else.
** Reads   0x6b as the needle's own variable (the host refreshes it); 0x67 as
**         the master button's own variable and, with 0x6a and 0x6c, through
**         three free-standing variables bound at every initialisation and
**         refreshed at the start of every update.
** Sends   0x100ff at every initialisation, before the variables are bound.
**         Master button: 0x100ff while 0x67 is on; while it is off 0x10100,
**         followed by 0x100bd, 0x100be when the centre button is on and the
**         right one off.  Centre and right buttons: flip their own state, then
**         while 0x67 is on send 0x10117, 0x10118 if 0x6a or 0x6c is on, else
**         0x100bd, 0x100be if the other button allows it (centre: right off;
**         right: centre on).  The host itself sends 0x10158 (left half of the
**         dial) and 0x10157 (right half), repeated while the button is held.
** Fails   failure 1 freezes the needle (action 0) and blanks each button
**         (action 3).
**
** Help texts: 0xa70c over the gauge, 0xa42f over the dial, 0xa403 over the
** master button, 0xa402 over the centre and right buttons.
**
** A variable is on when it holds a number other than 0.0; 0.0 and NaN are
** off.  The click handlers read the values of the last update, never look
** the variables up themselves: events they send show in those values only
** after the next update.  The button states survive a kill and a new
** install while the module stays loaded.
*/
#include "frame/gauge.h"
#include "frame/win32.h"

namespace {

using namespace frame;

// Key events.
constexpr uint32_t kMasterWhileOn   = 0x100ff;  // master click while 0x67 is on; every initialisation
constexpr uint32_t kMasterWhileOff  = 0x10100;  // master click while 0x67 is off
constexpr uint32_t kButtonPairFirst = 0x100bd;  // the pair the button states allow
constexpr uint32_t kButtonPairNext  = 0x100be;
constexpr uint32_t kModePairFirst   = 0x10117;  // the pair sent while 0x6a or 0x6c is on
constexpr uint32_t kModePairNext    = 0x10118;
constexpr uint32_t kDialLeftHalf    = 0x10158;  // sent by the host for the dial's halves
constexpr uint32_t kDialRightHalf   = 0x10157;

// Free-standing variables: bound in InitializeGauge, refreshed in UpdateGauge.
ModuleVariable variable_67 = { .token = 0x67 };
ModuleVariable variable_6a = { .token = 0x6a };
ModuleVariable variable_6c = { .token = 0x6c };

int32_t centre_button_state = 0;   // 0 or 1
int32_t right_button_state  = 0;   // 0 or 1

void SendPair(uint32_t first, uint32_t next) {
  TriggerKeyEvent(first, 0);
  TriggerKeyEvent(next, 0);
}

// ---- callbacks ------------------------------------------------------------

struct Additions : NoAdditions {
  static void AfterRegisterMouseAreas(ModuleHandle module) { DisableThreadLibraryCalls(module); }

  static void AfterInitializeElements() {
    TriggerKeyEvent(kMasterWhileOn, 0);
    InitializeVariable(&variable_67);
    InitializeVariable(&variable_6a);
    InitializeVariable(&variable_6c);
  }

  static void BeforeUpdateElements() {
    LookupVariable(&variable_67);
    LookupVariable(&variable_6a);
    LookupVariable(&variable_6c);
  }
};

double GAUGE_CALL CentreButtonIconCallback(ModuleVariable*) {
  return centre_button_state ? 1.0 : 0.0;
}

double GAUGE_CALL RightButtonIconCallback(ModuleVariable*) {
  return right_button_state ? 1.0 : 0.0;
}

int32_t GAUGE_CALL LeftButtonClick(uint32_t, uint32_t) {
  if (VariableIsOn(variable_67)) {
    TriggerKeyEvent(kMasterWhileOn, 0);
    return 0;
  }
  TriggerKeyEvent(kMasterWhileOff, 0);
  if (centre_button_state == 1 && right_button_state == 0) SendPair(kButtonPairFirst, kButtonPairNext);
  return 0;
}

// What the centre and right buttons share once the clicked one has flipped:
// nothing while 0x67 is off; the mode pair while 0x6a or 0x6c is on;
// otherwise the button pair when the other button's state allows it.
void SendForButton(bool other_button_allows) {
  if (!VariableIsOn(variable_67)) return;
  if (VariableIsOn(variable_6a) || VariableIsOn(variable_6c)) {
    SendPair(kModePairFirst, kModePairNext);
  } else if (other_button_allows) {
    SendPair(kButtonPairFirst, kButtonPairNext);
  }
}

int32_t GAUGE_CALL CentreButtonClick(uint32_t, uint32_t) {
  centre_button_state = centre_button_state ? 0 : 1;
  SendForButton(right_button_state == 0);
  return 0;
}

int32_t GAUGE_CALL RightButtonClick(uint32_t, uint32_t) {
  right_button_state = right_button_state ? 0 : 1;
  SendForButton(centre_button_state == 1);
  return 0;
}

// ---- records ----------------------------------------------------------------

extern const GaugeHeader gauge_header;

const FailureRecord needle_failures[] = {
    { .key = 1, .action = 0 },
    { .key = 0, .action = 0 },
};

const FailureRecord button_failures[] = {
    { .key = 1, .action = 3 },
    { .key = 0, .action = 0 },
};

// Without a table or a callback the host turns the needle by 0x6b's value
// in degrees, at once (step limit 0).
NeedleElement dial_needle = {
    .header = {
        .kind       = kNeedle,
        .bitmap     = 106,
        .x = 49,    .y = 70,                 // pivot on the background
        .offset_x = 37, .offset_y = 37,      // pivot in the needle bitmap
        .gauge      = &gauge_header,
        .children   = nullptr,
        .failures   = needle_failures,
        .draw_flags = kDrawTransparent | kDrawDynamic,
    },
    .source      = { .token = 0x6b },
    .callback    = nullptr,
    .table       = nullptr,
    .point_count = 0,
    .step_limit  = 0,
};

// Icons 102 (state 0) and 105 (state 1).
constexpr IconElement Button(int32_t x, ModuleVariable source, ValueCallback callback) {
  return IconElement{
      .header = {
          .kind       = kIcon,
          .bitmap     = 102,
          .x = x,     .y = 28,
          .offset_x = 0, .offset_y = 0,
          .gauge      = &gauge_header,
          .children   = nullptr,
          .failures   = button_failures,
          .draw_flags = kDrawTransparent | kDrawDynamic,
      },
      .source      = source,
      .callback    = callback,
      .switch_mode = 0,
      .icon_count  = 2,
  };
}

IconElement master_button = Button( 94, { .token = 0x67 }, nullptr);
IconElement centre_button = Button(160, { .token = 0 }, CentreButtonIconCallback);
IconElement right_button  = Button(226, { .token = 0 }, RightButtonIconCallback);

ElementHeader* const background_children[] = {
    &dial_needle.header, &master_button.header, &centre_button.header, &right_button.header, nullptr,
};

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

constexpr uint32_t kRepeatingClick = kMouseLeftClick | kMouseRepeat;

MouseArea mouse_areas[] = {
    ParentArea({   0,  0,  0,  0 }, 0xa70c),                                  // the gauge
      ParentArea({  13, 33, 74, 74 }, 0xa42f),                                // the dial
        ChildArea({  0,  0, 37, 74 }, kCursorDown, kRepeatingClick, kDialLeftHalf),
        ChildArea({ 37,  0, 37, 74 }, kCursorUp,   kRepeatingClick, kDialRightHalf),
      EndOfParent(),
      ParentArea({  94, 28, 44, 84 }, 0xa403),                                // master button
        ChildArea({  0,  0, 44, 84 }, kCursorHand, kMouseLeftClick, LeftButtonClick),
      EndOfParent(),
      ParentArea({ 160, 28, 44, 84 }, 0xa402),                                // centre button
        ChildArea({  0,  0, 44, 84 }, kCursorHand, kMouseLeftClick, CentreButtonClick),
      EndOfParent(),
      ParentArea({ 226, 28, 44, 84 }, 0xa402),                                // right button
        ChildArea({  0,  0, 44, 84 }, kCursorHand, kMouseLeftClick, RightButtonClick),
      EndOfParent(),
    EndOfParent(),
    EndOfList(),
};

// ---- the gauge ----------------------------------------------------------------

using Frame = Lifecycle<&root_cell, mouse_areas, &gauge_header, Additions>;

const GaugeHeader gauge_header = Frame::Header("Pelk.Ostrel_Autopilot.gau", 170);

}  // namespace

extern "C" {
GAUGE_EXPORT frame::LinkageRecord     Linkage     = frame::ModuleLinkage(&gauge_header);
GAUGE_EXPORT frame::ImportTableRecord ImportTable = frame::EmptyImportTable();
}
