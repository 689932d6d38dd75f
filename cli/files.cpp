/*
 * Opens, reads and replaces files, with one implementation for Windows and one for POSIX behind
 * shared helpers that word messages and pick names. Opening checks what the path names both before
 * and after the real open, and turns a refusal or failure into an exception through CannotOpen,
 * RefuseNotAFile and NotOpenedAs. ReadRegularFile pulls pieces from the opened file with ReadAt
 * until nothing more arrives. SaveFile writes a hidden neighbour of the target, flushes and closes
 * it, and only then renames it over the target. The simulated disk limit is the one setting shared
 * between calls, and a save reads it once.
 */
#include "cli/files.h"

#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

namespace fs = std::filesystem;

namespace {

// Bytes past which writes fail as on a full disk (SimulateFullDisk); -1: off.
std::atomic<int64_t> full_disk_after{-1};

std::string Name(const fs::path& path) { return NativePath(path); }

// Picks the largest unit that divides the limit exactly, so the text never rounds: 1048576 gives
// "1 MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
std::string LimitText(uint64_t limit) {
  if (limit >= (1u << 20) && limit % (1u << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  if (limit >= (1u << 10) && limit % (1u << 10) == 0) return std::to_string(limit >> 10) + " KiB";
  return std::to_string(limit) + " bytes";
}

[[noreturn]] void TooLarge(const fs::path& path, uint64_t limit) {
  throw Error(Name(path) + ": larger than " + LimitText(limit) + ", the most read from such a file");
}

// Throws what OpenRegularFile throws for kind: a refusal of what the path
// names, or a file missing or not opened.
[[noreturn]] void NotOpenedAs(const fs::path& path, NotOpened::Kind kind, const std::string& reason) {
  const std::string message = Name(path) + ": " + reason;
  // The kind decides the exception type, and so the exit code. Both types carry the same
  // NotOpened, so a caller can look at kind and reason without parsing the message.
  if (kind == NotOpened::kMissing || kind == NotOpened::kCannotOpen)
    throw UnopenedFile(message, NotOpened{kind, reason});
  throw RefusedFile(message, NotOpened{kind, reason});
}

// A name beside the target that nobody can guess: the target's name, hidden,
// and 64 random bits.
fs::path NewFileBeside(const fs::path& target) {
  // Two calls that drew the same random bits at the same clock tick would still differ, because
  // each takes its own counter value. Being atomic, it holds across threads too.
  static std::atomic<uint64_t> counter{0};
  std::random_device device;
  uint64_t bits = (uint64_t(device()) << 32) ^ device();
  bits ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
  bits ^= ++counter * 0xD1B54A32D192ED03ull;
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Takes four bits at a time, lowest first, and so yields 16 digits whatever the value: bits
  // ending in 0x1f start the text with "f1".
  for (int i = 0; i < 16; ++i) hex += digits[(bits >> (4 * i)) & 15];
  fs::path name = target.filename();
  fs::path beside = target;
  // Only the last part of the path changes, so the new file lies in the target's own folder and
  // the later rename need not cross volumes. For "out/a.csv" the result is "out/.a.csv.", then the
  // 16 digits, then ".new".
  beside.replace_filename(fs::path(".") += name);
  beside += "." + hex + ".new";
  return beside;
}

#if defined(_WIN32)

std::string SystemMessage(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_CANT_RESOLVE_FILENAME: return "a loop of links, not a file";
  }
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer
  // passed, hence the cast; LocalFree must release it. On failure text stays null and the numeric
  // message below is used.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "";
  if (text) LocalFree(text);
  // System messages end in a full stop and a line break. They are cut off because callers put more
  // words after the text, such as " (the old file is kept)".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

// Sole owner of a Windows handle, closed on every way out, exceptions included.
// INVALID_HANDLE_VALUE marks it empty because that, not null, is what CreateFileW returns on
// failure.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { if (ok()) CloseHandle(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Resetting the handle makes a second close, or the destructor after it, do nothing.
  void close() { if (ok()) CloseHandle(h_); h_ = INVALID_HANDLE_VALUE; }
  // Gives up ownership without closing; whoever took the value from get() must close it from then
  // on.
  void release() { h_ = INVALID_HANDLE_VALUE; }
 private:
  HANDLE h_;
};

// Lets an open succeed while other programs have the file open for writing, and does not stop them
// from writing, renaming or deleting it meanwhile.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Refuses a handle that is not a file on a disk.
void RefuseNotAFile(const fs::path& path, HANDLE h) {
  // The refusing cases need no break, since NotOpenedAs never returns.
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: NotOpenedAs(path, NotOpened::kNamedPipe, "is a named pipe, not a file");
    case FILE_TYPE_CHAR: NotOpenedAs(path, NotOpened::kDevice, "is a device, not a file");
    default: NotOpenedAs(path, NotOpened::kNotAFile, "is not a file");
  }
  BY_HANDLE_FILE_INFORMATION info;
  // A folder's handle also reports FILE_TYPE_DISK, so only the attributes tell it from a file.
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    NotOpenedAs(path, NotOpened::kFolder, "is a folder, not a file");
}

// Errors of the file's kind, that no retry mends, are refusals (exit 2).
[[noreturn]] void CannotOpen(const fs::path& path, DWORD code) {
  if (code == ERROR_CANT_RESOLVE_FILENAME) NotOpenedAs(path, NotOpened::kLinkLoop, SystemMessage(code));
  if (code == 433)  // ERROR_NO_SUCH_DEVICE: what Wine answers for a socket
    NotOpenedAs(path, NotOpened::kDevice, "is a socket or a device, not a file");
  // A missing folder on the way counts as a missing file; the message still tells the two apart.
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  NotOpenedAs(path, missing ? NotOpened::kMissing : NotOpened::kCannotOpen, SystemMessage(code));
}

#else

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
  // ENOTDIR counts as missing as well: if "a.txt" is a file, "a.txt/b" names nothing.
  const bool missing = code == ENOENT || code == ENOTDIR;
  NotOpenedAs(path, missing ? NotOpened::kMissing : NotOpened::kCannotOpen, SystemMessage(code));
}

#endif

}  // namespace

// SaveFile copies this value when it starts writing, so a change made during a save affects only
// later saves.
void SimulateFullDisk(std::optional<uint64_t> bytes) { full_disk_after = bytes ? int64_t(*bytes) : -1; }

#if defined(_WIN32)

RegularFile OpenRegularFile(const fs::path& path) {
  // The kind first, through a handle that may not read: a named pipe opened
  // so does not wait for its writer (a folder opens so too).
  const std::wstring wide = path.wstring();
  {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all; without it a
    // folder would be reported as access denied instead of as a folder.
    Handle look(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    if (!look.ok()) CannotOpen(path, GetLastError());
    RefuseNotAFile(path, look.get());
  }
  Handle in(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
  if (!in.ok()) CannotOpen(path, GetLastError());
  // The path may have come to name something else between the two opens, so the handle that will
  // be read is checked itself.
  RefuseNotAFile(path, in.get());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(in.get(), &size)) NotOpenedAs(path, NotOpened::kCannotOpen, SystemMessage(GetLastError()));
  RegularFile file;
  file.handle_ = in.get();
  file.size_ = uint64_t(size.QuadPart);
  // Ownership has passed to file; without this, in would close the handle on return and the caller
  // would hold a dead one.
  in.release();
  return file;
}

RegularFile::~RegularFile() {
  if (handle_) CloseHandle(handle_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : handle_(other.handle_), size_(other.size_) {
  other.handle_ = nullptr;
}

// Swapping leaves this object's former handle in other, whose destructor closes it. Assigning an
// object to itself changes nothing.
RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(size_, other.size_);
  return *this;
}

// Grows *out to the full length first, reads straight into the new part, then trims it to what
// arrived. What *out held before stays in front, and the loop goes on after short reads until
// length is reached or the file ends.
bool RegularFile::ReadAt(uint64_t offset, size_t length, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + length);
  size_t got = 0;
  while (got < length) {
    OVERLAPPED at{};
    const uint64_t position = offset + got;
    // The position travels with each read as two 32-bit halves, so offsets beyond 4 GiB work:
    // 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    at.Offset = DWORD(position);
    at.OffsetHigh = DWORD(position >> 32);
    DWORD n = 0;
    const DWORD want = DWORD(length - got < (1u << 20) ? length - got : (1u << 20));
    if (!ReadFile(handle_, &(*out)[start + got], want, &n, &at)) {
      const DWORD code = GetLastError();
      // A read that starts at or past the end reports this error when given a position; it means
      // the end, not a failure.
      if (code == ERROR_HANDLE_EOF) break;
      out->resize(start + got);
      // Puts the read's error back after the resize, since LastReadError fetches it from the
      // system once this has returned.
      SetLastError(code);
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  out->resize(start + got);
  return true;
}

namespace {
std::string LastReadError() { return SystemMessage(GetLastError()); }
}  // namespace

void SaveFile(const fs::path& target, std::string_view data) {
  const std::wstring target_wide = target.wstring();
  fs::path beside;
  HANDLE created = INVALID_HANDLE_VALUE;
  // CREATE_NEW fails if the name is taken, so an existing file is never overwritten; that error
  // alone leads to another try under a fresh name.
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    beside = NewFileBeside(target);
    created = CreateFileW(beside.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  Handle out(created);
  if (!out.ok()) throw Error(Name(target) + ": cannot save: " + SystemMessage(GetLastError()));
  // Takes the error as an argument because closing and deleting can overwrite the last error. The
  // close comes first: the file was opened without sharing, and an open one could not be deleted.
  auto fail = [&](DWORD code) {
    out.close();
    DeleteFileW(beside.wstring().c_str());
    throw Error(Name(target) + ": cannot save: " + SystemMessage(code) + " (the old file is kept)");
  };
  const int64_t full_after = full_disk_after;
  uint64_t written = 0;
  while (written < data.size()) {
    DWORD chunk = DWORD(std::min<uint64_t>(data.size() - written, 1 << 20));
    // Cuts the chunk that would cross the limit, so the failure comes after a partial write, as on
    // a real disk. With a limit of 1500000 and 2 MiB of data, the writes are 1048576 and 451424
    // bytes, and the next round fails. Data of exactly 1500000 bytes is saved.
    if (full_after >= 0 && written + chunk > uint64_t(full_after)) {
      if (written >= uint64_t(full_after)) fail(ERROR_DISK_FULL);
      chunk = DWORD(uint64_t(full_after) - written);
    }
    DWORD put = 0;
    if (!WriteFile(out.get(), data.data() + written, chunk, &put, nullptr)) fail(GetLastError());
    // Without this, a write that succeeds but takes nothing would repeat forever.
    if (put == 0) fail(ERROR_DISK_FULL);
    written += put;
  }
  if (!FlushFileBuffers(out.get())) fail(GetLastError());
  // The file must be closed before the move, because it was opened without sharing.
  out.close();
  if (!MoveFileExW(beside.wstring().c_str(), target_wide.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = GetLastError();
    DeleteFileW(beside.wstring().c_str());
    DWORD attributes = GetFileAttributesW(target_wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw Error(Name(target) + ": cannot save: a folder is there");
    throw Error(Name(target) + ": cannot save: " + SystemMessage(code) + " (the old file is kept)");
  }
}

namespace {

// Asks for no read access, so a file that may not be read can still be identified. Links are
// followed to what they name, and folders open too.
bool Identity(const fs::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  Handle h(CreateFileW(path.wstring().c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  return h.ok() && GetFileInformationByHandle(h.get(), &info);
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!Identity(a, x) || !Identity(b, y)) return false;
  // The file index is unique only within its volume, so the volume's serial number must match as
  // well.
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

#else

RegularFile OpenRegularFile(const fs::path& path) {
  // The kind first, from the name, so that no device is opened; then opened
  // without waiting (a named pipe put there meanwhile does not block the
  // open) and looked at again through the descriptor.  The 64-bit calls: a
  // file of any size is opened and its size known.
  struct stat64 st;
  if (stat64(path.c_str(), &st) != 0) CannotOpen(path, errno);
  RefuseNotAFile(path, st.st_mode);
  // From here file owns the descriptor, so the exceptions below close it as they leave; while fd_
  // is -1 the destructor does nothing.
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
    // pread64 takes the position as an argument and leaves the descriptor's own offset alone, so
    // reads don't depend on the order of earlier ones.
    ssize_t n = pread64(fd_, &(*out)[start + got], length - got, off64_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      out->resize(start + got);
      // The resize may change errno, which LastReadError reads after this returns.
      errno = code;
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  out->resize(start + got);
  return true;
}

namespace {
std::string LastReadError() { return SystemMessage(errno); }
}  // namespace

void SaveFile(const fs::path& target, std::string_view data) {
  fs::path beside;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beside = NewFileBeside(target);
    // O_EXCL with O_CREAT refuses any existing name, a link included, so nothing already there is
    // written to. The mode 0666 is narrowed by the process's umask.
    fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  // ENOENT cannot mean the file here, since the call would create it; a folder on the way is
  // missing.
  if (fd < 0)
    throw Error(Name(target) + ": cannot save: " + (errno == ENOENT ? "no such folder" : SystemMessage(errno)));
  // Callers pass errno by value, so close and unlink cannot change the error that gets reported.
  // The descriptor may already be closed, which fd of -1 marks.
  auto fail = [&](int code) {
    if (fd >= 0) close(fd);
    unlink(beside.c_str());
    throw Error(Name(target) + ": cannot save: " + SystemMessage(code) + " (the old file is kept)");
  };
  // The old file's permissions carry over (a link's target's do not: the
  // link is replaced, and the new file gets the usual ones).
  struct stat old;
  if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  const int64_t full_after = full_disk_after;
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
  // The data must be on the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose contents never arrived.
  if (fsync(fd) != 0) fail(errno);
  int closed = close(fd);
  // Set before the result is tested, so that fail does not close the same number again, which
  // another thread might have been given by then.
  fd = -1;
  if (closed != 0) fail(errno);
  if (rename(beside.c_str(), target.c_str()) != 0) {
    int code = errno;
    // Gets its own message, because "the old file is kept" would be wrong when the target is a
    // folder.
    if (code == EISDIR) {
      unlink(beside.c_str());
      throw Error(Name(target) + ": cannot save: a folder is there");
    }
    fail(code);
  }
  // The rename itself reaches the disk with the folder.
  fs::path folder = target.parent_path();
  // A bare name such as "a.csv" has an empty parent path, which stands for the current folder.
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Done as far as possible: the new file is already in place, so a folder that cannot be opened
  // does not turn the save into an error.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat x, y;
  // stat follows links, so a link and the file it names compare equal. An inode number is unique
  // only on its device, so both are compared.
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

#endif

std::string ReadRegularFile(const fs::path& path, uint64_t limit) {
  const RegularFile file = OpenRegularFile(path);
  if (file.size() > limit) TooLarge(path, limit);
  std::string data;
  data.reserve(size_t(file.size()));
  // Reads until a call appends nothing rather than trusting the size from the open, so a file that
  // grew meanwhile is read to its end. For 100000 bytes the calls add 65536, 34464 and 0. Checking
  // after each piece keeps the excess over the limit to 65536 bytes at most.
  for (;;) {
    const size_t before = data.size();
    if (!file.ReadAt(before, 65536, &data)) throw Error(Name(path) + ": " + LastReadError());
    if (data.size() == before) break;
    if (data.size() > limit) TooLarge(path, limit);  // grown since it was opened
  }
  return data;
}

void RefuseSameFile(const fs::path& output, std::initializer_list<fs::path> inputs) {
  // An output that does not exist yet passes, since SameFile is then false. The check must come
  // before the save, which would replace the input.
  for (const fs::path& input : inputs)
    if (SameFile(output, input))
      throw FileRefused("the output " + Name(output) + " is the same file as the input " + Name(input));
}

bool IsDeviceName(const std::string& name) {
  // Without a dot find gives npos and the whole name is the stem; a name that starts with a dot
  // has an empty stem and is no device.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The cast matters for UTF-8 bytes above 127: where char is signed they would be negative, which
  // toupper does not accept.
  for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (stem == device) return true;
  // Also turns away stems shorter than three characters, so the substr below stays in range. "COM"
  // alone leaves an empty number and "COM10" one of two digits, and neither is a device.
  if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) return false;
  const std::string number = stem.substr(3);   // a digit, or a superscript 1, 2 or 3 in UTF-8
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
         number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace cli
