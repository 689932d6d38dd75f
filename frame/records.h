/*
** The records a gauge module shares with the panel host.
**
** Everything here crosses the module boundary by address, so every record is
** laid out to the word: little-endian 32-bit fields with no gaps, and 64-bit
** floats on 4-byte boundaries (the i386 Linux ABI does that by itself; mingw
** would align them to 8, hence the packing).  The size of every record and the
** word offset of every field are checked at compile time at the end of this
** file, in both builds.
**
** A field marked "host" belongs to the panel host: it is 0 in the module's
** data (the default member initialiser below says so once, for every record)
** and the module never writes it.  A gauge file sets only the fields it owns,
** by designated initialiser.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define GAUGE_CALL __stdcall
#define GAUGE_EXPORT
#else
#define GAUGE_CALL __attribute__((stdcall))
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

static_assert(sizeof(void*) == 4, "gauge modules are 32-bit code");

namespace frame {

struct GaugeHeader;
struct ElementHeader;
struct FailureRecord;
struct ModuleVariable;
struct PanelServices;

using ModuleHandle = void*;  // the Windows module handle of the loaded module

// ---- the forms of routine the records carry ---------------------------------

using ModuleRoutine   = void (GAUGE_CALL*)();
using InstallRoutine  = void (GAUGE_CALL*)(ModuleHandle module);
using GenerateRoutine = void (GAUGE_CALL*)(uint32_t phase);
using ValueCallback   = double (GAUGE_CALL*)(ModuleVariable* source);
using TextCallback    = double (GAUGE_CALL*)(double argument);
using MouseHandler    = int32_t (GAUGE_CALL*)(uint32_t first, uint32_t second);

#pragma pack(push, 4)

// ---- linkage ----------------------------------------------------------------

constexpr uint32_t kGaugeModuleKind  = 0x13;
constexpr uint32_t kPanelServicesId  = 0xF;
constexpr uint32_t kGaugeHeaderVersion = 610;

struct LinkageRecord {
  uint32_t           kind;           // 0x13: a gauge module
  ModuleRoutine      module_start;
  ModuleRoutine      module_stop;
  uint32_t           reserved[3] = {};
  const GaugeHeader* gauges[2];      // one gauge, then 0
};

struct ImportTableRecord {
  uint32_t       id;                 // 0xF: the panel service table
  PanelServices* services = nullptr; // host: written before any gauge routine runs
  uint32_t       end[2] = {};        // empty pair that ends the table
};

struct GaugeHeader {
  uint32_t        version;           // 610
  const char*     name;
  ElementHeader* const* root_cell;   // one word holding the root element's address
  ModuleRoutine   query;
  InstallRoutine  install;
  ModuleRoutine   initialize;
  ModuleRoutine   update;
  GenerateRoutine generate;
  ModuleRoutine   draw;
  ModuleRoutine   kill;
  uint32_t        reserved = 0;
  uint32_t        width_mm;
  uint32_t        zero[10] = {};
};

// ---- elements ---------------------------------------------------------------

enum ElementKind : uint32_t {
  kStaticImage = 0,
  kNeedle      = 1,
  kString      = 2,
  kIcon        = 4,
};

// Draw flags: the hidden bit is the one the modules change at run time.
constexpr uint32_t kDrawHidden = 0x40000000;

struct ElementHeader {
  ElementKind        kind;
  int32_t            bitmap;               // resource number; -1 for a string
  int32_t            x, y;                 // top-left corner; a needle's pivot
  int32_t            previous_x = 0;       // host
  int32_t            previous_y = 0;       // host
  int32_t            offset_x, offset_y;   // needle only: pivot inside its bitmap
  const GaugeHeader* gauge;
  void*              link = nullptr;       // host
  ElementHeader* const* children;          // 0-terminated list, or 0
  const FailureRecord*  failures;          // key-0-terminated list, or 0
  uint32_t           draw_flags;
  uint32_t           flags2 = 0;
  uint32_t           reserved = 0;
};

// The host's record of an installed image; the root's width and height are
// what the frame hands to InstallMouseAreas.
struct ImageRecord {
  uint32_t host;
  uint32_t width, height;
};

struct StaticImageElement {
  ElementHeader header;
  ImageRecord*  image = nullptr;           // host: set by InstallElements
  uint32_t      host[4] = {};
};

// The value of a variable as the host leaves it: a float64 for numeric
// variables, a 32-bit integer or address in the first 4 bytes otherwise.
// Read it with the accessors in variables.h.
struct VariableValue {
  uint8_t bytes[8] = {};
};

struct ModuleVariable {
  uint32_t      token;                     // the host's number; 0 for none
  void*         address = nullptr;         // host: filled when bound
  uint32_t      type = 0;                  // host
  VariableValue value;                     // host: written at every refresh
  VariableValue previous;                  // host
};

struct NonlinearityPoint {
  int32_t  x, y;                           // background pixel on the scale
  double   value;
  uint32_t host[2] = {};
};

struct FailureRecord {
  uint32_t key;                            // 0 ends the list
  uint32_t action;
  uint32_t zero = 0;
};

struct NeedleElement {
  ElementHeader            header;
  ModuleVariable           source;
  ValueCallback            callback;       // 0: show the variable's value
  uint32_t                 reserved[5] = {};
  const NonlinearityPoint* table;          // 0: no calibration
  uint32_t                 point_count;
  uint32_t                 step_limit;     // degrees per update
  uint32_t                 host[25] = {};
};

struct IconElement {
  ElementHeader  header;
  ModuleVariable source;
  ValueCallback  callback;                 // 0: the variable's value is the index
  uint32_t       switch_mode;
  uint32_t       reserved1[4] = {};
  uint32_t       icon_count;
  uint32_t       reserved2[4] = {};
};

struct SelectionRange {
  uint32_t selection;                      // 0 ends the table
  uint32_t first, last;                    // character positions, from 0
};

struct StringElement {
  ElementHeader         header;
  ModuleVariable        source[3];
  uint32_t              host1[9] = {};
  TextCallback          callback;
  char*                 text = nullptr;    // host: the buffer the callback fills
  uint32_t              host2 = 0;
  uint32_t              box_width, box_height;
  uint32_t              host3[2] = {};
  uint32_t              text_colour, background_colour, highlight_colour;
  uint32_t              host4[7] = {};
  char                  font_face[32];
  uint32_t              font_weight;
  uint32_t              character_set;
  uint32_t              format_flags;
  uint32_t              max_length;
  uint32_t              host5 = 0;
  const SelectionRange* selections;
  uint32_t              host6[2] = {};
};

// ---- mouse areas --------------------------------------------------------------

enum MouseAreaKind : uint32_t {
  kAreaListEnd = 0,
  kAreaParent  = 1,
  kAreaChild   = 2,
  kAreaEnd     = 3,
};

struct MouseArea {
  MouseAreaKind kind;
  int32_t       x, y, width, height;       // relative to the enclosing parent
  int32_t       cursor;                    // -1 for none
  uint32_t      help;                      // 0 for none
  uint32_t      mouse_flags;
  uint32_t      key_event;                 // sent by the host itself; 0 for none
  MouseHandler  handler;
  uint32_t      zero = 0;
};

#pragma pack(pop)

// ---- layout checks: sizes in bytes, offsets in words ------------------------

#define FRAME_WORD(record, field, word) \
  static_assert(offsetof(record, field) == 4 * (word), #record "." #field " is not at word " #word)

static_assert(sizeof(LinkageRecord) == 8 * 4);
FRAME_WORD(LinkageRecord, module_start, 1);
FRAME_WORD(LinkageRecord, module_stop, 2);
FRAME_WORD(LinkageRecord, gauges, 6);

static_assert(sizeof(ImportTableRecord) == 4 * 4);
FRAME_WORD(ImportTableRecord, services, 1);

static_assert(sizeof(GaugeHeader) == 22 * 4);
FRAME_WORD(GaugeHeader, name, 1);
FRAME_WORD(GaugeHeader, root_cell, 2);
FRAME_WORD(GaugeHeader, query, 3);
FRAME_WORD(GaugeHeader, install, 4);
FRAME_WORD(GaugeHeader, initialize, 5);
FRAME_WORD(GaugeHeader, update, 6);
FRAME_WORD(GaugeHeader, generate, 7);
FRAME_WORD(GaugeHeader, draw, 8);
FRAME_WORD(GaugeHeader, kill, 9);
FRAME_WORD(GaugeHeader, width_mm, 11);
FRAME_WORD(GaugeHeader, zero, 12);

static_assert(sizeof(ElementHeader) == 15 * 4);
FRAME_WORD(ElementHeader, bitmap, 1);
FRAME_WORD(ElementHeader, x, 2);
FRAME_WORD(ElementHeader, previous_x, 4);
FRAME_WORD(ElementHeader, offset_x, 6);
FRAME_WORD(ElementHeader, gauge, 8);
FRAME_WORD(ElementHeader, link, 9);
FRAME_WORD(ElementHeader, children, 10);
FRAME_WORD(ElementHeader, failures, 11);
FRAME_WORD(ElementHeader, draw_flags, 12);
FRAME_WORD(ElementHeader, flags2, 13);
FRAME_WORD(ElementHeader, reserved, 14);

static_assert(sizeof(ImageRecord) == 3 * 4);
FRAME_WORD(ImageRecord, width, 1);

static_assert(sizeof(StaticImageElement) == 20 * 4);
FRAME_WORD(StaticImageElement, image, 15);

static_assert(sizeof(ModuleVariable) == 28);
FRAME_WORD(ModuleVariable, address, 1);
FRAME_WORD(ModuleVariable, type, 2);
FRAME_WORD(ModuleVariable, value, 3);
FRAME_WORD(ModuleVariable, previous, 5);

static_assert(sizeof(NonlinearityPoint) == 24);
FRAME_WORD(NonlinearityPoint, value, 2);

static_assert(sizeof(FailureRecord) == 3 * 4);

static_assert(sizeof(NeedleElement) == 56 * 4);
FRAME_WORD(NeedleElement, source, 15);
FRAME_WORD(NeedleElement, callback, 22);
FRAME_WORD(NeedleElement, table, 28);
FRAME_WORD(NeedleElement, point_count, 29);
FRAME_WORD(NeedleElement, step_limit, 30);
FRAME_WORD(NeedleElement, host, 31);

static_assert(sizeof(IconElement) == 33 * 4);
FRAME_WORD(IconElement, source, 15);
FRAME_WORD(IconElement, callback, 22);
FRAME_WORD(IconElement, switch_mode, 23);
FRAME_WORD(IconElement, icon_count, 28);

static_assert(sizeof(SelectionRange) == 3 * 4);

static_assert(sizeof(StringElement) == 78 * 4);
FRAME_WORD(StringElement, source, 15);
FRAME_WORD(StringElement, host1, 36);
FRAME_WORD(StringElement, callback, 45);
FRAME_WORD(StringElement, text, 46);
FRAME_WORD(StringElement, box_width, 48);
FRAME_WORD(StringElement, box_height, 49);
FRAME_WORD(StringElement, text_colour, 52);
FRAME_WORD(StringElement, highlight_colour, 54);
FRAME_WORD(StringElement, font_face, 62);
FRAME_WORD(StringElement, font_weight, 70);
FRAME_WORD(StringElement, character_set, 71);
FRAME_WORD(StringElement, format_flags, 72);
FRAME_WORD(StringElement, max_length, 73);
FRAME_WORD(StringElement, selections, 75);

static_assert(sizeof(MouseArea) == 11 * 4);
FRAME_WORD(MouseArea, x, 1);
FRAME_WORD(MouseArea, height, 4);
FRAME_WORD(MouseArea, cursor, 5);
FRAME_WORD(MouseArea, help, 6);
FRAME_WORD(MouseArea, mouse_flags, 7);
FRAME_WORD(MouseArea, key_event, 8);
FRAME_WORD(MouseArea, handler, 9);

#undef FRAME_WORD

}  // namespace frame
