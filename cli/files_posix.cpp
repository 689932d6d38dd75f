// cli/files.h on POSIX systems (the native build): files opened, read and
// saved through the system calls, a file's kind told from stat.
#include "cli/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/files_internal.h"

namespace cli {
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

bool RegularFile::ReadSome(uint64_t offset, char* to, size_t length, size_t* got) const {
  for (;;) {
    const ssize_t n = pread64(fd_, to, length, off64_t(offset));
    if (n >= 0) {
      *got = size_t(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

std::string files_detail::LastReadError() { return SystemMessage(errno); }

// Follows the links itself, so that a loop or what lies at their end is
// told apart from a file not there yet.
fs::path files_detail::SaveTarget(const fs::path& target) {
  fs::path at = target;
  for (int links = 0;; ++links) {
    struct stat64 st;
    if (lstat64(at.c_str(), &st) != 0) {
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

// A save holds its new file locked from the moment it makes it until after
// its rename: what no lock holds is left over.
void files_detail::RemoveStaleCopies(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!files_detail::IsNewFileOf(it->path().filename().string(), name)) continue;
    const int fd = open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat64 st;
    if (fstat64(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(it->path().c_str());
    close(fd);
  }
}

using files_detail::NewFile;

bool NewFile::Create(const fs::path& file) {
  for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
    path_ = files_detail::NewFileBeside(file);
    handle_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle_ < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (handle_ < 0) {
    problem_ = errno == ENOENT ? "no such folder" : SystemMessage(errno);
    return false;
  }
  made_ = true;
  const int fd = int(handle_);
  flock(fd, LOCK_EX | LOCK_NB);   // held until the rename is done (RemoveStaleCopies)
  struct stat64 old;
  if (stat64(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  return true;
}

bool NewFile::Write(const char* data, size_t length, size_t* put) {
  for (;;) {
    const ssize_t n = write(int(handle_), data, length);
    if (n >= 0) {
      *put = size_t(n);
      return true;
    }
    if (errno != EINTR) {
      problem_ = SystemMessage(errno);
      return false;
    }
  }
}

bool NewFile::Flush() {
  errno = EIO;   // what a flush a test refused says
  if (files_detail::Flush([&] { return fsync(int(handle_)) == 0; })) return true;
  problem_ = SystemMessage(errno);
  return false;
}

bool NewFile::Replace(const fs::path& file) {
  if (rename(path_.c_str(), file.c_str()) != 0) {
    problem_ = SystemMessage(errno);
    return false;
  }
  replaced_ = true;
  return true;
}

bool NewFile::Finish() {
  const int closed = close(int(handle_));
  handle_ = -1;
  if (closed != 0) {
    problem_ = SystemMessage(errno);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const fs::path folder = path_.parent_path();
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void NewFile::Discard() {
  if (handle_ >= 0) close(int(handle_));
  handle_ = -1;
  if (made_ && !replaced_) unlink(path_.c_str());
  made_ = false;
}

bool SameName(const fs::path& a, const fs::path& b) { return files_detail::FullName(a) == files_detail::FullName(b); }

bool SameFile(const fs::path& a, const fs::path& b) {
  // The 64-bit call: the 32-bit one fails on a file past 2 GiB, which would
  // then never be the same as anything.
  struct stat64 x, y;
  if (stat64(a.c_str(), &x) != 0 || stat64(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace cli
