#include "cli/cli.h"

#include "cli/files.h"
#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "ostrel/modules.h"
#include "ostrel/version.h"

namespace cli {

// A plain pointer to a literal is set before any dynamic initialisation, so a global usage string
// in another source file can be built from it.
const char* const kExitCodes =
    "Exit status: 0 done; 1 the work failed (the message on standard error names\n"
    "the file, and the line where there is one); 2 the command line is wrong, or\n"
    "names a file that cannot be used (a folder, a device, an output that is one of\n"
    "the inputs).\n";

namespace {

// A message as reported: with the hint to quote a path when the arguments
// were a path with spaces split apart (cli::QuoteHint), from every tool.
std::string Reported(const std::string& message) {
  if (message.find("goes in double quotes") != std::string::npos) return message;
  return message + QuoteHint(GivenArguments(), GivenFolder());
}

}  // namespace

int OutputWritten(const char* tool, std::FILE* out, std::FILE* err, int status, int failed) {
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return status;
  Print(err, "%s: its output could not be written%s\n", tool, errno == ENOSPC ? ": the disk is full" : "");
  return status > failed ? status : failed;
}

namespace {

// What Run reports of what body throws, and its exit status.
int Reporting(const char* tool, const std::function<int()>& body) {
  try {
    return body();
  } catch (const FileRefused& e) {
    Print(stderr, "%s: %s\n", tool, Reported(e.what()).c_str());
    return kExitUsage;
  } catch (const UsageError& e) {
    Print(stderr, "%s: %s\nTry '%s --help'.\n", tool, Reported(e.what()).c_str(), tool);
    return kExitUsage;
  } catch (const std::filesystem::filesystem_error& e) {
    // "filesystem error: <op>: <reason> [<path>]" is the library's wording;
    // keep the reason and the paths, in the platform's form.
    std::string message = e.code().message();
    if (!e.path1().empty()) message += ": " + NativePath(e.path1());
    if (!e.path2().empty()) message += ", " + NativePath(e.path2());
    Print(stderr, "%s: %s\n", tool, Reported(message).c_str());
  } catch (const std::bad_alloc&) {
    Print(stderr, "%s: out of memory\n", tool);
  } catch (const std::exception& e) {
    Print(stderr, "%s: %s\n", tool, Reported(e.what()).c_str());
  } catch (...) {
    Print(stderr, "%s: unexpected failure\n", tool);
  }
  return kExitFailed;
}

}  // namespace

int Run(const char* tool, const std::function<int()>& body) {
  NameTool(tool);
  return OutputWritten(tool, stdout, stderr, Reporting(tool, body), kExitFailed);
}

bool IsHelp(std::string_view arg) {
#if defined(_WIN32)
  if (arg == "/?") return true;
#endif
  return arg == "--help" || arg == "-h";
}

bool IsVersion(std::string_view arg) { return arg == "--version"; }

// True for "--help" and for "-5" as well, so callers test IsHelp and IsVersion first.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

int PrintUsage(const std::string& usage) {
  // Write rather than Print, so that a percent sign in the usage is not taken as a format.
  Write(stdout, usage);
  return kExitOk;
}

int PrintVersion(const char* tool) {
  Print(stdout, "%s (Ostrel gauge pack) %s\n", tool, OSTREL_VERSION);
  return kExitOk;
}

// Takes the next argument whatever it looks like, even one starting with '-'. As i moves on, the
// caller's loop does not meet the value again as an argument.
std::string OptionValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw UsageError(std::string(argv[i]) + " needs a value");
  return argv[++i];
}

std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", digits < 0 ? 0 : digits > 16 ? 16 : digits,
                static_cast<unsigned long long>(value));
  return text;
}

std::string At(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

int64_t Integer(const std::string& text, int64_t min, int64_t max, const std::string& what) {
  auto refuse = [&] {
    return Error(what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                 ", not " + text);
  };
  size_t start = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) negative = text[0] == '-', start = 1;
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" stays in base 10 and is refused at
  // the 'x'.
  if (text.size() > start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X'))
    base = 16, start += 2;
  // Refuses an empty text or a lone sign, which the loop below would pass as 0.
  if (start >= text.size()) throw refuse();
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw refuse();
    // Past 2^62 is far beyond any range asked for; refused before the product
    // could wrap around to a small number.
    if (value > ((uint64_t(1) << 62) - digit) / base) throw refuse();
    // "0x1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * base + digit;
  }
  // The check in the loop keeps value at or below 2^62, so neither the conversion nor the negation
  // can overflow.
  int64_t signed_value = negative ? -int64_t(value) : int64_t(value);
  if (signed_value < min || signed_value > max) throw refuse();
  return signed_value;
}

double Real(const std::string& text, const std::string& what) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would be
  // mistaken for one from this call.
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  // strtod skips leading blanks and stops at the first character it cannot use. The test of the
  // first character refuses " 5", and *end refuses "5x".
  if (text.empty() || *end || (text[0] != '-' && text[0] != '+' && !std::isdigit((unsigned char)text[0]) &&
                               text[0] != '.' && text != "nan" && text != "inf"))
    throw Error(what + " must be a number, not " + text);
  // ERANGE can also mean a number too close to zero. Only overflow is refused: "1e999" throws,
  // while "1e-999" comes back as zero or nearly so. A written "inf" does not set errno and passes.
  if (errno == ERANGE && std::isinf(value)) throw Error(what + " is too large for a number: " + text);
  return value;
}

std::string NativePath(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy.make_preferred();
  const std::u8string text = copy.u8string();
  // u8string() may yield char8_t, which does not convert to std::string, so the bytes are copied
  // one by one.
  return std::string(text.begin(), text.end());
}

std::filesystem::path Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
#if defined(_WIN32)
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(Path(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

#if defined(_WIN32)
namespace {

// Text in UTF-8: as it is when it is UTF-8 already; else (a message of
// Windows' own, in the ANSI code page) converted from that code page.
std::string InUtf8(std::string_view text) {
  if (text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0)
    return std::string(text);
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), size);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace
#endif

void Write(std::FILE* stream, std::string_view given) {
#if defined(_WIN32)
  // A console shows UTF-16 written to it as it is; bytes it would read in
  // its own code page.  Anything else (a file, a pipe) gets UTF-8, text of
  // Windows' own in its ANSI code page too.
  const std::string utf8 = InUtf8(given);
  const std::string_view text = utf8;
  const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : stream == stderr ? STD_ERROR_HANDLE : 0;
  HANDLE handle = which ? GetStdHandle(which) : nullptr;
  DWORD mode = 0;
  if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    std::fflush(stream);
    DWORD written = 0;
    if (WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr)) return;
  }
#else
  const std::string_view text = given;
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Formats twice, first only to measure and then into a string of that size. The first pass uses up
// args, hence the copy. A formatting error writes nothing and returns the negative size.
int Print(std::FILE* stream, const char* format, ...) {
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  Write(stream, text);
  return size;
}

// For "a\nb\r\n" both line ends come out as CR LF: the CR before an LF is skipped and written
// again with the LF. A CR standing alone is kept.
std::string PlatformLineEnds(std::string_view text) {
#if !defined(_WIN32)
  return std::string(text);
#endif
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF writes it
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
  std::wstring name(512, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (got == 0) return {};
    // A name that does not fit is cut and the full buffer size returned, so only a smaller result
    // is complete. Otherwise the buffer doubles, 512 to 1024 and on.
    if (got < name.size()) {
      name.resize(got);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
#else
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
#endif
}

std::filesystem::path ModulePath(const std::string& given) {
  const std::filesystem::path path = Path(given);
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) || path.extension() == ostrel::kModuleSuffix)
    return path;
  std::filesystem::path with = path;
  with += ostrel::kModuleSuffix;
  return std::filesystem::exists(with, error) ? with : path;
}

bool HoldsPackModules(const std::filesystem::path& folder) {
  std::error_code error;
  for (const char* module : ostrel::kPackModules)
    if (std::filesystem::is_regular_file(folder / (std::string(module) + ostrel::kModuleSuffix), error)) return true;
  return false;
}

namespace {

std::string tool_name = "tool";

constexpr const char* kPackFolder = "Ostrel gauge pack";

bool NamedLikeTheArchive(const std::filesystem::path& folder) {
  std::string name = NativePath(folder.filename());
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name.rfind("ostrel-gauges", 0) == 0;
}

}  // namespace

void NameTool(const std::string& tool) { tool_name = tool; }

std::optional<SimulatorPlace> FindSimulatorFolder(const std::filesystem::path& current,
                                                  const std::filesystem::path& program) {
  std::optional<std::filesystem::path> found;
  if (!current.empty() && HoldsPackModules(current / "gauges")) found = current;
  for (std::filesystem::path folder = program; !found && !folder.empty(); folder = folder.parent_path()) {
    if (HoldsPackModules(folder / "gauges")) found = folder;
    if (folder == folder.parent_path()) break;
  }
  if (!found) return std::nullopt;
  SimulatorPlace place{*found, ""};
  // A pack unpacked one level too deep: inside a folder of the archive's
  // name (as Explorer's "Extract all" proposes), or inside a folder whose
  // parent has a gauges folder of its own.
  const std::filesystem::path above = found->parent_path();
  std::error_code error;
  const bool archive_name = NamedLikeTheArchive(*found);
  // A simulator's own folder holds more than what the archive unpacks.
  bool only_the_pack = true;
  for (std::filesystem::directory_iterator it(*found, error), end; !error && it != end; it.increment(error)) {
    const std::string name = NativePath(it->path().filename());
    only_the_pack = only_the_pack && (name == "gauges" || name == kPackFolder);
  }
  const bool gauges_above =
      only_the_pack && above != *found && std::filesystem::is_directory(above / "gauges", error);
  if (archive_name || gauges_above) {
#if defined(_WIN32)
    const char* sep = "\\";
#else
    const char* sep = "/";
#endif
    place.nested = "took " + NativePath(*found) + " as the simulator's folder, but " +
                   (archive_name ? "it is named like the pack's archive"
                                 : "the folder above it, " + NativePath(above) + ", has a gauges" + sep + " folder too") +
                   ": the archive looks unpacked one level too deep. If " + NativePath(above) +
                   " is the simulator's folder, gauges" + sep + " and Ostrel gauge pack" + sep +
                   " belong there: unpack the archive into " + NativePath(above) + " itself.";
  }
  return place;
}

std::optional<std::filesystem::path> SimulatorFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  const std::optional<SimulatorPlace> place = FindSimulatorFolder(error ? std::filesystem::path() : current,
                                                                  ProgramFolder());
  if (!place) return std::nullopt;
  static bool told = false;
  if (!place->nested.empty() && !told) {
    told = true;
    Print(stderr, "%s: note: %s\n", tool_name.c_str(), place->nested.c_str());
  }
  return place->folder;
}

int WideMain(int argc, wchar_t** argv, int (*body)(int, char**)) {
#if defined(_WIN32)
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring wide = argv[i];
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), text.data(), size, nullptr, nullptr);
    arguments.push_back(std::move(text));
  }
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // Standard error unbuffered, as the C standard has it: the Windows run-time
  // buffers it when it is not a console, so that warnings redirected to a
  // file or a pipe would come only at the end.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // What a tool prints with printf reaches a console in UTF-8 too; the
  // console's own code page is put back afterwards.
  static UINT saved = 0;
  saved = GetConsoleOutputCP();
  if (saved) {
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(saved); });
  }
  const int status = body(argc, pointers.data());
  std::fflush(stdout);
  std::fflush(stderr);
  // Started from Explorer, the tool owns its console alone, which closes
  // with it: what it printed stays until Enter.  From a console window (or
  // with its input or output elsewhere) it never waits.
  DWORD processes[2];
  DWORD mode = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(in, &mode) &&
      GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    Write(stdout, "\nPress Enter to close this window.\n");
    FlushConsoleInputBuffer(in);
    wchar_t line[64];
    DWORD got = 0;
    ReadConsoleW(in, line, 64, &got, nullptr);
  }
  return status;
#else
  (void)argc, (void)argv;
  return body(0, nullptr);
#endif
}

std::string QuoteHint(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  for (size_t first = 0; first < arguments.size(); ++first) {
    std::string joined = arguments[first];
    for (size_t last = first + 1; last < arguments.size(); ++last) {
      joined += " " + arguments[last];
      std::error_code error;
      if (std::filesystem::exists(folder.empty() ? Path(joined) : folder / Path(joined), error))
        return " (a path with spaces goes in double quotes: \"" + joined + "\")";
    }
  }
  return "";
}

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i) {
  unsigned char c = s[i];
  // The top bits of the first byte give the length: 0xE2 & 0xF0 is 0xE0, so 3. A continuation
  // byte, 0x80 to 0xBF, cannot start a sequence and gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // 0xC0 and 0xC1 could only encode characters that fit in one byte. The size test also keeps the
  // loop below inside the string.
  if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path) {
  const std::string text = ReadRegularFile(Path(path), kTextFileLimit);
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const bool binary = text.find('\0') != std::string::npos;
  std::vector<std::string> lines(1);
  while (i < text.size()) {
    unsigned char c = text[i];
    if (c == '\n') {
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
      ++i;
      continue;
    }
    size_t n = Utf8Length(text, i);
    bool control = c < 0x20 && c != '\t' && c != '\r';
    // Text in another encoding (Notepad's ANSI) is said as such; a file with
    // a NUL byte (UTF-16 among them) is no text of the tools' at all.
    if (n == 0 && c >= 0x80 && !binary)
      throw Error(At(path, int(lines.size()), "not UTF-8 (a byte " + Hex(c, 2) +
                                                  " that UTF-8 does not hold there): save the file as UTF-8 "
                                                  "(in Notepad: Save as, Encoding UTF-8)"));
    if (n == 0 || control || c == 0x7F)
      throw Error(At(path, int(lines.size()), "not a text file (a byte " + Hex(c, 2) + " that text does not hold)"));
    lines.back().append(text, i, n);
    i += n;
  }
  if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace cli
