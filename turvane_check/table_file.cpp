#include "turvane_check/table_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace turvane_check {

namespace {
const char kNotATable[] = ", not a table file";
}  // namespace

#if defined(_WIN32)

TableFile::~TableFile() {
  if (handle_) CloseHandle(handle_);
}

TableFile::Opened TableFile::Open(const std::filesystem::path& path, std::string* why) {
  // Folders open too (backup semantics), so that they are named as such.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Opened::kMissing;
    *why = error == ERROR_CANT_RESOLVE_FILENAME
               ? std::string("is a loop of links") + kNotATable
               : "cannot be opened: " + std::system_category().message(int(error));
    return Opened::kRefused;
  }
  handle_ = h;
  const DWORD type = GetFileType(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type == FILE_TYPE_PIPE) *why = std::string("is a named pipe") + kNotATable;
  else if (type == FILE_TYPE_CHAR) *why = std::string("is a device") + kNotATable;
  else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) *why = std::string("is not a file") + kNotATable;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) *why = std::string("is a directory") + kNotATable;
  else {
    size_ = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return Opened::kOpen;
  }
  return Opened::kRefused;
}

bool TableFile::ReadAt(uint64_t offset, size_t length, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + length);
  size_t got = 0;
  while (got < length) {
    OVERLAPPED at{};
    const uint64_t position = offset + got;
    at.Offset = DWORD(position);
    at.OffsetHigh = DWORD(position >> 32);
    DWORD n = 0;
    const DWORD want = DWORD(length - got < (1u << 20) ? length - got : (1u << 20));
    if (!ReadFile(handle_, &(*out)[start + got], want, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      out->resize(start + got);
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  out->resize(start + got);
  return true;
}

#else

TableFile::~TableFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// Why a file of this kind is not read; nullptr for a regular file.
const char* NotARegularFile(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a named pipe";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a file";
}

}  // namespace

TableFile::Opened TableFile::Open(const std::filesystem::path& path, std::string* why) {
  auto failed = [why](int error) {
    if (error == ENOENT || error == ENOTDIR) return Opened::kMissing;
    *why = error == ELOOP ? std::string("is a loop of links") + kNotATable
                          : std::string("cannot be opened: ") + std::strerror(error);
    return Opened::kRefused;
  };
  auto refused = [why](const char* what) {
    *why = std::string(what) + kNotATable;
    return Opened::kRefused;
  };
  // The kind first, from the name, so that no device is opened; then opened
  // without waiting (a named pipe put there meanwhile opens at once) and
  // looked at again through the descriptor.  The 64-bit calls: a file of
  // any size is opened and its size known.
  struct stat64 status;
  if (stat64(path.c_str(), &status) != 0) return failed(errno);
  if (const char* what = NotARegularFile(status.st_mode)) return refused(what);
  fd_ = open64(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0 || fstat64(fd_, &status) != 0) return failed(errno);
  if (const char* what = NotARegularFile(status.st_mode)) return refused(what);
  size_ = uint64_t(status.st_size);
  return Opened::kOpen;
}

bool TableFile::ReadAt(uint64_t offset, size_t length, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + length);
  size_t got = 0;
  while (got < length) {
    ssize_t n = pread64(fd_, &(*out)[start + got], length - got, off64_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out->resize(start + got);
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  out->resize(start + got);
  return true;
}

#endif

}  // namespace turvane_check
