// cli/files.h on POSIX systems (the native build): files opened, read and
// saved through the system calls, a file's kind told from stat.
#include "cli/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/files_internal.h"

namespace cli {

namespace fs = std::filesystem;

using files_detail::Name;
using files_detail::NotOpenedAs;

namespace {

std::string SystemMessage(int code) {
  switch (code) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES: return "permission denied";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case ELOOP: return "a loop of links, not a file";
    case EROFS: return "the file system is read-only";
  }
  return std::strerror(code);
}

// What a file of this mode is when it is not a regular file.
std::optional<NotOpened> NotAFile(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return NotOpened{NotOpened::kFolder, "is a folder, not a file"};
  if (S_ISFIFO(mode)) return NotOpened{NotOpened::kNamedPipe, "is a named pipe, not a file"};
  if (S_ISCHR(mode) || S_ISBLK(mode)) return NotOpened{NotOpened::kDevice, "is a device, not a file"};
  if (S_ISSOCK(mode)) return NotOpened{NotOpened::kSocket, "is a socket, not a file"};
  return NotOpened{NotOpened::kNotAFile, "is not a file"};
}

void RefuseNotAFile(const fs::path& path, mode_t mode) {
  if (std::optional<NotOpened> why = NotAFile(mode)) NotOpenedAs(path, why->kind, why->reason);
}

// Errors of the file's kind, that no retry mends, are refusals (exit 2).
[[noreturn]] void CannotOpen(const fs::path& path, int code) {
  if (code == ELOOP) NotOpenedAs(path, NotOpened::kLinkLoop, SystemMessage(code));
  if (code == ENXIO) NotOpenedAs(path, NotOpened::kDevice, "is a socket or a device, not a file");
  const bool missing = code == ENOENT || code == ENOTDIR;
  NotOpenedAs(path, missing ? NotOpened::kMissing : NotOpened::kCannotOpen, SystemMessage(code));
}

}  // namespace

RegularFile OpenRegularFile(const fs::path& path) {
  // The kind first, from the name, so that no device is opened; then opened
  // without waiting (a named pipe put there meanwhile does not block the
  // open) and looked at again through the descriptor.  The 64-bit calls: a
  // file of any size is opened and its size known.
  struct stat64 st;
  if (stat64(path.c_str(), &st) != 0) CannotOpen(path, errno);
  RefuseNotAFile(path, st.st_mode);
  RegularFile file;
  file.fd_ = open64(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd_ < 0) CannotOpen(path, errno);
  if (fstat64(file.fd_, &st) != 0) CannotOpen(path, errno);
  RefuseNotAFile(path, st.st_mode);
  file.size_ = uint64_t(st.st_size);
  return file;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(size_, other.size_);
  return *this;
}

bool RegularFile::ReadAt(uint64_t offset, size_t length, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + length);
  size_t got = 0;
  while (got < length) {
    ssize_t n = pread64(fd_, &(*out)[start + got], length - got, off64_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      out->resize(start + got);
      errno = code;
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  out->resize(start + got);
  return true;
}

std::string files_detail::LastReadError() { return SystemMessage(errno); }

namespace {

// The file a save at target replaces: target itself, or, when it is a link,
// the file at the end of its links (which need not exist yet).  Anything
// there but a regular file is refused, a loop of links too.
fs::path SaveTarget(const fs::path& target) {
  fs::path at = target;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno == ELOOP) files_detail::RefuseSaveOver(target, {NotOpened::kLinkLoop, SystemMessage(ELOOP)});
      return at;   // nothing there yet; a folder missing on the way is said when the new file is made
    }
    if (!S_ISLNK(st.st_mode)) {
      if (std::optional<NotOpened> why = NotAFile(st.st_mode)) files_detail::RefuseSaveOver(target, *why);
      return at;
    }
    if (links == 40) files_detail::RefuseSaveOver(target, {NotOpened::kLinkLoop, SystemMessage(ELOOP)});
    std::error_code error;
    const fs::path to = fs::read_symlink(at, error);
    if (error) throw Error(Name(target) + ": cannot save: the link cannot be read: " + SystemMessage(error.value()));
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
}

// Removes what interrupted saves of `file` left beside it: each of its new
// files that no save holds locked (a save holds its own from the moment it
// makes it until after its rename).
void RemoveStaleCopies(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!files_detail::IsNewFileOf(it->path().filename().string(), name)) continue;
    const int fd = open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(it->path().c_str());
    close(fd);
  }
}

}  // namespace

void SaveFile(const fs::path& target, std::string_view data) {
  const fs::path file = SaveTarget(target);
  RemoveStaleCopies(file);
  fs::path beside;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beside = files_detail::NewFileBeside(file);
    fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0)
    throw Error(Name(target) + ": cannot save: " + (errno == ENOENT ? "no such folder" : SystemMessage(errno)));
  // Held until the rename is done: a later save sees that this new file is
  // not left over.
  flock(fd, LOCK_EX | LOCK_NB);
  auto fail = [&](int code) {
    if (fd >= 0) close(fd);
    unlink(beside.c_str());
    throw Error(Name(target) + ": cannot save: " + SystemMessage(code) + " (the old file is kept)");
  };
  // The old file's permissions carry over.
  struct stat old;
  if (stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  const int64_t full_after = files_detail::FullDiskAfter();
  uint64_t written = 0;
  while (written < data.size()) {
    size_t chunk = size_t(std::min<uint64_t>(data.size() - written, 1 << 20));
    if (full_after >= 0 && written + chunk > uint64_t(full_after)) {
      if (written >= uint64_t(full_after)) fail(ENOSPC);
      chunk = size_t(uint64_t(full_after) - written);
    }
    ssize_t put = write(fd, data.data() + written, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(errno);
    if (put == 0) fail(ENOSPC);
    written += uint64_t(put);
  }
  errno = EIO;
  if (!files_detail::Flush([&] { return fsync(fd) == 0; })) fail(errno);
  if (rename(beside.c_str(), file.c_str()) != 0) fail(errno);
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) throw Error(Name(target) + ": saved, but closing it failed: " + SystemMessage(errno));
  // The rename itself reaches the disk with the folder.
  fs::path folder = file.parent_path();
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat x, y;
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace cli
