// The log of service calls: recording is in call_log.h (a few stores a
// call); here the names a call keeps and the text a reader sees.
#include "host/call_log.h"

#include <cstring>

#include "host/internal.h"

namespace host {
namespace {

std::string Address(const char* kind, uint32_t address) { return std::string(kind) + "@" + Hex(address); }

}  // namespace

// Gives a text its index in names_, the same one for equal texts wherever they are stored. The
// text is copied, so the caller's may go away afterwards.
uint32_t CallLog::Name(const char* text) {
  if (!text) return kNoName;
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == text) return uint32_t(i);
  // names_ never grows past kMostNames, so this index stays out of range and Format can tell it
  // from a kept name. Names already kept are still found by the search above.
  if (names_.size() == kMostNames) return uint32_t(kMostNames);  // shown as an unkept name
  names_.emplace_back(text);
  return uint32_t(names_.size() - 1);
}

// What a, b and c mean depends on the slot: a module handle is in a for slot -1 but in b for 25.
// The flags put a word such as "root" or "null" in place of a number.
std::string CallLog::Format(const Entry& e) const {
  auto root = [&] { return e.flags & kOwnRoot ? std::string("root") : Address("element", e.a); };
  auto header = [&](uint32_t address) { return e.flags & kOwnHeader ? std::string("header") : Address("header", address); };
  auto handle = [&](uint32_t address) { return e.flags & kOwnHandle ? std::string("module") : Address("handle", address); };
  auto areas = [&] { return e.flags & kOwnAreas ? std::string("areas") : Address("areas", e.a); };
  auto name = [&](uint32_t index) {
    // Tested before the range, because kNoName marks a null pointer and is no index.
    if (index == kNoName) return std::string("null");
    if (index >= names_.size()) return std::string("(a name not kept)");
    return "\"" + names_[index] + "\"";
  };
  auto token = [&] { return e.flags & kNullVariable ? std::string("null") : Hex(e.a); };
  switch (e.slot) {
    case -1: return "DisableThreadLibraryCalls(" + handle(e.a) + ")";
    case 24: return "QueryElements(" + root() + ")";
    case 25: return "InstallElements(" + root() + ", " + handle(e.b) + ")";
    case 26: return "InitializeElements(" + root() + ")";
    case 27: return "UpdateElements(" + root() + ")";
    case 28: return "GenerateElements(" + root() + ", " + std::to_string(e.b) + ")";
    case 29: return "DrawElements(" + root() + ")";
    case 31: return "KillElements(" + root() + ")";
    case 32:
      return "InstallMouseAreas(areas, " + header(e.a) + ", " +
             (e.flags & kNullSize ? std::string("null") : std::to_string(e.b) + "x" + std::to_string(e.c)) + ")";
    case 33: return "RegisterMouseAreas(" + areas() + ", " + header(e.b) + ")";
    case 34: return "UnregisterMouseAreas(" + areas() + ", " + header(e.b) + ")";
    case 36: return "TriggerKeyEvent(" + Hex(e.a) + ", " + std::to_string(e.b) + ")";
    case 37: return "RegisterNamedVariable(value, " + Hex(e.b) + ", " + name(e.c) + ")";
    case 38: return "InitializeVariable(" + token() + ")";
    case 39: return "InitializeNamedVariable(variable, " + name(e.c) + ")";
    case 40: return "LookupVariable(" + token() + ")";
    case 41: return "UnregisterNamedVariable(" + name(e.c) + ")";
    default: return "slot " + std::to_string(e.slot);
  }
}

uint64_t CallLog::FirstKept(uint64_t from) const {
  // Calls are numbered from 0 and only the last kCapacity are kept. If that were 100, after 250
  // calls the oldest would be 150: from 120 gives 150, from 200 stays 200.
  uint64_t oldest = total_ > kCapacity ? total_ - kCapacity : 0;
  return from > oldest ? from : oldest;
}

const std::vector<ServiceCall>& CallLog::Formatted() const {
  // The texts are built again only when first_ or total_ has changed. The reference returned is to
  // this one shared list, so a later call may change what an earlier caller holds.
  if (formatted_valid_ && formatted_first_ == first_ && formatted_total_ == total_) return formatted_;
  formatted_.clear();
  uint64_t kept = FirstKept(first_);
  // A gap is reported as an entry of its own, with slot -2, so the list can hold one entry more
  // than the calls kept.
  if (kept > first_)
    formatted_.push_back({-2, "(" + std::to_string(kept - first_) + " earlier calls not kept)"});
  for (uint64_t i = kept; i < total_; ++i) {
    const Entry& e = ring_[i % kCapacity];
    formatted_.push_back({e.slot, Format(e)});
  }
  formatted_first_ = first_;
  formatted_total_ = total_;
  formatted_valid_ = true;
  return formatted_;
}

// Builds a list of its own from mark on and leaves first_ and the stored texts alone, so it does
// not affect what Formatted returns.
std::vector<std::string> CallLog::Since(uint64_t mark) const {
  std::vector<std::string> texts;
  uint64_t kept = FirstKept(mark);
  if (kept > mark) texts.push_back("(" + std::to_string(kept - mark) + " earlier calls not kept)");
  for (uint64_t i = kept; i < total_; ++i) texts.push_back(Format(ring_[i % kCapacity]));
  return texts;
}

}  // namespace host

namespace host {

const std::vector<ServiceCall>& Host::calls() const { return log_->Formatted(); }

void Host::ClearCalls() { log_->Clear(); }

std::vector<std::string> Host::CallsDuring(const std::function<void()>& action) {
  // total() is the number the next call will get, so the list starts with the first call action
  // makes. If action throws, the exception passes through and no list is returned.
  uint64_t mark = log_->total();
  action();
  return log_->Since(mark);
}

}  // namespace host
