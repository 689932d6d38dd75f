// Simulator variables (8 raw bytes by token), binding and refreshing module
// variables, the engine record, and the simulated failures.
#include <algorithm>
#include <cstring>

#include "host/internal.h"

namespace host {

void Host::SetNumber(uint32_t token, double value) {
  Variable& v = VariableFor(token);
  std::memcpy(v.bytes, &value, 8);
  v.type = kTypeNumber;
}

void Host::SetInteger(uint32_t token, uint32_t value) {
  Variable& v = VariableFor(token);
  std::memset(v.bytes, 0, 8);
  std::memcpy(v.bytes, &value, 4);
  v.type = kTypeInteger;
}

void Host::SetAddress(uint32_t token, void* address) {
  Variable& v = VariableFor(token);
  std::memset(v.bytes, 0, 8);
  std::memcpy(v.bytes, &address, sizeof address);
  v.type = kTypeAddress;
}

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

uint16_t Host::EngineWord(size_t offset) const {
  if (offset + 2 > sizeof engine_record_) throw HostError("no engine record word at byte " + std::to_string(offset));
  uint16_t value;
  std::memcpy(&value, engine_record_ + offset, 2);
  return value;
}

void Host::SetEngineWord(size_t offset, uint16_t value) {
  if (offset + 2 > sizeof engine_record_) throw HostError("no engine record word at byte " + std::to_string(offset));
  std::memcpy(engine_record_ + offset, &value, 2);
}

// Few failures are active at once: a short list, empty in a frame without
// any, so an element's failure records cost one test each.
void Host::SetFailure(uint32_t key, bool active) {
  auto it = std::find(failures_.begin(), failures_.end(), key);
  if (active && it == failures_.end()) failures_.push_back(key);
  if (!active && it != failures_.end()) failures_.erase(it);
}

bool Host::FailureActive(uint32_t key) const {
  return std::find(failures_.begin(), failures_.end(), key) != failures_.end();
}

}  // namespace host
