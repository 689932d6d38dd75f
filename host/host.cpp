// The stand-in host: loading, the lifecycle, variables, key events, named
// variables and the service table.  Elements, mouse areas and rendering have
// files of their own.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/internal.h"
#include "host/library.h"

namespace host {

// Loads gauge modules, calls their lifecycle routines and answers the services they call back
// into. Load checks a module's exported records and hands it the service table; from then on the
// module's code reaches the host through the static functions of Services, which take the calling
// module from active_module, log the call and then change that module or its host. Misuse is noted
// with Fault while module code is running and surfaces as a HostError from the lifecycle call.
// Variables are shared by address, so host slots and module records must outlive the bindings
// between them, which is what fixes the order of steps in Unload.
Module* active_module = nullptr;

// The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 bytes. Zero
// gives "0x0".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

namespace {

std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

}  // namespace

// ---- the service table ------------------------------------------------------

struct Services {
  // The module whose code is calling.  A service called from anywhere else
  // (another thread, a routine the host did not call) cannot be answered.
  static Module& Caller(const char* service) {
    if (!active_module) {
      std::fprintf(stderr, "ostrel host: panel service %s called outside any module routine\n", service);
      std::abort();
    }
    return *active_module;
  }

  // The name is for the log: the installed module's own root gets a fixed word, so logged
  // sequences can be compared between runs, while any other pointer is shown by the low 32 bits of
  // its address. Null gives "element@0x0". root() follows two pointers that Load has checked.
  static std::string ElementName(Module& m, frame::ElementHeader* e) {
    if (e && e == m.root()) return "root";
    return "element@" + Hex(uint32_t(reinterpret_cast<uintptr_t>(e)));
  }
  static std::string AreasName(Module& m, frame::MouseArea* list) {
    if (list && list == m.area_list_) return "areas";
    return "areas@" + Hex(uint32_t(reinterpret_cast<uintptr_t>(list)));
  }
  static std::string HeaderName(Module& m, const frame::GaugeHeader* h) {
    return h == m.header_ ? "header" : "header@" + Hex(uint32_t(reinterpret_cast<uintptr_t>(h)));
  }

  static frame::Word GAUGE_CALL QueryElements(frame::ElementHeader* root) {
    Module& m = Caller("QueryElements");
    m.host_->Log(24, "QueryElements(" + ElementName(m, root) + ")");
    return 1;
  }
  static frame::Word GAUGE_CALL InstallElements(frame::ElementHeader* root, frame::ModuleHandle handle) {
    Module& m = Caller("InstallElements");
    m.host_->Log(25, "InstallElements(" + ElementName(m, root) + ", " +
                         (handle == m.handle_ ? "module" : "handle@" + Hex(uint32_t(uintptr_t(handle)))) + ")");
    // The fault does not stop the installation: the tree is still built and the module still sees
    // 1, so its routine runs to the end before the error is reported.
    if (handle != m.handle_) m.Fault("InstallElements was given a handle that is not the module's");
    m.InstallTree(root);
    return 1;
  }
  static frame::Word GAUGE_CALL InitializeElements(frame::ElementHeader* root) {
    Module& m = Caller("InitializeElements");
    m.host_->Log(26, "InitializeElements(" + ElementName(m, root) + ")");
    // order_ holds the whole tree, so the flag is cleared for nested elements too, not just for
    // the root's children.
    if (m.CheckTree(root, "InitializeElements"))
      for (Element* e : m.order_) e->placed = false;
    return 1;
  }
  static frame::Word GAUGE_CALL UpdateElements(frame::ElementHeader* root) {
    Module& m = Caller("UpdateElements");
    m.host_->Log(27, "UpdateElements(" + ElementName(m, root) + ")");
    // CheckTree succeeds only with a non-empty order_, which makes front() valid here. The -1 lies
    // outside the FailureAction values (0, 2, 3), so the root starts with no action inherited from
    // above.
    if (m.CheckTree(root, "UpdateElements")) m.UpdateElement(*m.order_.front(), -1);
    return 1;
  }
  static frame::Word GAUGE_CALL GenerateElements(frame::ElementHeader* root, uint32_t phase) {
    Module& m = Caller("GenerateElements");
    m.host_->Log(28, "GenerateElements(" + ElementName(m, root) + ", " + std::to_string(phase) + ")");
    // The call is logged and its root checked, but nothing is generated; the phase matters only
    // for the log text.
    m.CheckTree(root, "GenerateElements");
    return 1;
  }
  static frame::Word GAUGE_CALL DrawElements(frame::ElementHeader* root) {
    Module& m = Caller("DrawElements");
    m.host_->Log(29, "DrawElements(" + ElementName(m, root) + ")");
    // No pixels are produced here. A picture is made when Render or RenderOver is asked for one.
    m.CheckTree(root, "DrawElements");
    return 1;
  }
  static frame::Word GAUGE_CALL KillElements(frame::ElementHeader* root) {
    Module& m = Caller("KillElements");
    m.host_->Log(31, "KillElements(" + ElementName(m, root) + ")");
    // A wrong root leaves the installed tree in place, since the elements held belong to another
    // root.
    if (m.CheckTree(root, "KillElements")) m.ReleaseTree();
    return 1;
  }
  static frame::Word GAUGE_CALL InstallMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge,
                                                  const uint32_t* size) {
    Module& m = Caller("InstallMouseAreas");
    // Stored before any check, so that RegisterMouseAreas and UnregisterMouseAreas can recognise
    // this list later, even if the size turns out to be null.
    m.area_list_ = list;
    // size points to two numbers, width then height: {200, 150} is logged as "200x150".
    std::string size_text = size ? std::to_string(size[0]) + "x" + std::to_string(size[1]) : "null";
    m.host_->Log(32, "InstallMouseAreas(areas, " + HeaderName(m, gauge) + ", " + size_text + ")");
    if (gauge != m.header_) m.Fault("InstallMouseAreas was given another gauge's header");
    if (!size) m.Fault("InstallMouseAreas was given no size");
    else m.InstallAreas(list, int(size[0]), int(size[1]));
    return 1;
  }
  static frame::Word GAUGE_CALL RegisterMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge) {
    Module& m = Caller("RegisterMouseAreas");
    m.host_->Log(33, "RegisterMouseAreas(" + AreasName(m, list) + ", " + HeaderName(m, gauge) + ")");
    // Registration switches on the repeat of a held area in Frame; a list that was not installed
    // leaves the flag as it was.
    if (list != m.area_list_) m.Fault("RegisterMouseAreas names a list that was not installed");
    else m.registered_ = true;
    return 1;
  }
  static frame::Word GAUGE_CALL UnregisterMouseAreas(frame::MouseArea* list, const frame::GaugeHeader* gauge) {
    Module& m = Caller("UnregisterMouseAreas");
    m.host_->Log(34, "UnregisterMouseAreas(" + AreasName(m, list) + ", " + HeaderName(m, gauge) + ")");
    if (list != m.area_list_) m.Fault("UnregisterMouseAreas names a list that was not installed");
    // Done even after a fault, and the held area is dropped as well, so a button still down does
    // not go on repeating in later frames.
    m.registered_ = false;
    m.held_area_ = -1;
    return 1;
  }
  static frame::Word GAUGE_CALL TriggerKeyEvent(uint32_t event, uint32_t argument) {
    Module& m = Caller("TriggerKeyEvent");
    m.host_->Log(36, "TriggerKeyEvent(" + Hex(event) + ", " + std::to_string(argument) + ")");
    // The false marks the event as sent by module code. The simulator callback, if set, runs
    // before this returns, so the module can already see its effects.
    m.host_->SendKeyEvent(event, argument, false);
    return 1;
  }
  // The host keeps the address and not a copy of the value, so the value has to stay in place
  // until the name is withdrawn. A duplicate name returns 0 without a fault and leaves the first
  // owner's entry untouched.
  static frame::Word GAUGE_CALL RegisterNamedVariable(void* value, uint32_t type, const char* name) {
    Module& m = Caller("RegisterNamedVariable");
    m.host_->Log(37, "RegisterNamedVariable(value, " + Hex(type) + ", " + Quoted(name) + ")");
    if (!name || !value) {
      m.Fault("RegisterNamedVariable needs a name and a value");
      return 0;
    }
    // The first registration of a name holds until it is withdrawn.
    auto [it, fresh] = m.host_->named_.try_emplace(name, NamedVariable{value, type, &m});
    return fresh ? 1 : 0;
  }
  static frame::Word GAUGE_CALL InitializeVariable(frame::ModuleVariable* v) {
    Module& m = Caller("InitializeVariable");
    m.host_->Log(38, "InitializeVariable(" + (v ? Hex(v->token) : std::string("null")) + ")");
    // Token 0 counts as no token, so a zeroed record is refused and never gets a slot.
    if (!v || v->token == 0) {
      m.Fault("InitializeVariable needs a variable with a token");
      return 0;
    }
    // Sets the address and type only; the record's value field is filled by LookupVariable.
    m.host_->Bind(*v);
    return 1;
  }
  static frame::Word GAUGE_CALL InitializeNamedVariable(frame::ModuleVariable* v, const char* name) {
    Module& m = Caller("InitializeNamedVariable");
    m.host_->Log(39, "InitializeNamedVariable(variable, " + Quoted(name) + ")");
    if (!v || !name) {
      m.Fault("InitializeNamedVariable needs a variable and a name");
      return 0;
    }
    // A 0 here means the name is not registered now. That is an ordinary answer and not a fault,
    // and the binding is remembered all the same.
    return m.host_->BindNamed(*v, name, &m) ? 1 : 0;
  }
  static frame::Word GAUGE_CALL LookupVariable(frame::ModuleVariable* v) {
    Module& m = Caller("LookupVariable");
    m.host_->Log(40, "LookupVariable(" + (v ? Hex(v->token) : std::string("null")) + ")");
    if (!v) {
      m.Fault("LookupVariable needs a variable");
      return 0;
    }
    for (const Host::Binding& b : m.host_->bindings_)
      if (b.variable == v) m.Fault("LookupVariable on a variable bound by name; read it through its address");
    // Bind always stores a slot's address, so a null one shows that the token was never bound.
    if (!v->address) {
      m.Fault("LookupVariable on variable " + Hex(v->token) + ", which was never bound");
      return 0;
    }
    m.host_->Refresh(*v);
    return 1;
  }
  static frame::Word GAUGE_CALL UnregisterNamedVariable(const char* name) {
    Module& m = Caller("UnregisterNamedVariable");
    m.host_->Log(41, "UnregisterNamedVariable(" + Quoted(name) + ")");
    if (!name) return 0;
    auto it = m.host_->named_.find(name);
    // Only the module that registered a name may withdraw it; an unknown name or another module's
    // name gives 0 without a fault.
    if (it == m.host_->named_.end() || it->second.owner != &m) return 0;
    m.host_->Withdraw(it);
    return 1;
  }

  // A slot no gauge should call.  Its arguments are unknown, so it cannot
  // return to the module: it stops the program, naming the slot.
  template <int Slot>
  static void GAUGE_CALL Trap() {
    // A trap can be reached with no module active, so the name needs a fallback before the message
    // is printed.
    const char* who = active_module ? active_module->path().c_str() : "a module";
    std::fprintf(stderr, "ostrel host: %s called panel service slot %d, which no gauge calls\n", who, Slot);
    std::fflush(stderr);
    std::abort();
  }

  // Every slot gets its own instantiation of Trap, with the slot number compiled in; one shared
  // function could not tell which entry it was called through.
  template <int... Slots>
  static void FillTraps(void** table, std::integer_sequence<int, Slots...>) {
    ((table[Slots] = reinterpret_cast<void*>(&Trap<Slots>)), ...);
  }

  static void Fill(frame::PanelServices& s) {
    // Traps go in first, over slots 0 to 41, and the real services then replace theirs; the other
    // way round the traps would overwrite them. The table is treated as a plain array of pointers,
    // so PanelServices must have room for 42.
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
    // Unlike a panel service, this call is only observed, so with no module active it is ignored
    // instead of stopping the program.
    if (!active_module) return;
    Module& m = *active_module;
    m.host_->Log(-1, std::string("DisableThreadLibraryCalls(") +
                         (handle == m.handle_ ? "module" : "handle@" + Hex(uint32_t(uintptr_t(handle)))) + ")");
  }
};

// ---- host ---------------------------------------------------------------------

Host::Host() {
  // The table is filled once and shared: each loaded module receives a pointer to this same
  // services_, so it must stay put for as long as the host has modules.
  Services::Fill(services_);
  SetAddress(kEngineRecordToken, engine_record_);
}

uint16_t Host::EngineWord(size_t offset) const {
  // A word needs two bytes, so in the 256-byte record the last valid offset is 254; 255 would read
  // one byte past the end. The copy by memcpy lets odd offsets work as well.
  if (offset + 2 > sizeof engine_record_) throw HostError("no engine record word at byte " + std::to_string(offset));
  uint16_t value;
  std::memcpy(&value, engine_record_ + offset, 2);
  return value;
}

void Host::SetEngineWord(size_t offset, uint16_t value) {
  if (offset + 2 > sizeof engine_record_) throw HostError("no engine record word at byte " + std::to_string(offset));
  std::memcpy(engine_record_ + offset, &value, 2);
}

Host::~Host() {
  // Modules go in reverse order of loading, the latest first.
  while (!modules_.empty()) {
    try {
      Unload(*modules_.back());
    } catch (const HostError& e) {
      std::fprintf(stderr, "ostrel host: %s\n", e.what());
      modules_.pop_back();
    }
  }
}

Module& Host::Load(const std::string& path) {
  // Opening the file first gives a missing file its own plain message, apart from the errors the
  // library loader reports.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    throw HostError("cannot load gauge module " + path + ": no such file");
  }
  std::unique_ptr<Module> m(new Module(this, path));
  // An absolute path keeps the system's library search out of it.
  std::string error, full = path;
  std::error_code ignored;
  // If the absolute path cannot be worked out, the path is used as it was given.
  if (auto absolute = std::filesystem::absolute(path, ignored); !ignored) full = absolute.string();
  {
    GaugePrecision precision;  // the module's entry routine runs here
    m->library_ = library::Open(full, error);
  }
  if (!m->library_) throw HostError("cannot load gauge module " + path + ": " + error);
  // From here until the module joins modules_, a throw destroys m, and its destructor closes the
  // library again.
  m->linkage_ = static_cast<frame::LinkageRecord*>(library::Symbol(m->library_, "Linkage"));
  m->import_table_ = static_cast<frame::ImportTableRecord*>(library::Symbol(m->library_, "ImportTable"));
  if (!m->linkage_ || !m->import_table_)
    throw HostError(path + " is not a gauge module: it does not export " +
                    (m->linkage_ ? "ImportTable" : "Linkage"));
  if (m->linkage_->kind != frame::kGaugeModuleKind)
    throw HostError(path + " is not a gauge module: its Linkage gives module kind " + Hex(m->linkage_->kind));
  if (m->import_table_->id != frame::kPanelServicesId)
    throw HostError(path + " is not a gauge module: its ImportTable asks for table " +
                    Hex(m->import_table_->id) + ", not the panel services");
  // Only the first gauge in the linkage record is used.
  m->header_ = m->linkage_->gauges[0];
  if (!m->header_) throw HostError(path + " holds no gauge");
  if (m->header_->version != frame::kGaugeHeaderVersion)
    throw HostError(path + ": gauge header version " + std::to_string(m->header_->version) +
                    ", expected " + std::to_string(frame::kGaugeHeaderVersion));
  // root_cell points to a cell that holds the root pointer. Both must be non-null, because root()
  // dereferences them without checking.
  if (!m->header_->root_cell || !*m->header_->root_cell)
    throw HostError(path + ": the gauge has no root element");
  m->handle_ = library::Handle(m->library_);
  library::ObserveThreadLibraryCalls(m->library_, &Services::ObserveThreadLibraryCalls);
  // Must come before ModuleStart, which may already call services through this pointer.
  m->import_table_->services = &services_;

  // The reference stays good after the move below: only ownership passes to modules_, the object
  // itself does not move.
  Module& module = *m;
  modules_.push_back(std::move(m));
  // The module is in modules_ by now, so if ModuleStart ends in a HostError it stays loaded and
  // can still be unloaded.
  module.Invoke("ModuleStart", [&] { module.linkage_->module_start(); });
  return module;
}

void Host::Unload(Module& module) {
  auto it = modules_.begin();
  while (it != modules_.end() && it->get() != &module) ++it;
  if (it == modules_.end()) throw HostError("Unload: that module is not loaded in this host");
  // Ownership leaves the list before any module code runs, so the module is gone from modules()
  // whatever KillGauge or ModuleStop does.
  std::unique_ptr<Module> owned = std::move(*it);
  modules_.erase(it);
  // A fault in KillGauge is reported, but ModuleStop still runs.
  std::string error;
  try {
    if (owned->installed_) owned->Kill();
  } catch (const HostError& e) {
    error = e.what();
  }
  try {
    owned->Invoke("ModuleStop", [&] { owned->linkage_->module_stop(); });
  } catch (const HostError& e) {
    // Both messages are kept, one per line, when KillGauge and ModuleStop each fail.
    error += (error.empty() ? "" : "\n") + std::string(e.what());
  }
  // Comes after ModuleStop, which may still withdraw names itself, and before the library closes,
  // because withdrawing a name writes to variable records that can lie in the module's own memory.
  ForgetModule(owned.get());
  owned.reset();  // closes the library
  if (!error.empty()) throw HostError(error);
}

// Everything the host holds of a module that is going away: the names it
// registered (and the bindings to them), and the bindings it made.
void Host::ForgetModule(Module* module) {
  for (auto it = named_.begin(); it != named_.end();) {
    // Withdraw erases the entry and returns the one after it; stepping the old iterator would be
    // invalid.
    if (it->second.owner == module) it = Withdraw(it);
    else ++it;
  }
  // A binding left behind would point into the closed library, and a later Withdraw of the same
  // name would write through it.
  std::erase_if(bindings_, [&](const Binding& b) { return b.owner == module; });
}

// Bindings keep their entry with a null address, so a later registration of the same name does not
// reconnect them; the variable has to be bound again. The loop runs before the erase, which
// destroys the name it compares with.
std::map<std::string, NamedVariable>::iterator Host::Withdraw(std::map<std::string, NamedVariable>::iterator it) {
  // A variable bound to a withdrawn name no longer has an address to read.
  for (const Binding& b : bindings_)
    if (b.name == it->first) b.variable->address = nullptr;
  return named_.erase(it);
}

// The first use of a token creates its variable with zero bytes, so even a read of an unset token
// succeeds and gives 0. Bind hands out addresses inside these slots, so a slot must not move once
// it exists.
Host::Variable& Host::VariableFor(uint32_t token) { return variables_[token]; }

void Host::SetNumber(uint32_t token, double value) {
  Variable& v = VariableFor(token);
  std::memcpy(v.bytes, &value, 8);
  v.type = kTypeNumber;
}

void Host::SetInteger(uint32_t token, uint32_t value) {
  Variable& v = VariableFor(token);
  // Clears what a number may have left in the upper half: after 100.0, writing 5 alone would leave
  // 0x4059 at the top of the eight bytes.
  std::memset(v.bytes, 0, 8);
  std::memcpy(v.bytes, &value, 4);
  v.type = kTypeInteger;
}

void Host::SetAddress(uint32_t token, void* address) {
  Variable& v = VariableFor(token);
  // A pointer may be narrower than the slot; the remaining bytes must read as zero.
  std::memset(v.bytes, 0, 8);
  std::memcpy(v.bytes, &address, sizeof address);
  v.type = kTypeAddress;
}

// The stored type is not consulted: the eight bytes are taken as a double whatever was last set,
// so the caller has to know what the token holds.
double Host::Number(uint32_t token) {
  double value;
  std::memcpy(&value, VariableFor(token).bytes, 8);
  return value;
}

uint32_t Host::Integer(uint32_t token) {
  uint32_t value;
  std::memcpy(&value, VariableFor(token).bytes, 4);
  return value;
}

// The address stays live, so later Set calls show through it, but the type is a copy taken now and
// does not follow a change of type.
void Host::Bind(frame::ModuleVariable& v) {
  Variable& slot = VariableFor(v.token);
  v.address = slot.bytes;
  v.type = slot.type;
}

void Host::Refresh(frame::ModuleVariable& v) {
  // The old value has to be saved before the copy below replaces it; each Refresh thus shifts the
  // record by one reading.
  v.previous = v.value;
  std::memcpy(v.value.bytes, VariableFor(v.token).bytes, 8);
}

bool Host::BindNamed(frame::ModuleVariable& v, const std::string& name, Module* owner) {
  auto it = named_.find(name);
  v.address = it == named_.end() ? nullptr : it->second.address;
  v.type = it == named_.end() ? 0 : it->second.type;
  // A variable has at most one binding: rebinding drops the old entry, so withdrawing the former
  // name no longer clears its address.
  std::erase_if(bindings_, [&](const Binding& b) { return b.variable == &v; });
  bindings_.push_back({&v, name, owner});
  return it != named_.end();
}

void Host::SetFailure(uint32_t key, bool active) {
  if (active) failures_.insert(key);
  else failures_.erase(key);
}

// The pointer leads into the host's own map and is valid until that name is withdrawn; null means
// not registered.
const NamedVariable* Host::FindNamed(const std::string& name) const {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : &it->second;
}

void Host::Log(int slot, std::string text) { calls_.push_back({slot, std::move(text)}); }

std::vector<std::string> Host::CallsDuring(const std::function<void()>& action) {
  // A position and not an iterator, since the list grows while the action runs. The action must
  // not clear the calls, or the position no longer marks its start.
  size_t first = calls_.size();
  action();
  std::vector<std::string> texts;
  for (size_t i = first; i < calls_.size(); ++i) texts.push_back(calls_[i].text);
  return texts;
}

void Host::SendKeyEvent(uint32_t event, uint32_t argument, bool from_area) {
  KeyEvent sent{event, argument, from_area};
  // Recorded before the simulator answers, so events its answer causes come later in the list. The
  // callback gets the local copy, which stays valid if the list grows or is cleared meanwhile.
  key_events_.push_back(sent);
  if (simulator) simulator(*this, sent);
}

// ---- module lifecycle ------------------------------------------------------------

Module::Module(Host* host, std::string path) : host_(host), path_(std::move(path)) {}

Module::~Module() {
  // Null when the library never opened. Closing can run the module's exit code, hence the same
  // precision guard as in Load.
  if (library_) {
    GaugePrecision precision;
    library::Close(library_);
  }
}

std::string Module::gauge_name() const { return header_->name ? header_->name : ""; }
uint32_t Module::width_mm() const { return header_->width_mm; }

// Only collects the message: services run with the module's routine still on the stack, so the
// error is raised after that routine has returned.
void Module::Fault(const std::string& message) { faults_.push_back(message); }

// The flag states what the routine needs: true demands an installed gauge, false demands that none
// is installed.
void Module::Require(bool installed, const char* routine) const {
  if (installed && !installed_) throw HostError(path_ + ": " + routine + " before InstallGauge");
  if (!installed && installed_) throw HostError(path_ + ": " + routine + " while the gauge is installed; KillGauge first");
}

void Module::Query() {
  Invoke("QueryGauge", [&] { header_->query(); });
}

void Module::Install() {
  Require(false, "InstallGauge");
  // A fault is reported when InstallGauge returns, after it has installed
  // what it installs: the gauge counts as installed, so KillGauge (and the
  // unload) still release it.
  installed_ = true;
  Invoke("InstallGauge", [&] { header_->install(handle_); });
}

void Module::Initialize() {
  Require(true, "InitializeGauge");
  Invoke("InitializeGauge", [&] { header_->initialize(); });
}

void Module::Update() {
  Require(true, "UpdateGauge");
  Invoke("UpdateGauge", [&] { header_->update(); });
}

void Module::Generate(uint32_t phase) {
  Require(true, "GenerateGauge");
  Invoke("GenerateGauge", [&] { header_->generate(phase); });
}

void Module::Draw() {
  Require(true, "DrawGauge");
  Invoke("DrawGauge", [&] { header_->draw(); });
}

void Module::Kill() {
  Require(true, "KillGauge");
  // Cleared before the call, so a KillGauge that faults is not run a second time by Unload.
  installed_ = false;
  Invoke("KillGauge", [&] { header_->kill(); });
}

// The order is required: Initialize refuses a gauge that is not installed. An error in one step
// skips those after it.
void Module::Start() {
  Query();
  Install();
  Initialize();
}

void Module::Frame() {
  Require(true, "a frame");
  // Frames are counted only while a registered area is held. With repeat_interval 3 and the count
  // starting at 0, the area acts on frames 3, 6 and 9, ahead of Update, so the same frame shows
  // the effect.
  if (held_area_ >= 0 && registered_ && ++held_frames_ % host_->repeat_interval == 0) ActOnArea(held_area_);
  Update();
  Generate(0);
  Draw();
}

void Module::Frames(int count) {
  // A count of zero or less runs nothing, and an error in one frame abandons the rest.
  for (int i = 0; i < count; ++i) Frame();
}

}  // namespace host
