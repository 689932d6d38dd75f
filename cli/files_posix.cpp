// cli/files.h on POSIX systems (the native build): files opened, read and
// saved through the system calls, a file's kind told from stat.
#include "cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void RefuseNotAFile(const fs::path& path, mode_t mode) {
  if (S_ISREG(mode)) return;
  if (S_ISDIR(mode)) NotOpenedAs(path, NotOpened::kFolder, "is a folder, not a file");
  if (S_ISFIFO(mode)) NotOpenedAs(path, NotOpened::kNamedPipe, "is a named pipe, not a file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) NotOpenedAs(path, NotOpened::kDevice, "is a device, not a file");
  if (S_ISSOCK(mode)) NotOpenedAs(path, NotOpened::kSocket, "is a socket, not a file");
  NotOpenedAs(path, NotOpened::kNotAFile, "is not a file");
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

void SaveFile(const fs::path& target, std::string_view data) {
  fs::path beside;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beside = files_detail::NewFileBeside(target);
    fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0)
    throw Error(Name(target) + ": cannot save: " + (errno == ENOENT ? "no such folder" : SystemMessage(errno)));
  auto fail = [&](int code) {
    if (fd >= 0) close(fd);
    unlink(beside.c_str());
    throw Error(Name(target) + ": cannot save: " + SystemMessage(code) + " (the old file is kept)");
  };
  // The old file's permissions carry over (a link's target's do not: the
  // link is replaced, and the new file gets the usual ones).
  struct stat old;
  if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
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
  if (fsync(fd) != 0) fail(errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (rename(beside.c_str(), target.c_str()) != 0) {
    int code = errno;
    if (code == EISDIR) {
      unlink(beside.c_str());
      throw Error(Name(target) + ": cannot save: a folder is there");
    }
    fail(code);
  }
  // The rename itself reaches the disk with the folder.
  fs::path folder = target.parent_path();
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
