// cli/files.h under Windows: files opened, read and saved through the wide
// Win32 calls, a file's kind told from its handle.
#include "cli/files.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "cli/files_internal.h"

namespace cli {
namespace {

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
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { if (ok()) CloseHandle(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  void release() { h_ = INVALID_HANDLE_VALUE; }
 private:
  HANDLE h_;
};

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the handle's file is when it is not a file on a disk.
std::optional<NotOpened> NotAFile(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return NotOpened{NotOpened::kNamedPipe, "is a named pipe, not a file"};
    case FILE_TYPE_CHAR: return NotOpened{NotOpened::kDevice, "is a device, not a file"};
    default: return NotOpened{NotOpened::kNotAFile, "is not a file"};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return NotOpened{NotOpened::kFolder, "is a folder, not a file"};
  return std::nullopt;
}

// Refuses a handle that is not a file on a disk.
void RefuseNotAFile(const fs::path& path, HANDLE h) {
  if (std::optional<NotOpened> why = NotAFile(h)) NotOpenedAs(path, why->kind, why->reason);
}

// Errors of the file's kind, that no retry mends, are refusals (exit 2).
[[noreturn]] void CannotOpen(const fs::path& path, DWORD code) {
  if (code == ERROR_CANT_RESOLVE_FILENAME) NotOpenedAs(path, NotOpened::kLinkLoop, SystemMessage(code));
  if (code == 433)  // ERROR_NO_SUCH_DEVICE: what Wine answers for a socket
    NotOpenedAs(path, NotOpened::kDevice, "is a socket or a device, not a file");
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  NotOpenedAs(path, missing ? NotOpened::kMissing : NotOpened::kCannotOpen, SystemMessage(code));
}

}  // namespace

RegularFile OpenRegularFile(const fs::path& path) {
  // The kind first, through a handle that may not read: a named pipe opened
  // so does not wait for its writer (a folder opens so too).
  const std::wstring wide = path.wstring();
  {
    Handle look(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    if (!look.ok()) CannotOpen(path, GetLastError());
    RefuseNotAFile(path, look.get());
  }
  Handle in(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
  if (!in.ok()) CannotOpen(path, GetLastError());
  RefuseNotAFile(path, in.get());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(in.get(), &size)) NotOpenedAs(path, NotOpened::kCannotOpen, SystemMessage(GetLastError()));
  RegularFile file;
  file.handle_ = in.get();
  file.size_ = uint64_t(size.QuadPart);
  in.release();
  return file;
}

RegularFile::~RegularFile() {
  if (handle_) CloseHandle(handle_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : handle_(other.handle_), size_(other.size_) {
  other.handle_ = nullptr;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(size_, other.size_);
  return *this;
}

bool RegularFile::ReadSome(uint64_t offset, char* to, size_t length, size_t* got) const {
  OVERLAPPED at{};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD n = 0;
  const bool read = ReadFile(handle_, to, DWORD(std::min<size_t>(length, 1u << 20)), &n, &at);
  *got = read ? n : 0;
  return read || GetLastError() == ERROR_HANDLE_EOF;
}

std::string files_detail::LastReadError() { return SystemMessage(GetLastError()); }

// The end of the links as the system names it, from a handle opened without
// access, so that a named pipe is not waited on.
fs::path files_detail::SaveTarget(const fs::path& target) {
  Handle look(CreateFileW(target.wstring().c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!look.ok()) {
    const DWORD code = GetLastError();
    if (code == ERROR_CANT_RESOLVE_FILENAME)
      files_detail::RefuseSaveOver(target, {NotOpened::kLinkLoop, SystemMessage(code)});
    if (code == 433)  // ERROR_NO_SUCH_DEVICE: what Wine answers for a socket
      files_detail::RefuseSaveOver(target, {NotOpened::kDevice, "is a socket or a device, not a file"});
    return target;   // nothing there yet, or what the new file's making will say
  }
  if (std::optional<NotOpened> why = NotAFile(look.get())) files_detail::RefuseSaveOver(target, *why);
  std::wstring final(1024, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(look.get(), final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return target;
    if (n < final.size()) {
      final.resize(n);
      // "\\?\C:\..." as "C:\...": the form every call takes.
      if (final.size() > 6 && final.compare(0, 4, L"\\\\?\\") == 0 && final[5] == L':') final.erase(0, 4);
      return fs::path(final);
    }
    final.resize(n + 1);
  }
}

// A save opens its new file for itself alone: what opens for deletion is
// left over.  A save between closing its new file and renaming it loses it
// so, and says that it could not save, the old file kept.
void files_detail::RemoveStaleCopies(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = NativePath(file.filename());
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!files_detail::IsNewFileOf(NativePath(it->path().filename()), name)) continue;
    HANDLE h = CreateFileW(it->path().wstring().c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

using files_detail::NewFile;

namespace {
HANDLE Of(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

bool NewFile::Create(const fs::path& file) {
  for (int attempt = 0; attempt < 100 && handle_ == -1; ++attempt) {
    path_ = files_detail::NewFileBeside(file);
    handle_ = reinterpret_cast<intptr_t>(CreateFileW(path_.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle_ == -1 && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle_ == -1) {
    problem_ = SystemMessage(GetLastError());
    return false;
  }
  made_ = true;
  return true;
}

bool NewFile::Write(const char* data, size_t length, size_t* put) {
  DWORD n = 0;
  if (!WriteFile(Of(handle_), data, DWORD(length), &n, nullptr)) {
    problem_ = SystemMessage(GetLastError());
    return false;
  }
  *put = n;
  return true;
}

bool NewFile::Flush() {
  SetLastError(ERROR_WRITE_FAULT);   // what a flush a test refused says
  if (files_detail::Flush([&] { return FlushFileBuffers(Of(handle_)) != 0; })) return true;
  problem_ = SystemMessage(GetLastError());
  return false;
}

// Closed first: a file open for writing is not moved.
bool NewFile::Replace(const fs::path& file) {
  CloseHandle(Of(handle_));
  handle_ = -1;
  if (!MoveFileExW(path_.wstring().c_str(), file.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    problem_ = SystemMessage(GetLastError());
    return false;
  }
  replaced_ = true;
  return true;
}

bool NewFile::Finish() { return true; }   // closed before its move, which wrote through

void NewFile::Discard() {
  if (handle_ != -1) CloseHandle(Of(handle_));
  handle_ = -1;
  if (made_ && !replaced_) DeleteFileW(path_.wstring().c_str());
  made_ = false;
}

namespace {

bool Identity(const fs::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  Handle h(CreateFileW(path.wstring().c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  return h.ok() && GetFileInformationByHandle(h.get(), &info);
}

}  // namespace

// Letters compared as the file system compares names: without regard to
// case, by the system's own table of capitals.
bool SameName(const fs::path& a, const fs::path& b) {
  const std::wstring x = files_detail::FullName(a).wstring(), y = files_detail::FullName(b).wstring();
  return CompareStringOrdinal(x.c_str(), int(x.size()), y.c_str(), int(y.size()), TRUE) == CSTR_EQUAL;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!Identity(a, x) || !Identity(b, y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace cli
