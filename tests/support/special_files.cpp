#include "tests/support/special_files.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace fs = std::filesystem;

namespace {

std::string UniqueBase() {
  static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = getpid();
#endif
  return "/tmp/ostrel_special_" + std::to_string(pid) + "_" + std::to_string(counter++);
}

#if defined(_WIN32)

// The Unix path of a file under Wine ("" elsewhere): its folder's, which
// exists, and its name.
std::string UnixPath(const fs::path& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
  if (!convert) return "";
  const fs::path absolute = fs::absolute(path);
  char* folder = convert(absolute.parent_path().wstring().c_str());
  if (!folder) return "";
  std::string unix_path = std::string(folder) + "/" + absolute.filename().string();
  HeapFree(GetProcessHeap(), 0, folder);
  return unix_path;
}

// Whether there is a file of that name, of any kind: Wine answers a named
// pipe with "invalid parameter" and a loop of links with "cannot resolve".
bool Listed(const fs::path& path) {
  if (GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Runs a Unix program with its arguments, then waits until `path` is there
// (or is not), unless told not to: Wine hands back a Unix program's process
// before it has run.
bool RunUnix(const std::string& program, const std::vector<std::string>& arguments, const fs::path& path,
             std::optional<bool> listed) {
  std::string line = program;
  for (const std::string& a : arguments) {
    if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) return false;
    line += " " + a;
  }
  std::vector<char> command(line.begin(), line.end());
  command.push_back(0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(("Z:" + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (!listed) return true;
  for (int i = 0; i < 1000; ++i) {
    if (Listed(path) == *listed) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

fs::path WindowsPath(const std::string& unix_path) {
  fs::path p = "Z:" + unix_path;
  return p.make_preferred();
}

#endif

}  // namespace

SpecialFile::SpecialFile(Kind kind) : unix_base_(UniqueBase()) {
#if defined(_WIN32)
  if (UnixPath("C:\\").empty()) return;   // not under Wine
  if (kind == kNamedPipe || kind == kDevice) {
    path_ = WindowsPath(unix_base_);
    made_ = kind == kNamedPipe ? RunUnix("/usr/bin/mkfifo", {unix_base_}, path_, true)
                               : RunUnix("/bin/mknod", {unix_base_, "c", "1", "3"}, path_, true);
  } else {
    path_ = WindowsPath(unix_base_ + ".a");
    // Each link is found only once the other is there (a link to nothing is
    // no file to Windows): both are started, then the loop waited for.
    RunUnix("/bin/ln", {"-s", unix_base_ + ".b", unix_base_ + ".a"}, path_, std::nullopt);
    made_ = RunUnix("/bin/ln", {"-s", unix_base_ + ".a", unix_base_ + ".b"}, WindowsPath(unix_base_ + ".b"), true) &&
            Listed(path_);
  }
#else
  if (kind == kNamedPipe || kind == kDevice) {
    path_ = unix_base_;
    made_ = kind == kNamedPipe ? mkfifo(unix_base_.c_str(), 0600) == 0
                               : mknod(unix_base_.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  } else {
    path_ = unix_base_ + ".a";
    made_ = symlink((unix_base_ + ".b").c_str(), (unix_base_ + ".a").c_str()) == 0 &&
            symlink((unix_base_ + ".a").c_str(), (unix_base_ + ".b").c_str()) == 0;
  }
#endif
}

SpecialFile::~SpecialFile() {
  if (!made_ && path_.empty()) return;
#if defined(_WIN32)
  // One rm for all: once one link of a loop is gone the other points to
  // nothing, which Windows does not see; the rm goes on to it regardless.
  RunUnix("/bin/rm", {"-f", unix_base_, unix_base_ + ".b", unix_base_ + ".a"}, path_, false);
#else
  for (const std::string& name : {unix_base_, unix_base_ + ".a", unix_base_ + ".b"}) unlink(name.c_str());
#endif
}

TestLink::TestLink(const fs::path& to, const fs::path& at) : at_(fs::absolute(at)) {
#if defined(_WIN32)
  const std::string unix_path = UnixPath(at);
  std::string target = to.generic_string();
  if (to.is_absolute()) target = UnixPath(to);
  made_ = !unix_path.empty() && !target.empty() && RunUnix("/bin/ln", {"-s", target, unix_path}, at, true);
#else
  std::error_code error;
  fs::create_symlink(to, at, error);
  made_ = !error;
#endif
}

TestLink::~TestLink() {
#if defined(_WIN32)
  const std::string unix_path = UnixPath(at_);
  if (!unix_path.empty() && Listed(at_)) RunUnix("/bin/rm", {"-f", unix_path}, at_, false);
#else
  std::error_code ignored;
  fs::remove(at_, ignored);
#endif
}

}  // namespace testing_support
