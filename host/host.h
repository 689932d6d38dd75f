/*
** The stand-in panel host: loads gauge modules and drives them as the
** simulator's panel system does, without the simulator.
**
**   host::Host host;
**   host::Module& mph = host.Load("dist/Pelk.Ostrel_MPH.gau");
**   mph.Start();                      // QueryGauge, InstallGauge, InitializeGauge
**   host.SetNumber(0x3d, 100.0);      // airspeed, knots
**   mph.Frames(30);                   // UpdateGauge, GenerateGauge, DrawGauge
**   host::WritePng(mph.Render(), "mph.png");
**
** The host offers the module the sixteen panel services a gauge calls; every
** other slot of the service table traps loudly.  Every service call is logged
** (the latest few thousand), and read with its arguments named
** ("InstallElements(root, module)"), so a test can check the exact sequence
** a lifecycle routine makes.  A module that misuses
** a service (a bitmap it does not hold, a malformed mouse-area list, a text
** longer than its element allows) gets a HostError naming the module and the
** routine, raised when the routine returns.  Routines called out of their
** order (an update before InitializeGauge), a module file loaded a second
** time while it is loaded, and a repeat interval below 1 are refused with a
** HostError too.
**
** What the host does with each of its own numbers is in host/README.md.
*/
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/services.h"
#include "cli/cli.h"
#include "host/image.h"
#include "ostrel/modules.h"

namespace host {

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ServiceCall {
  int         slot;   // index in the service table; -1 for a Windows call,
                      // -2 for a line saying how many older calls were dropped
  std::string text;   // the call with its arguments named
};

struct KeyEvent {
  uint32_t event;
  uint32_t argument;
  bool     from_area;  // sent by the host for a mouse area, not by module code
  bool operator==(const KeyEvent&) const = default;
};

struct NamedVariable {
  void*       address;
  uint32_t    type;
  class Module* owner;
};

class Module;

// One element of an installed gauge, as the host keeps it.
struct Element {
  frame::ElementHeader*  record;
  Module*                module;
  int                    depth;          // 0 for the root
  std::vector<Element*>  children;
  std::vector<Bitmap>    images;         // one, or one per icon
  std::unique_ptr<frame::ImageRecord> image_record;  // static images
  // The records of its failure list and (strings) its selection table
  // before the end record, as counted at install; 0 for a list without one.
  size_t failure_count = 0, selection_count = 0;
  std::span<const frame::FailureRecord> failures() const { return {record->failures, failure_count}; }

  // Needles: value placed, direction aimed at and direction shown, in degrees
  // clockwise; a calibrated needle's direction is where its tip points (0 up),
  // an uncalibrated needle's is the turn of its bitmap as drawn.
  std::vector<double> table_directions;  // unwrapped along the scale
  double value = 0, target = 0, direction = 0;
  bool   placed = false;

  // Icons: the value the host got and the icon it shows.
  double   icon_value = 0;
  uint32_t icon_index = 0;

  // Strings: the host's text buffer and the last text.
  std::vector<char> text_buffer;
  std::string       text;

  frame::ElementKind kind() const { return record->kind; }
  bool hidden() const { return (record->draw_flags & frame::kDrawHidden) != 0; }
  frame::NeedleElement* needle() const { return reinterpret_cast<frame::NeedleElement*>(record); }
  frame::IconElement*   icon() const   { return reinterpret_cast<frame::IconElement*>(record); }
  frame::StringElement* string() const { return reinterpret_cast<frame::StringElement*>(record); }
};

// One area of an installed mouse-area list, in gauge pixels.  A module's
// box words are any 32-bit numbers, and its places add up from its parents':
// the box as they add up is kept in 64 bits and answers the points; x, y,
// width and height show it, each held within +-2^30.
struct Area {
  frame::MouseArea* record;
  int x, y, width, height;               // absolute
  int parent;                            // index of the enclosing parent, -1 for none
  int64_t left, top, box_width, box_height;  // absolute, exactly
  bool contains(int px, int py) const {
    return px >= left && py >= top && px < left + box_width && py < top + box_height;
  }
};

// What lies under a point of the gauge.
struct AreaHit {
  int      area = -1;                    // the child area, or -1
  int32_t  cursor = -1;
  uint32_t help = 0;
};

class Host;
class CallLog;

class Module {
 public:
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  std::string gauge_name() const;
  uint32_t width_mm() const;
  const frame::GaugeHeader* header() const { return header_; }
  frame::ElementHeader* root() const { return *header_->root_cell; }
  frame::ModuleHandle handle() const { return handle_; }
  Host& host() const { return *host_; }

  // The lifecycle, one routine each; Start and Frame string them together.
  void Query();
  void Install();
  void Initialize();
  void Update();
  void Generate(uint32_t phase);
  void Draw();
  void Kill();
  void Start();                          // Query, Install, Initialize
  void Frame();                          // held-button repeat, Update, Generate, Draw
  void Frames(int count);

  bool installed() const { return installed_; }
  bool initialized() const { return initialized_; }   // InitializeGauge has run since InstallGauge

  // The installed element tree, in tree order (root first, then depth-first).
  const std::vector<Element*>& elements() const { return order_; }
  Element& element(size_t index) const;
  int width() const;                     // of the root image
  int height() const;

  // Mouse areas, hit-tested in gauge pixels.
  const std::vector<Area>& areas() const { return areas_; }
  bool areas_registered() const { return registered_; }
  AreaHit HitTest(int x, int y) const;
  void Click(int x, int y);              // press and release
  void Press(int x, int y);              // held areas repeat at every Frame
  void Release();

  // The gauge as the host would draw it, over black or over a panel picture
  // (what shows through where the gauge leaves black).  The picture covers
  // the root image and whatever elements reach beyond it (the knob's
  // readout hangs below the knob): DrawingBounds, in gauge pixels.
  struct Bounds { int x, y, width, height; };
  Bounds DrawingBounds() const;
  Image Render() const;
  Image RenderOver(const Image& panel) const;

 private:
  friend class Host;
  friend struct Services;
  Module(Host* host, std::string path);

  template <class Call> void Invoke(const char* routine, Call call);   // at gauge precision
  template <class Call> void Run(const char* routine, Call call);      // the caller set it
  void Fault(const std::string& message);
  void Require(bool installed, const char* routine) const;
  // Initialised implies installed: Install clears it, Kill clears both.
  void RequireInitialized(const char* routine) const {
    if (!initialized_) RefuseUninitialized(routine);
  }
  [[noreturn]] void RefuseUninitialized(const char* routine) const;

  // elements.cpp
  void InstallTree(frame::ElementHeader* root);
  void AddElement(frame::ElementHeader* record, int depth, Element* parent);
  bool CheckTree(frame::ElementHeader* root, const char* service) {
    return (!order_.empty() && root == order_.front()->record) || RefuseTree(root, service);
  }
  bool RefuseTree(frame::ElementHeader* root, const char* service);
  void ReleaseTree();
  void UpdateElement(Element& e, int inherited_action);
  void PlaceNeedle(Element& e, double value);
  void TurnNeedle(Element& e);
  void UpdateText(Element& e);
  int  FailureActionOf(const Element& e) const;
  Bitmap LoadBitmap(int number);

  // mouse.cpp
  void InstallAreas(frame::MouseArea* list, int width, int height);
  void ActOnArea(int index);

  Host*                       host_;
  std::string                 path_;
  void*                       library_ = nullptr;
  frame::ModuleHandle         handle_ = nullptr;
  frame::LinkageRecord*       linkage_ = nullptr;
  frame::ImportTableRecord*   import_table_ = nullptr;
  const frame::GaugeHeader*   header_ = nullptr;
  bool                        installed_ = false;
  bool                        initialized_ = false;

  std::vector<std::unique_ptr<Element>> elements_;
  std::vector<Element*>       order_;
  frame::MouseArea*           area_list_ = nullptr;
  std::vector<Area>           areas_;
  bool                        registered_ = false;
  int                         held_area_ = -1;
  int                         held_frames_ = 0;
  uint32_t                    press_point_ = 0;
  std::vector<std::string>    faults_;
  const char*                 routine_ = nullptr;
};

// How a module file's name ends in this build (<ostrel/modules.h>).
using ostrel::kModuleSuffix;

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads a module, checks it is a gauge module, hands it the service table
  // and runs its ModuleStart.  Throws HostError naming the file otherwise.
  // A module file that is loaded already (in any host of the program, under
  // any spelling of its path) is refused: both loads would share one set of
  // records.
  Module& Load(const std::string& path);
  // Kills the gauge if installed, runs ModuleStop and unloads the module;
  // the Module is gone afterwards.
  void Unload(Module& module);
  const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }

  // Simulator variables by token, as 8 raw bytes.
  void SetNumber(uint32_t token, double value);
  void SetInteger(uint32_t token, uint32_t value);   // low 32 bits, rest 0
  void SetAddress(uint32_t token, void* address);
  double   Number(uint32_t token);
  uint32_t Integer(uint32_t token);

  // The simulator's engine record.  Variable 0x7f holds its address from the
  // start; a test may point 0x7f elsewhere, or at nothing.
  static constexpr uint32_t kEngineRecordToken = 0x7f;
  uint8_t* engine_record() { return engine_record_; }
  uint16_t EngineWord(size_t offset) const;
  void SetEngineWord(size_t offset, uint16_t value);

  // Simulated failures, by key.
  void SetFailure(uint32_t key, bool active);
  bool FailureActive(uint32_t key) const;

  // Key events, in the order they were sent.  The simulator model, when set,
  // answers each one (for instance by changing variables).
  const std::vector<KeyEvent>& key_events() const { return key_events_; }
  void ClearKeyEvents() { key_events_.clear(); }
  std::function<void(Host&, const KeyEvent&)> simulator;

  // The service calls since the last ClearCalls, in order: the latest
  // CallLog::kCapacity (4096) of them, formatted when read.
  const std::vector<ServiceCall>& calls() const;
  void ClearCalls();
  std::vector<std::string> CallsDuring(const std::function<void()>& action);

  // Named variables registered now.
  const NamedVariable* FindNamed(const std::string& name) const;
  // The names a module holds registered now, and the names it bound (found
  // or not, each once, in the order it first bound them).
  std::vector<std::string> NamesRegisteredBy(const Module& module) const;
  std::vector<std::string> NamesBoundBy(const Module& module) const;

  // The selection the host highlights in strings (0 for none).
  uint32_t selection = 0;
  // Updates between two repeats of a held mouse button; a frame refuses
  // a value below 1.
  int repeat_interval = 1;

 private:
  friend class Module;
  friend struct Services;

  struct Variable {
    uint8_t  bytes[8] = {};
    uint32_t type = 0;
  };
  struct Binding {
    frame::ModuleVariable* variable;
    std::string            name;
    Module*                owner;
  };

  // Type numbers the host gives its variables.
  static constexpr uint32_t kTypeNumber = 1, kTypeInteger = 2, kTypeAddress = 3;
  // Tokens below this live in a flat table; the simulator's variables do.
  static constexpr uint32_t kFlatTokens = 1024;

  // variables.cpp
  // The simulator's tokens are small numbers, kept in a flat table; any
  // other token gets a node of its own the first time.
  Variable& VariableFor(uint32_t token) {
    return token < kFlatTokens ? flat_variables_[token] : other_variables_[token];
  }
  void Bind(frame::ModuleVariable& v) {
    Variable& slot = VariableFor(v.token);
    v.address = slot.bytes;
    v.type = slot.type;
  }
  void Refresh(frame::ModuleVariable& v) {
    v.previous = v.value;
    std::memcpy(v.value.bytes, VariableFor(v.token).bytes, 8);
  }
  // named_variables.cpp
  bool RegisterNamed(void* value, uint32_t type, const char* name, Module* owner);
  bool UnregisterNamed(const char* name, Module* owner);
  bool BindNamed(frame::ModuleVariable& v, const std::string& name, Module* owner);
  bool BoundByName(const frame::ModuleVariable* v) const { return !bindings_.empty() && BoundByNameIn(v); }
  bool BoundByNameIn(const frame::ModuleVariable* v) const;
  std::map<std::string, NamedVariable>::iterator Withdraw(std::map<std::string, NamedVariable>::iterator it);
  void ForgetNamed(Module* module);
  // key_events.cpp
  void SendKeyEvent(uint32_t event, uint32_t argument, bool from_area);

  std::vector<std::unique_ptr<Module>>  modules_;
  std::vector<Variable>                 flat_variables_;    // by token, below kFlatTokens
  std::map<uint32_t, Variable>          other_variables_;   // nodes stay put: bound addresses hold
  std::vector<uint32_t>                 failures_;          // active keys
  std::vector<KeyEvent>                 key_events_;
  std::unique_ptr<CallLog>              log_;
  std::map<std::string, NamedVariable>  named_;
  std::vector<Binding>                  bindings_;
  frame::PanelServices                  services_;
  alignas(4) uint8_t                    engine_record_[256] = {};
};

// What the stand-in host does with a failure record's action while its
// failure is active; the action covers the element and everything under it.
enum FailureAction : uint32_t {
  kFailureFreeze = 0,   // not updated: variables not refreshed, callbacks not called
  kFailureRest   = 2,   // needles sink to the start of their scale; the rest freezes
  kFailureBlank  = 3,   // not updated and not drawn
};

// How the host writes a token, an event or an address (cli/cli.h).
using cli::Hex;

}  // namespace host
