/*
 * Decides whether two paths lead to one file, and puts data in place at a target. Saving runs in a
 * fixed order: pick a random name beside the target, create that file exclusively, write all the
 * data, flush, close, and only then rename, so the target itself is touched by the last step
 * alone. The Windows and POSIX branches supply the same helpers with the same contracts, and a
 * step that fails passes its reason up through the caller's string.
 */
#include "turvane_check/output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace turvane_check {
namespace fs = std::filesystem;

namespace {

// ".<name>.<16 hex digits>.new" beside the target.
fs::path NewFileBeside(const fs::path& target) {
  std::random_device random;
  static const char digits[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 16; ++i) tag += digits[random() % 16];
  fs::path name = ".";
  name += target.filename();
  name += "." + tag + ".new";
  // Staying in the target's folder keeps the later rename within one folder. A bare name has an
  // empty parent path, so the result is relative to the current folder just as the target is.
  return target.parent_path() / name;
}

struct Identity {
  bool known = false;
  uint64_t volume = 0, file = 0;
  // An unknown identity equals nothing, not even another unknown one, so two failed lookups never
  // pass for one file.
  bool operator==(const Identity& o) const { return known && o.known && volume == o.volume && file == o.file; }
};

#if defined(_WIN32)

Identity IdentityOf(const fs::path& path) {
  Identity id;
  // Asking for attributes only, with full sharing, lets a file that another program holds open be
  // identified; the backup flag is what allows a directory to be opened.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
    id.known = true;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return id;
}

std::string Reason(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return "the disk is full";
  return std::system_category().message(int(error));
}

bool WriteNew(const fs::path& path, std::string_view data, std::string* why) {
  // CREATE_NEW fails when the name is taken, and the early return then leaves that other file
  // alone.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = Reason(GetLastError());
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes pieces of 1, 1 and 0.5.
    const DWORD want = DWORD(data.size() - done < (1u << 20) ? data.size() - done : (1u << 20));
    ok = WriteFile(h, data.data() + done, want, &n, nullptr) && n > 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  if (!ok) *why = Reason(GetLastError());
  if (!CloseHandle(h) && ok) {
    *why = Reason(GetLastError());
    ok = false;
  }
  // The handle was opened without sharing, so the delete can work only after the close.
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

bool Replace(const fs::path& from, const fs::path& to, std::string* why) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  *why = Reason(GetLastError());
  return false;
}

#else

Identity IdentityOf(const fs::path& path) {
  Identity id;
  struct stat64 status;
  if (stat64(path.c_str(), &status) != 0) return id;
  id.known = true;
  id.volume = uint64_t(status.st_dev);
  id.file = uint64_t(status.st_ino);
  return id;
}

std::string Reason(int error) { return error == ENOSPC ? "the disk is full" : std::strerror(error); }

bool WriteNew(const fs::path& path, std::string_view data, std::string* why) {
  // O_EXCL refuses a name already taken, even by a link; returning before the unlink below leaves
  // that entry in place.
  int fd = open64(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *why = Reason(errno);
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    // An interrupted write has stored nothing: ok stays true and the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
    else *why = Reason(n < 0 ? errno : ENOSPC);
  }
  // Some write errors surface only at the flush or the close, so both must succeed before the
  // caller may rename.
  if (ok && fsync(fd) != 0) {
    *why = Reason(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    *why = Reason(errno);
    ok = false;
  }
  if (!ok) unlink(path.c_str());
  return ok;
}

bool Replace(const fs::path& from, const fs::path& to, std::string* why) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *why = Reason(errno);
  return false;
}

#endif

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  const Identity ia = IdentityOf(a), ib = IdentityOf(b);
  // A target not yet created has no identity, so the paths are compared instead; weakly_canonical
  // accepts a path whose last parts do not exist.
  if (ia.known && ib.known) return ia == ib;
  std::error_code error;
  const fs::path na = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path nb = fs::weakly_canonical(fs::absolute(b, error), error);
  return !error && na == nb;
}

bool SaveFile(const fs::path& target, std::string_view data, std::string* why) {
  const fs::path fresh = NewFileBeside(target);
  if (!WriteNew(fresh, data, why)) return false;   // nothing of it is left
  if (Replace(fresh, target, why)) return true;
  std::error_code ignored;
  // The reason for the failed rename is already in *why, so the outcome of this removal is
  // dropped.
  fs::remove(fresh, ignored);
  return false;
}

}  // namespace turvane_check
