#include "cli/cli.h"

#include "cli/files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "ostrel/version.h"

namespace cli {

const char* const kExitCodes =
    "Exit status: 0 done; 1 the work failed (the message on standard error names\n"
    "the file, and the line where there is one); 2 the command line is wrong, or\n"
    "names a file that cannot be used (a folder, a device, an output that is one of\n"
    "the inputs).\n";

int Run(const char* tool, const std::function<int()>& body) {
  try {
    return body();
  } catch (const FileRefused& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return kExitUsage;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, e.what(), tool);
    return kExitUsage;
  } catch (const std::filesystem::filesystem_error& e) {
    // "filesystem error: <op>: <reason> [<path>]" is the library's wording;
    // keep the reason and the paths, in the platform's form.
    std::string message = e.code().message();
    if (!e.path1().empty()) message += ": " + NativePath(e.path1());
    if (!e.path2().empty()) message += ", " + NativePath(e.path2());
    std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", tool);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", tool);
  }
  return kExitFailed;
}

bool IsHelp(std::string_view arg) {
#if defined(_WIN32)
  if (arg == "/?") return true;
#endif
  return arg == "--help" || arg == "-h";
}

bool IsVersion(std::string_view arg) { return arg == "--version"; }

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

int PrintUsage(const std::string& usage) {
  std::fputs(usage.c_str(), stdout);
  return kExitOk;
}

int PrintVersion(const char* tool) {
  std::printf("%s (Ostrel gauge pack) %s\n", tool, OSTREL_VERSION);
  return kExitOk;
}

std::string OptionValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw UsageError(std::string(argv[i]) + " needs a value");
  return argv[++i];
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
  if (text.size() > start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X'))
    base = 16, start += 2;
  if (start >= text.size()) throw refuse();
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw refuse();
    value = value * base + digit;
    if (value > (uint64_t(1) << 62)) throw refuse();  // far beyond any range asked for
  }
  int64_t signed_value = negative ? -int64_t(value) : int64_t(value);
  if (signed_value < min || signed_value > max) throw refuse();
  return signed_value;
}

double Real(const std::string& text, const std::string& what) {
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || (text[0] != '-' && text[0] != '+' && !std::isdigit((unsigned char)text[0]) &&
                               text[0] != '.' && text != "nan" && text != "inf"))
    throw Error(what + " must be a number, not " + text);
  if (errno == ERANGE && std::isinf(value)) throw Error(what + " is too large for a number: " + text);
  return value;
}

std::string NativePath(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy.make_preferred();
#if defined(_WIN32)
  // In the ANSI code page, as the command line gave it and as the host's
  // file calls and the console take it: path::string() gives UTF-8, which
  // they misread beyond ASCII.
  const std::wstring wide = copy.wstring();
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
#else
  return copy.string();
#endif
}

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i) {
  unsigned char c = s[i];
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path) {
  const std::string text = ReadRegularFile(path, kTextFileLimit);
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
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
    if (n == 0 || control || c == 0x7F)
      throw Error(At(path, int(lines.size()), "not a text file (a byte 0x" +
                                                  std::string(1, "0123456789abcdef"[c >> 4]) +
                                                  "0123456789abcdef"[c & 15] + " that text does not hold)"));
    lines.back().append(text, i, n);
    i += n;
  }
  if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace cli
