// The host's log of service calls.  A call is recorded as its slot and its
// raw argument words, with a bit for each argument that is the calling
// module's own (its root element, handle, header, mouse-area list), so that
// logging costs a few stores and allocates nothing (the ring is made with
// the host); the text a test reads, "InstallElements(root, module)", is made
// only when the log is read.
//
// The log keeps the latest kCapacity calls: a host that runs for hours
// without clearing it stays the same size, and a reader is told how many
// calls were dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

class CallLog {
 public:
  static constexpr size_t kCapacity = 4096;
  static constexpr uint32_t kNoName = 0xFFFFFFFF;   // a null name argument
  static constexpr size_t kMostNames = 256;         // distinct names kept for the log

  // Which arguments are the module's own, and null arguments.
  enum Flag : uint16_t {
    kOwnRoot    = 1 << 0,
    kOwnHandle  = 1 << 1,
    kOwnHeader  = 1 << 2,
    kOwnAreas   = 1 << 3,
    kNullSize   = 1 << 4,
    kNullVariable = 1 << 5,
  };

  struct Entry {
    int16_t  slot;        // service table index; -1 for DisableThreadLibraryCalls
    uint16_t flags;
    uint32_t a, b, c;     // the arguments, as the slot defines them
  };

  void Add(int slot, uint16_t flags, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    ring_[next_] = Entry{int16_t(slot), flags, a, b, c};
    next_ = (next_ + 1) % kCapacity;
    ++total_;
  }

  // An index for a name argument, the text kept on its first sight (names
  // are the modules' constants, so this allocates once per name).
  uint32_t Name(const char* text);

  // Calls logged since the host was made; a mark for Since.
  uint64_t total() const { return total_; }
  void Clear() { first_ = total_; }

  // The calls kept since the last Clear, oldest first, formatted.
  const std::vector<ServiceCall>& Formatted() const;
  // The texts of the calls logged since the mark.
  std::vector<std::string> Since(uint64_t mark) const;

 private:
  std::string Format(const Entry& e) const;
  uint64_t FirstKept(uint64_t from) const;

  std::unique_ptr<Entry[]> ring_{new Entry[kCapacity]};
  uint32_t next_ = 0;                       // where the next call goes: total_ % kCapacity
  uint64_t total_ = 0;
  uint64_t first_ = 0;                      // the first call after the last Clear
  std::vector<std::string> names_;

  // Formatted() keeps its answer until another call is logged or the log is
  // cleared.
  mutable std::vector<ServiceCall> formatted_;
  mutable uint64_t formatted_first_ = 0, formatted_total_ = 0;
  mutable bool formatted_valid_ = false;
};

}  // namespace host
