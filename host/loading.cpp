// Loading and unloading modules: the checks that a file is a gauge module,
// handing it the service table, and what the host forgets of a module when
// it goes.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/call_log.h"
#include "host/internal.h"
#include "host/library.h"

namespace host {
namespace {

// Every module loaded in the program, in any host.  The system's loader
// gives a file that is already loaded the same library again, under
// whatever path it is named by, and then both loads would share the
// module's records: one kill would clear what the other still draws from.
// (Hosts run on one thread, the panel's, as the services' caller does.)
struct Loaded {
  void*       library;
  std::string path;
};
std::vector<Loaded> loaded;

}  // namespace

Host::Host() : flat_variables_(kFlatTokens), log_(new CallLog) {
  FillServices(services_);
  SetAddress(kEngineRecordToken, engine_record_);
  key_events_.reserve(256);
}

Host::~Host() {
  while (!modules_.empty()) {
    try {
      Unload(*modules_.back());
    } catch (const HostError& e) {
      std::fprintf(stderr, "ostrel host: %s\n", e.what());
    }
  }
}

Module& Host::Load(const std::string& path) {
  // The path is UTF-8 and stays a filesystem path to the end, so that the
  // wide calls under Windows get every letter.  An absolute path keeps the
  // system's library search out of it, and is what messages name.
  const std::filesystem::path given(std::u8string(path.begin(), path.end()));
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(given, ignored);
  if (ignored) full = given;
  full.make_preferred();
  const std::u8string full_text = full.u8string();
  const std::string shown(full_text.begin(), full_text.end());
  if (!std::filesystem::is_regular_file(full, ignored))
    throw HostError("cannot load gauge module " + shown + ": no such file");
  std::unique_ptr<Module> m(new Module(this, path));
  std::string error;
  void* library;
  {
    GaugePrecision precision;  // the module's entry routine runs here
    library = library::Open(full, error);
  }
  if (!library) throw HostError("cannot load gauge module " + shown + ": " + error);
  for (const Loaded& l : loaded) {
    if (l.library != library) continue;
    library::Close(library);  // the loader counts loads: this one is given back
    throw HostError("cannot load gauge module " + path + ": it is loaded already, as " + l.path +
                    "; a module file is loaded once at a time, since every load of it shares its records");
  }
  loaded.push_back({library, path});
  m->library_ = library;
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
  // The simulator walks both lists to their end: the gauges to a 0 word,
  // the tables to an empty pair.
  if (m->import_table_->end[0] || m->import_table_->end[1])
    throw HostError(path + ": its ImportTable does not end with an empty pair after the panel services");
  m->header_ = m->linkage_->gauges[0];
  if (!m->header_) throw HostError(path + " holds no gauge");
  if (m->linkage_->gauges[1])
    throw HostError(path + ": its Linkage lists a second gauge, or its list of gauges lacks its 0");
  if (m->header_->version != frame::kGaugeHeaderVersion)
    throw HostError(path + ": gauge header version " + std::to_string(m->header_->version) +
                    ", expected " + std::to_string(frame::kGaugeHeaderVersion));
  if (!m->header_->root_cell || !*m->header_->root_cell)
    throw HostError(path + ": the gauge has no root element");
  m->handle_ = library::Handle(m->library_);
  library::ObserveThreadLibraryCalls(m->library_, &ObserveThreadLibraryCall);
  m->import_table_->services = &services_;

  Module& module = *m;
  modules_.push_back(std::move(m));
  module.Invoke("ModuleStart", [&] { module.linkage_->module_start(); });
  return module;
}

void Host::Unload(Module& module) {
  auto it = modules_.begin();
  while (it != modules_.end() && it->get() != &module) ++it;
  if (it == modules_.end()) throw HostError("Unload: that module is not loaded in this host");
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
    error += (error.empty() ? "" : "\n") + std::string(e.what());
  }
  // Everything the host holds of the module: the names it registered (and
  // the bindings to them), and the bindings it made.
  ForgetNamed(owned.get());
  owned.reset();  // closes the library
  if (!error.empty()) throw HostError(error);
}

Module::Module(Host* host, std::string path) : host_(host), path_(std::move(path)) {}

Module::~Module() {
  if (!library_) return;
  std::erase_if(loaded, [&](const Loaded& l) { return l.library == library_; });
  GaugePrecision precision;
  library::Close(library_);
}

}  // namespace host
