// Named variables: the addresses modules register under a name, the
// variables bound to a name, and withdrawing a name so that nothing reads
// through an address that is gone.
#include <algorithm>

#include "host/internal.h"

namespace host {

// The first registration of a name holds until it is withdrawn.
bool Host::RegisterNamed(void* value, uint32_t type, const char* name, Module* owner) {
  return named_.try_emplace(name, NamedVariable{value, type, owner}).second;
}

bool Host::UnregisterNamed(const char* name, Module* owner) {
  auto it = named_.find(name);
  if (it == named_.end() || it->second.owner != owner) return false;
  Withdraw(it);
  return true;
}

bool Host::BindNamed(frame::ModuleVariable& v, const std::string& name, Module* owner) {
  auto it = named_.find(name);
  v.address = it == named_.end() ? nullptr : it->second.address;
  v.type = it == named_.end() ? 0 : it->second.type;
  std::erase_if(bindings_, [&](const Binding& b) { return b.variable == &v; });
  bindings_.push_back({&v, name, owner});
  return it != named_.end();
}

bool Host::BoundByNameIn(const frame::ModuleVariable* v) const {
  return std::any_of(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.variable == v; });
}

std::map<std::string, NamedVariable>::iterator Host::Withdraw(std::map<std::string, NamedVariable>::iterator it) {
  // A variable bound to a withdrawn name no longer has an address to read.
  for (const Binding& b : bindings_)
    if (b.name == it->first) b.variable->address = nullptr;
  return named_.erase(it);
}

// The names a module that goes away registered, and the bindings it made.
void Host::ForgetNamed(Module* module) {
  for (auto it = named_.begin(); it != named_.end();) {
    if (it->second.owner == module) it = Withdraw(it);
    else ++it;
  }
  std::erase_if(bindings_, [&](const Binding& b) { return b.owner == module; });
}

const NamedVariable* Host::FindNamed(const std::string& name) const {
  auto it = named_.find(name);
  return it == named_.end() ? nullptr : &it->second;
}

std::vector<std::string> Host::NamesRegisteredBy(const Module& module) const {
  std::vector<std::string> names;
  for (const auto& [name, v] : named_)
    if (v.owner == &module) names.push_back(name);
  return names;
}

std::vector<std::string> Host::NamesBoundBy(const Module& module) const {
  std::vector<std::string> names;
  for (const Binding& b : bindings_)
    if (b.owner == &module && std::find(names.begin(), names.end(), b.name) == names.end()) names.push_back(b.name);
  return names;
}

}  // namespace host
