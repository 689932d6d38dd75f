// The panel service table the host hands every module: the sixteen services
// a gauge calls, each logged and checked against the calling module, and a
// trap in every other slot.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/call_log.h"
#include "host/internal.h"

namespace host {

// The services take no module argument, so this pointer is how they learn who is calling. It must
// be set while a module's code runs and null otherwise.
Module* active_module = nullptr;

namespace {

// Keeps the low 32 bits of an address for the log; where pointers are wider the result only
// identifies a value and cannot be turned back into a pointer.
uint32_t Word(const void* address) { return uint32_t(reinterpret_cast<uintptr_t>(address)); }

}  // namespace

// The services follow one pattern: find the caller, log the call, check the arguments, then act
// and answer 1, or 0 where a call is refused. Logging comes before the checks so that a faulty
// call is in the log too. The first value given to Add differs for each service and tells the
// entries apart.
struct Services {
  using Log = CallLog;

  // The module whose code is calling.  A service called from anywhere else
  // (another thread, a routine the host did not call) cannot be answered.
  static Module& Caller(const char* service) {
    // There is no module to charge with a fault and no log to write to, so the program stops with
    // the service's name.
    if (!active_module) {
      std::fprintf(stderr, "ostrel host: panel service %s called outside any module routine\n", service);
      std::abort();
    }
    return *active_module;
  }

  // A null root is never marked as the module's own, even when the module has no root yet and the
  // two pointers would compare equal.
  static uint16_t Root(Module& m, frame::ElementHeader* e) { return e && e == m.root() ? Log::kOwnRoot : 0; }
  // The overloads are chosen by argument type, and their flags are combined with | when a call
  // passes several things to compare.
  static uint16_t Own(Module& m, frame::ModuleHandle h) { return h == m.handle_ ? Log::kOwnHandle : 0; }
  static uint16_t Own(Module& m, const frame::GaugeHeader* h) { return h == m.header_ ? Log::kOwnHeader : 0; }
  static uint16_t Own(Module& m, frame::MouseArea* list) { return list && list == m.area_list_ ? Log::kOwnAreas : 0; }
  static CallLog& LogOf(Module& m) { return *m.host_->log_; }

  static frame::Word GAUGE_CALL QueryElements(frame::ElementHeader* root) {
    Module& m = Caller("QueryElements");
    LogOf(m).Add(24, Root(m, root), Word(root));
    return 1;
  }
  static frame::Word GAUGE_CALL InstallElements(frame::ElementHeader* root, frame::ModuleHandle handle) {
    Module& m = Caller("InstallElements");
    LogOf(m).Add(25, Root(m, root) | Own(m, handle), Word(root), Word(handle));
    if (handle != m.handle_) m.Fault("InstallElements was given a handle that is not the module's");
    m.InstallTree(root);
    return 1;
  }
  static frame::Word GAUGE_CALL InitializeElements(frame::ElementHeader* root) {
    Module& m = Caller("InitializeElements");
    LogOf(m).Add(26, Root(m, root), Word(root));
    // CheckTree gates the work: the elements are reset only when it accepts the root.
    if (m.CheckTree(root, "InitializeElements"))
      for (Element* e : m.order_) e->placed = false;
    return 1;
  }
  static frame::Word GAUGE_CALL UpdateElements(frame::ElementHeader* root) {
    Module& m = Caller("UpdateElements");
    LogOf(m).Add(27, Root(m, root), Word(root));
    // front() needs a non-empty list, so the update is reached only through a successful
    // CheckTree. Updating starts from this first element.
    if (m.CheckTree(root, "UpdateElements")) m.UpdateElement(*m.order_.front(), -1);
    return 1;
  }
  static frame::Word GAUGE_CALL GenerateElements(frame::ElementHeader* root, uint32_t phase) {
    Module& m = Caller("GenerateElements");
    LogOf(m).Add(28, Root(m, root), Word(root), phase);
    // The result is not used, because this service, like DrawElements, does nothing beyond logging
    // and checking the root.
    m.CheckTree(root, "GenerateElements");
    return 1;
  }
  static frame::Word GAUGE_CALL DrawElements(frame::ElementHeader* root) {
    Module& m = Caller("DrawElements");
    LogOf(m).Add(29, Root(m, root), Word(root));
    m.CheckTree(root, "DrawElements");
    return 1;
  }
  static frame::Word GAUGE_CALL KillElements(frame::ElementHeader* root) {
    Module& m = Caller("KillElements");
    LogOf(m).Add(31, Root(m, root), Word(root));
    if (m.CheckTree(root, "KillElements")) m.ReleaseTree();
    return 1;
  }
  static frame::Word GAUGE_CALL InstallMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge,
                                                  const uint32_t* size) {
    Module& m = Caller("InstallMouseAreas");
    // Remembered before the checks, since RegisterMouseAreas and UnregisterMouseAreas compare
    // their list with this pointer.
    m.area_list_ = list;
    // A null size is logged as 0 by 0 with kNullSize set, which keeps it distinct from a real size
    // of zero.
    LogOf(m).Add(32, Own(m, gauge) | (size ? 0 : Log::kNullSize), Word(gauge), size ? size[0] : 0,
                 size ? size[1] : 0);
    if (gauge != m.header_) m.Fault("InstallMouseAreas was given another gauge's header");
    if (!size) m.Fault("InstallMouseAreas was given no size");
    else m.InstallAreas(list, int(size[0]), int(size[1]));
    return 1;
  }
  static frame::Word GAUGE_CALL RegisterMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge) {
    Module& m = Caller("RegisterMouseAreas");
    LogOf(m).Add(33, Own(m, list) | Own(m, gauge), Word(list), Word(gauge));
    if (list != m.area_list_) m.Fault("RegisterMouseAreas names a list that was not installed");
    else m.registered_ = true;
    return 1;
  }
  static frame::Word GAUGE_CALL UnregisterMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge) {
    Module& m = Caller("UnregisterMouseAreas");
    LogOf(m).Add(34, Own(m, list) | Own(m, gauge), Word(list), Word(gauge));
    if (list != m.area_list_) m.Fault("UnregisterMouseAreas names a list that was not installed");
    // Done even when the list did not match, so that no area stays registered or held after the
    // call; -1 stands for no held area.
    m.registered_ = false;
    m.held_area_ = -1;
    return 1;
  }
  static frame::Word GAUGE_CALL TriggerKeyEvent(uint32_t event, uint32_t argument) {
    Module& m = Caller("TriggerKeyEvent");
    LogOf(m).Add(36, 0, event, argument);
    m.host_->SendKeyEvent(event, argument, false);
    return 1;
  }
  static frame::Word GAUGE_CALL RegisterNamedVariable(void* value, uint32_t type, const char* name) {
    Module& m = Caller("RegisterNamedVariable");
    // Name is called before the null test below, so it has to accept a null name; the other two
    // services that take a name rely on this as well.
    LogOf(m).Add(37, 0, Word(value), type, LogOf(m).Name(name));
    if (!name || !value) {
      m.Fault("RegisterNamedVariable needs a name and a value");
      return 0;
    }
    // The calling module is passed along with the name, here and when the name is bound or
    // unregistered, so the host knows which module is asking.
    return m.host_->RegisterNamed(value, type, name, &m) ? 1 : 0;
  }
  static frame::Word GAUGE_CALL InitializeVariable(frame::ModuleVariable* v) {
    Module& m = Caller("InitializeVariable");
    // A null variable and one with token 0 both log 0; only kNullVariable tells them apart. Both
    // are then refused.
    LogOf(m).Add(38, v ? 0 : Log::kNullVariable, v ? v->token : 0);
    if (!v || v->token == 0) {
      m.Fault("InitializeVariable needs a variable with a token");
      return 0;
    }
    m.host_->Bind(*v);
    return 1;
  }
  static frame::Word GAUGE_CALL InitializeNamedVariable(frame::ModuleVariable* v, const char* name) {
    Module& m = Caller("InitializeNamedVariable");
    // Logs the variable's address where InitializeVariable logs its token, as this binding goes by
    // name.
    LogOf(m).Add(39, 0, Word(v), 0, LogOf(m).Name(name));
    if (!v || !name) {
      m.Fault("InitializeNamedVariable needs a variable and a name");
      return 0;
    }
    return m.host_->BindNamed(*v, name, &m) ? 1 : 0;
  }
  static frame::Word GAUGE_CALL LookupVariable(frame::ModuleVariable* v) {
    Module& m = Caller("LookupVariable");
    LogOf(m).Add(40, v ? 0 : Log::kNullVariable, v ? v->token : 0);
    if (!v) {
      m.Fault("LookupVariable needs a variable");
      return 0;
    }
    if (m.host_->BoundByName(v)) m.Fault("LookupVariable on a variable bound by name; read it through its address");
    // A null address is the sign of a variable that was never bound, and it has to be refused
    // before Refresh is asked to update it.
    if (!v->address) {
      m.Fault("LookupVariable on variable " + Hex(v->token) + ", which was never bound");
      return 0;
    }
    m.host_->Refresh(*v);
    return 1;
  }
  static frame::Word GAUGE_CALL UnregisterNamedVariable(const char* name) {
    Module& m = Caller("UnregisterNamedVariable");
    LogOf(m).Add(41, 0, 0, 0, LogOf(m).Name(name));
    // A null name answers 0 without a fault, unlike in RegisterNamedVariable.
    if (!name) return 0;
    return m.host_->UnregisterNamed(name, &m) ? 1 : 0;
  }

  // A slot no gauge should call.  Its arguments are unknown, so it cannot
  // return to the module: it stops the program, naming the slot.
  template <int Slot>
  static void GAUGE_CALL Trap() {
    // Reads active_module directly instead of through Caller, so the slot number is reported even
    // when no module is active.
    const char* who = active_module ? active_module->path().c_str() : "a module";
    std::fprintf(stderr, "ostrel host: %s called panel service slot %d, which no gauge calls\n", who, Slot);
    std::fflush(stderr);
    std::abort();
  }

  // Expands to one assignment per slot, table[0] = Trap<0> up to table[41] = Trap<41>. Each slot
  // needs its own instance, because a trap has no other way to know its number.
  template <int... Slots>
  static void FillTraps(void** table, std::integer_sequence<int, Slots...>) {
    ((table[Slots] = reinterpret_cast<void*>(&Trap<Slots>)), ...);
  }

  // The traps go in first, over all 42 slots, and the sixteen services then replace theirs,
  // leaving 26 traps. The reverse order would wipe out the services. The table is treated as an
  // array of pointers, so 42 must match the number of slots in PanelServices.
  static void Fill(frame::PanelServices& s) {
    FillTraps(reinterpret_cast<void**>(&s), std::make_integer_sequence<int, 42>());
    s.query_elements            = QueryElements;
    s.install_elements          = InstallElements;
    s.initialize_elements       = InitializeElements;
    s.update_elements           = UpdateElements;
    s.generate_elements         = GenerateElements;
    s.draw_elements             = DrawElements;
    s.kill_elements             = KillElements;
    s.install_mouse_areas       = InstallMouseAreas;
    s.register_mouse_areas      = RegisterMouseAreas;
    s.unregister_mouse_areas    = UnregisterMouseAreas;
    s.trigger_key_event         = TriggerKeyEvent;
    s.register_named_variable   = RegisterNamedVariable;
    s.initialize_variable       = InitializeVariable;
    s.initialize_named_variable = InitializeNamedVariable;
    s.lookup_variable           = LookupVariable;
    s.unregister_named_variable = UnregisterNamedVariable;
  }

  static void ObserveThreadLibraryCalls(void* handle) {
    // Unlike a service, this may run with no module active and then records nothing.
    if (!active_module) return;
    Module& m = *active_module;
    // The -1 lies outside the services' numbers, so the entry cannot be mistaken for one of them.
    LogOf(m).Add(-1, Own(m, handle), Word(handle));
  }
};

void FillServices(frame::PanelServices& services) { Services::Fill(services); }

void ObserveThreadLibraryCall(void* handle) { Services::ObserveThreadLibraryCalls(handle); }

}  // namespace host
