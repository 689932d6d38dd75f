/*
 * Opens gauge modules as shared libraries, looks up their symbols and bitmaps, and lets the host
 * hear of their DisableThreadLibraryCalls. The preprocessor picks one of two implementations of
 * the same functions, one on the Windows loader and one on dlopen. The pointer Open returns is
 * what the other functions take as `library`, until Close releases it. Bitmap bytes are handed out
 * as pointers into the loaded module, not copies, so they must not be used after Close.
 */
#include "host/library.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host::library {

#if defined(_WIN32)

namespace {

// One observer serves the whole process: each ObserveThreadLibraryCalls replaces it for the
// modules patched earlier too.
void (*thread_calls_observer)(void*) = nullptr;

BOOL WINAPI ObservedDisableThreadLibraryCalls(HMODULE module) {
  if (thread_calls_observer) thread_calls_observer(module);
  // Only the observed module's import slot is redirected, so this call, made through the host's
  // own import, reaches the system's function.
  return DisableThreadLibraryCalls(module);
}

// The system's message for the last error.  It is formatted without inserts
// (there are no arguments to give), so a placeholder such as "%1" in it stands
// for the file, as in "Bad EXE format for %1.", and is replaced by its name.
std::string LastError(const std::string& path) {
  // Read before any other system call can overwrite it.
  DWORD code = GetLastError();
  char text[512] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                 text, sizeof text, nullptr);
  std::string message = text;
  // System messages end in a line break. If formatting failed, text is still empty and the bare
  // number is reported below.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  // "%1" becomes the path, any other number such as "%2" is removed, and a "%" without digits
  // stays. The search resumes after the inserted text, so a "%" within the path is not expanded.
  for (size_t at = message.find('%'); at != std::string::npos; at = message.find('%', at)) {
    size_t end = at + 1;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end == at + 1) { ++at; continue; }
    std::string insert = message.compare(at, end - at, "%1") == 0 ? path : "";
    message.replace(at, end - at, insert);
    at += insert.size();
  }
  return message + " (system error " + std::to_string(code) + ")";
}

// A path in UTF-8, as messages show it.
std::string Narrow(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

void* Open(const std::filesystem::path& path, std::string& error) {
  // Keeps a failed load from stopping the host with a system dialog; the mode is process-wide, so
  // the old one is put back.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(path.c_str());
  SetErrorMode(old_mode);
  if (!module) error = LastError(Narrow(path));
  return module;
}

void Close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* Symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* Handle(void* library) { return library; }

bool FindBitmap(void* library, int number, const uint8_t*& data, size_t& size) {
  HMODULE module = static_cast<HMODULE>(library);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(2));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return false;
  data = static_cast<const uint8_t*>(LockResource(loaded));
  size = SizeofResource(module, found);
  return data != nullptr;
}

// Points the module's import of KERNEL32!DisableThreadLibraryCalls at the
// observer above, so the host sees the call in both builds.
void ObserveThreadLibraryCalls(void* library, void (*observer)(void*)) {
  thread_calls_observer = observer;
  auto* base = static_cast<uint8_t*>(library);
  // An HMODULE is the address the image is mapped at, so the headers and import tables are reached
  // by adding their relative addresses to it.
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
    // The loader overwrites FirstThunk with function addresses; OriginalFirstThunk still leads to
    // the names. The two arrays run in parallel, so both pointers advance together.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal has no name to compare.
      if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), "DisableThreadLibraryCalls") != 0) continue;
      DWORD old_protect;
      // The import table may lie in a read-only page, where the store would fault.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old_protect);
      slots->u1.Function = reinterpret_cast<DWORD>(&ObservedDisableThreadLibraryCalls);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old_protect, &old_protect);
    }
  }
}

#else  // native

extern "C" void Win32ShimObserveThreadLibraryCalls(void (*observer)(void* module));

void* Open(const std::filesystem::path& path, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
  // call; RTLD_LOCAL keeps one module's symbols from satisfying another's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) error = dlerror();
  return library;
}

void Close(void* library) { dlclose(library); }

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

void* Handle(void* library) { return library; }

bool FindBitmap(void* library, int number, const uint8_t*& data, size_t& size) {
  struct Row {
    int32_t        number;
    const uint8_t* bytes;
    uint32_t       size;
  };
  // Without the table dlsym gives null and the loop finds nothing; a row with null bytes ends the
  // table.
  auto* row = static_cast<const Row*>(dlsym(library, "NativeBitmaps"));
  constexpr size_t kFileHeader = 14;  // "BM", sizes, offset: not in a resource
  for (; row && row->bytes; ++row) {
    if (row->number != number) continue;
    // The rows hold whole BMP files, so a 118-byte row yields 104 bytes starting at the info
    // header.
    if (row->size < kFileHeader || row->bytes[0] != 'B' || row->bytes[1] != 'M') return false;
    data = row->bytes + kFileHeader;
    size = row->size - kFileHeader;
    return true;
  }
  return false;
}

void ObserveThreadLibraryCalls(void*, void (*observer)(void*)) {
  Win32ShimObserveThreadLibraryCalls(observer);
}

#endif

}  // namespace host::library
