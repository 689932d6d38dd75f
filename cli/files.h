// Files the tools read and write for a user, by one set of rules.
//
//   std::string text = cli::ReadRegularFile(path, 1 << 20);   // only a regular file, at most 1 MiB
//   cli::RegularFile file = cli::OpenRegularFile(path);       // the same, held open, read where wanted
//   cli::RefuseSameFile(csv, {table});                        // an output is never an input
//   cli::SaveFile(csv, text);                                 // the old file or the new one, never a piece
//
// Reading: only a regular file is read.  A folder, a named pipe, a device, a
// socket or a loop of links is refused with cli::FileRefused (exit 2),
// naming what it is; a named pipe is never waited on.  A file that is
// missing, cannot be opened or is larger than the limit is a cli::Error
// (exit 1) saying which.
//
// Saving: only a regular file is replaced.  A folder, a named pipe, a
// device, a socket or a loop of links at the target is refused with
// cli::FileRefused (exit 2), naming what it is, and left as it is.  A link
// is followed to the file it names, so that the file a tool read is the
// file it saves, and the link stays.  The data goes to a new file beside
// that file, created exclusively under a name nobody can guess, flushed to
// the disk, then renamed over the file in one step.  When anything fails
// the new file is removed, the old one is left as it was, and the
// cli::Error says why (a full disk named as such).  A save cut short by a
// crash can leave only its hidden new file (".<name>.<random>.new") behind,
// never a piece of the target; the next save of that file removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cli/cli.h"

namespace cli {

// The whole of a regular file of at most `limit` bytes.
std::string ReadRegularFile(const std::filesystem::path& path, uint64_t limit);

// A regular file held open for reading, of any size, read piece by piece
// where it is wanted.
class RegularFile {
 public:
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // Its size when it was opened.
  uint64_t size() const { return size_; }

  // Up to `length` bytes from `offset` appended to *out, fewer at the end of
  // the file; false on a read error (with what was read appended).
  bool ReadAt(uint64_t offset, size_t length, std::string* out) const;

 private:
  friend RegularFile OpenRegularFile(const std::filesystem::path& path);
  RegularFile() = default;
  // One read of at most `length` bytes at `offset` into `to` (each
  // platform's): *got of them, 0 at the end of the file.
  bool ReadSome(uint64_t offset, char* to, size_t length, size_t* got) const;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  uint64_t size_ = 0;
};

// Why OpenRegularFile opened nothing, beside the message of what it throws,
// for a tool that words the reason its own way.
struct NotOpened {
  enum Kind { kMissing, kFolder, kNamedPipe, kDevice, kSocket, kLinkLoop, kNotAFile, kCannotOpen };
  Kind kind;
  std::string reason;  // the message after "<file>: "
};
// A folder, a named pipe, a device, a socket, a loop of links, ...: exit 2.
struct RefusedFile : FileRefused, NotOpened {
  RefusedFile(const std::string& message, NotOpened why) : FileRefused(message), NotOpened(std::move(why)) {}
};
// Missing (a link to nothing too), or not opened: exit 1.
struct UnopenedFile : Error, NotOpened {
  UnopenedFile(const std::string& message, NotOpened why) : Error(message), NotOpened(std::move(why)) {}
};

// The regular file at path, open, by the rules of reading above: a
// RefusedFile when it is anything else (a named pipe never waited on), an
// UnopenedFile when it is missing or cannot be opened.
RegularFile OpenRegularFile(const std::filesystem::path& path);

// Writes data as the file at target (or the file its links name),
// replacing the regular file there.
void SaveFile(const std::filesystem::path& target, std::string_view data);

// Refuses, as SaveFile would, a target that is anything but a regular file
// or nothing (cli::FileRefused, exit 2, naming what it is): a tool that
// writes several files asks first for each, so that it writes none of them
// when one is refused.
void RefuseUnsavable(const std::filesystem::path& target);

// The saves of one run of an editor (the bench's): the first save of each
// file in the run keeps the file as it is on disk then in "<file>.bak"
// (beside the name given), saved whole before the file itself is replaced,
// so that the backup holds the file as it was before the run changed it.
// Later saves of that file in the run leave the backup alone.  A file not
// there at its first save has nothing to keep.
class EditSession {
 public:
  // SaveFile(target, data), keeping the backup by the rule above.
  void Save(const std::filesystem::path& target, std::string_view data);
  static std::filesystem::path BackupOf(const std::filesystem::path& target);

 private:
  std::set<std::string> backed_up_;
};

// Whether a and b name one file (by its identity on its volume: links and
// other spellings of a path count).  False when either does not exist.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a and b name one place by their names, whether or not anything is
// there: the same full path, its "." and ".." and the links of the part
// that exists resolved, letters compared as the system's file names
// compare them (under Windows regardless of case).  For files that may not
// exist yet; SameFile for those that do.
bool SameName(const std::filesystem::path& a, const std::filesystem::path& b);

// FileRefused (exit 2) when output is the same file as one of the inputs.
void RefuseSameFile(const std::filesystem::path& output, std::initializer_list<std::filesystem::path> inputs);

// Whether Windows takes a file name for a device whatever its folder: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0-9 and LPT0-9 (and COM or LPT
// with a superscript 1, 2 or 3), in any case, with any extension and with
// the spaces before the first dot dropped: nul.txt and "CON .log" are
// devices too.  Every build asks, so that a name is refused the same way
// everywhere.
bool IsDeviceName(const std::string& name);

// For tests: while set, each save calls hook(flush) where it flushes its
// new file to the disk, after the last write and before the rename; flush()
// is the system's call, and the hook's answer is taken as its success.
// nullptr turns it off.
void InterceptSaveFlush(std::function<bool(const std::function<bool()>& flush)> hook);

// For tests: while set, the writes of every save fail as on a full disk once
// the new file would pass this many bytes.  std::nullopt turns it off.
void SimulateFullDisk(std::optional<uint64_t> bytes);

}  // namespace cli
