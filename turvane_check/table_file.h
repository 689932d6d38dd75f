// The user's table file as the checker reads it: a regular file only, held
// open and read piece by piece where the checker looks, never whole.  Or a
// text already in memory (an editor's, not saved), read the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/files.h"

namespace turvane_check {

class TableFile {
 public:
  enum class Opened { kOpen, kMissing, kRefused };

  // Opens the file for reading.  kMissing when nothing is there (a link to
  // nothing included); kRefused when it is not a regular file (a folder, a
  // named pipe, a device, a socket, a loop of links: never waited on) or
  // cannot be opened, with the reason in *why.
  Opened Open(const std::filesystem::path& path, std::string* why);

  // Reads `bytes` in place of a file; kept by reference.
  void Hold(const std::string* bytes) { bytes_ = bytes; }

  uint64_t size() const { return bytes_ ? bytes_->size() : file_ ? file_->size() : 0; }

  // Up to `length` bytes from `offset` appended to *out; false on a read
  // error.  Fewer at the end of the file.
  bool ReadAt(uint64_t offset, size_t length, std::string* out) const {
    if (bytes_) {
      if (offset < bytes_->size()) out->append(*bytes_, size_t(offset), length);
      return true;
    }
    return file_ && file_->ReadAt(offset, length, out);
  }

 private:
  std::optional<cli::RegularFile> file_;
  const std::string* bytes_ = nullptr;
};

}  // namespace turvane_check
