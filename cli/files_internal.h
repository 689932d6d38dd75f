// What the rules of cli/files.h that hold everywhere (files.cpp) and each
// platform's half (files_windows.cpp, files_posix.cpp) give one another:
// only those three include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/files.h"

namespace cli::files_detail {

// A path as messages name it.
std::string Name(const std::filesystem::path& path);

// Throws what OpenRegularFile throws for kind: a refusal of what the path
// names (RefusedFile), or a file missing or not opened (UnopenedFile).
[[noreturn]] void NotOpenedAs(const std::filesystem::path& path, NotOpened::Kind kind, const std::string& reason);

// A name beside the target that nobody can guess: the target's name, hidden
// (".<name>.<16 hex digits>.new").
std::filesystem::path NewFileBeside(const std::filesystem::path& target);

// Whether `name` is one a save of the file named `file` gives its new file.
bool IsNewFileOf(const std::string& name, const std::string& file);

// Refuses a save over what is not a regular file (RefusedFile, exit 2).
[[noreturn]] void RefuseSaveOver(const std::filesystem::path& target, const NotOpened& why);

// A save's flush of its new file to the disk: flush() itself, or what a
// test put in its place (InterceptSaveFlush).
bool Flush(const std::function<bool()>& flush);

// Bytes past which a save's writes fail as on a full disk
// (SimulateFullDisk); -1: off.
int64_t FullDiskAfter();

// The full path a path names: absolute, "." and ".." gone, the links of the
// part that exists resolved (SameName compares these).
std::filesystem::path FullName(const std::filesystem::path& path);

// Why the last RegularFile::ReadAt failed, in words (each platform's).
std::string LastReadError();

// What each platform gives SaveFile (files.cpp), which holds their order:
// the target, the stale copies gone, a new file beside it written, flushed
// and put in its place.

// The file a save at target replaces: target itself, or, when it is a link,
// the file at the end of its links (which need not exist yet).  Anything
// there but a regular file is refused (RefuseSaveOver), a loop of links too.
std::filesystem::path SaveTarget(const std::filesystem::path& target);

// Removes what interrupted saves of `file` left beside it: each of its new
// files that no running save holds.
void RemoveStaleCopies(const std::filesystem::path& file);

// A save's new file, made beside the file it replaces for this save alone.
// Each call's failure is said by Problem(); what is discarded, or let go of
// before it replaced the file, is removed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Discard(); }

  // Made under a fresh name beside `file` (NewFileBeside), the old file's
  // permissions given it where the platform has them.
  bool Create(const std::filesystem::path& file);
  // At most `length` bytes written: *put of them, 0 when the disk is full.
  bool Write(const char* data, size_t length, size_t* put);
  // Its bytes on the disk (through Flush above, which a test may take).
  bool Flush();
  // Put in the place of `file`.
  bool Replace(const std::filesystem::path& file);
  // Let go of once it is in the file's place, the rename on the disk too;
  // false when closing it failed (the file is saved all the same).
  bool Finish();
  // Closed and removed, unless it replaced the file.
  void Discard();

  const std::string& Problem() const { return problem_; }

 private:
  std::filesystem::path path_;
  intptr_t handle_ = -1;   // the open file (a descriptor, or a HANDLE); -1: none
  bool made_ = false;      // path_ is this save's own
  bool replaced_ = false;
  std::string problem_;
};

}  // namespace cli::files_detail

// The names the three files use so.
namespace cli {
namespace fs = std::filesystem;
using files_detail::Name;
using files_detail::NotOpenedAs;
}  // namespace cli
