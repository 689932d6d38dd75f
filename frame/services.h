/*
** The panel host's service table and the wrappers a gauge calls it through.
**
** The host stores the table's address in the module's ImportTable before it
** runs any gauge routine; every wrapper reads that address afresh.  Slots are
** 32-bit entries counted from 0; only the sixteen named below are ever called,
** the rest are the host's.  No gauge uses a service's result, so the wrappers
** return nothing.
*/
#pragma once

#include "frame/records.h"

namespace frame {

using Word = uint32_t;  // what every service returns; no gauge reads it

#pragma pack(push, 4)
// The members' order is the interface: the host fills the entries by position, so a member added,
// dropped or moved shifts each one behind it by 4 bytes. Every typed entry is stdcall, where the
// called routine pops its own arguments, so a wrong parameter list unbalances the caller's stack
// as well as passing wrong values.
struct PanelServices {
  // 24 pointers of 4 bytes put the next member at byte 96, which is slot 24.
  void* reserved0[24];                                                             // 0-23
  Word (GAUGE_CALL* query_elements)(ElementHeader* root);                          // 24
  Word (GAUGE_CALL* install_elements)(ElementHeader* root, ModuleHandle module);   // 25
  Word (GAUGE_CALL* initialize_elements)(ElementHeader* root);                     // 26
  Word (GAUGE_CALL* update_elements)(ElementHeader* root);                         // 27
  Word (GAUGE_CALL* generate_elements)(ElementHeader* root, uint32_t phase);       // 28
  Word (GAUGE_CALL* draw_elements)(ElementHeader* root);                           // 29
  // Holds slot 30 open; without it kill_elements would slide down to 30 and its check below would
  // fail.
  void* reserved30;                                                                // 30
  Word (GAUGE_CALL* kill_elements)(ElementHeader* root);                           // 31
  Word (GAUGE_CALL* install_mouse_areas)(MouseArea* list, const GaugeHeader* gauge,
                                         const uint32_t* size);                    // 32
  Word (GAUGE_CALL* register_mouse_areas)(MouseArea* list, const GaugeHeader* gauge);   // 33
  Word (GAUGE_CALL* unregister_mouse_areas)(MouseArea* list, const GaugeHeader* gauge); // 34
  void* reserved35;                                                                // 35
  Word (GAUGE_CALL* trigger_key_event)(uint32_t event, uint32_t argument);         // 36
  Word (GAUGE_CALL* register_named_variable)(void* value, uint32_t type,
                                             const char* name);                    // 37
  Word (GAUGE_CALL* initialize_variable)(ModuleVariable* variable);                // 38
  Word (GAUGE_CALL* initialize_named_variable)(ModuleVariable* variable,
                                               const char* name);                  // 39
  Word (GAUGE_CALL* lookup_variable)(ModuleVariable* variable);                    // 40
  Word (GAUGE_CALL* unregister_named_variable)(const char* name);                  // 41
};
#pragma pack(pop)

// offsetof counts bytes and a slot is 4 of them: trigger_key_event, slot 36, must lie at byte 144.
#define FRAME_SLOT(field, slot) \
  static_assert(offsetof(PanelServices, field) == 4 * (slot), "service " #field " is not slot " #slot)
FRAME_SLOT(query_elements, 24);
FRAME_SLOT(install_elements, 25);
FRAME_SLOT(initialize_elements, 26);
FRAME_SLOT(update_elements, 27);
FRAME_SLOT(generate_elements, 28);
FRAME_SLOT(draw_elements, 29);
FRAME_SLOT(kill_elements, 31);
FRAME_SLOT(install_mouse_areas, 32);
FRAME_SLOT(register_mouse_areas, 33);
FRAME_SLOT(unregister_mouse_areas, 34);
FRAME_SLOT(trigger_key_event, 36);
FRAME_SLOT(register_named_variable, 37);
FRAME_SLOT(initialize_variable, 38);
FRAME_SLOT(initialize_named_variable, 39);
FRAME_SLOT(lookup_variable, 40);
FRAME_SLOT(unregister_named_variable, 41);
#undef FRAME_SLOT
// 168 bytes in all. The offset checks cannot see a member added after slot 41; this one does.
static_assert(sizeof(PanelServices) == 42 * 4);

}  // namespace frame

// Every module defines its ImportTable once, with its exported records.
extern "C" frame::ImportTableRecord ImportTable;

namespace frame {

// There is no null check: services is null until the host fills it in, so no wrapper may run
// earlier, for instance from a static constructor.
inline PanelServices& Host() { return *ImportTable.services; }

// Only the root is passed; the other elements are reached through the 0-terminated children lists
// in the headers.
inline void QueryElements(ElementHeader* root)      { Host().query_elements(root); }
inline void InitializeElements(ElementHeader* root) { Host().initialize_elements(root); }
inline void UpdateElements(ElementHeader* root)     { Host().update_elements(root); }
inline void DrawElements(ElementHeader* root)       { Host().draw_elements(root); }
inline void KillElements(ElementHeader* root)       { Host().kill_elements(root); }

// The elements carry bare resource numbers for their bitmaps, so the module handle has to go along
// with them. This call also sets the image pointer of a static image element, which is null before
// it.
inline void InstallElements(ElementHeader* root, ModuleHandle module) {
  Host().install_elements(root, module);
}
inline void GenerateElements(ElementHeader* root, uint32_t phase) {
  Host().generate_elements(root, phase);
}
// When size points at the root image's width and height, InstallElements must come first, because
// the image record is not there until then.
inline void InstallMouseAreas(MouseArea* list, const GaugeHeader* gauge, const uint32_t* size) {
  Host().install_mouse_areas(list, gauge, size);
}
inline void RegisterMouseAreas(MouseArea* list, const GaugeHeader* gauge) {
  Host().register_mouse_areas(list, gauge);
}
inline void UnregisterMouseAreas(MouseArea* list, const GaugeHeader* gauge) {
  Host().unregister_mouse_areas(list, gauge);
}
// The host's entry takes two words in every case, so an event without a value still sends a 0.
inline void TriggerKeyEvent(uint32_t event, uint32_t argument = 0) {
  Host().trigger_key_event(event, argument);
}
// The addresses go through as they are; the wrapper copies neither the value nor the name.
inline void RegisterNamedVariable(void* value, uint32_t type, const char* name) {
  Host().register_named_variable(value, type, name);
}
// The record's token is all that identifies the variable here, whereas InitializeNamedVariable
// sends a name as well. The pointer is not const because the host writes into the record.
inline void InitializeVariable(ModuleVariable* variable)   { Host().initialize_variable(variable); }
inline void LookupVariable(ModuleVariable* variable)       { Host().lookup_variable(variable); }
inline void InitializeNamedVariable(ModuleVariable* variable, const char* name) {
  Host().initialize_named_variable(variable, name);
}
// The name is the only key passed, so it must match the one given to RegisterNamedVariable.
inline void UnregisterNamedVariable(const char* name)      { Host().unregister_named_variable(name); }

}  // namespace frame
