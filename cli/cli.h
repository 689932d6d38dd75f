/*
** What every command-line tool of the pack does the same way.
**
**   int Main(int argc, char** argv) {          // the arguments in UTF-8
**     return cli::Run("mytool", [&]() -> int {   // int: *done is one, kExitOk an ExitCode
**       cli::CommandLine line("mytool", {"[options] FILE"}, "What it does.");   // cli/options.h
**       line.Option({"--size"}, "N", "how large", [&](const std::string& v) { size = cli::Integer(v, 1, 100, "--size"); });
**       if (std::optional<int> done = line.Parse(argc, argv)) return *done;    // --help, --version
**       auto lines = cli::ReadTextLines(path);        // throws cli::Error naming the file
**       throw cli::Error(cli::At(path, 12, "no such table"));
**       return cli::kExitOk;
**     });
**   }
**   OSTREL_TOOL_MAIN(Main)                      // main, or wmain under Windows
**
** The habits:
**   --help, -h (and /? under Windows) print the usage on standard output and
**   exit 0; --version prints "<tool> (Ostrel gauge pack) <version>" on
**   standard output and exits 0.
**   Errors go to standard error as "<tool>: <message>", a message about a
**   place in a file as "<file>:<line>: <what>"; cli::Run adds the hint to
**   quote a path with spaces when the arguments hold one split apart.
**   Exit status: 0 done (kExitOk), 1 the work failed (kExitFailed: a file, a
**   module, a line of input; every exception, filesystem errors included,
**   ends here), 2 the command line is wrong (kExitUsage: the message, then a
**   pointer to --help), or names a file the tool must not use: a folder, a
**   named pipe, a device, a loop of links where a file is read, an output
**   that is one of the inputs (cli::FileRefused, the message alone).  A file
**   that is missing or cannot be read is exit 1, and so is a report that
**   could not be written (cli::OutputWritten).  kExitCodes is the usage's
**   paragraph saying so.
**   Reading and saving files for a user: cli/files.h.
**
** Paths: every std::string that holds a path is UTF-8, under Windows too,
** where the tools take their wide command line (wmain, linked with
** -municode) and convert it.  A path is made from such a string with
** cli::Path, never by std::filesystem::path's own conversion, which reads
** the bytes in another code page; a file is opened through a
** std::filesystem::path or cli::OpenFile, never by a narrow name.  Text
** naming files goes out through cli::Print or cli::Write: UTF-16 to a
** console, UTF-8 to a file or pipe.
**
** Where the simulator is: cli::SimulatorFolder(), one rule for every tool:
** the current folder when its gauges/ holds a module of the pack, else the
** nearest of the program's own folder and those above it whose gauges/
** does; a pack unpacked one level too deep is said on standard error.
**
** Started by a double-click (the tool alone on its console), a tool waits
** for Enter before its window closes (cli::WideMain).
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The exit-status paragraph of a usage text.
extern const char* const kExitCodes;

// The work failed: reported as "<tool>: <what>", exit 1.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line is wrong: reported as "<tool>: <what>" and a pointer to
// --help, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line names a file the tool must not use (cli/files.h):
// reported as "<tool>: <what>", exit 2, without the pointer to --help.
struct FileRefused : UsageError {
  using UsageError::UsageError;
};

// Runs a tool's work: returns what body returns, or reports what it throws
// (any exception) on standard error and returns its exit code.
int Run(const char* tool, const std::function<int()>& body);

// What a tool printed has reached `out` (its standard output): status when
// it has; else, a full disk under "> report.txt" or a closed pipe, says so
// on err and returns the larger of status and failed, so that a report cut
// short never ends in success.  cli::Run asks so of stdout.
int OutputWritten(const char* tool, std::FILE* out, std::FILE* err, int status, int failed);

bool IsHelp(std::string_view arg);     // --help, -h; /? under Windows too
bool IsVersion(std::string_view arg);  // --version
bool IsOption(std::string_view arg);   // anything else starting with '-' (but "-" alone)

// Print to standard output and return kExitOk.
int PrintUsage(const std::string& usage);
int PrintVersion(const char* tool);

// argv[i + 1], the value of option argv[i], moving i on; a UsageError when
// it is missing.
std::string OptionValue(int argc, char** argv, int& i);

// "<file>:<line>: <message>"
std::string At(const std::string& file, int line, const std::string& message);

// Numbers as a user writes them: decimal, or hexadecimal after 0x; the whole
// text must be the number.  Out of [min, max] or not a number: Error naming
// `what` and the range.
int64_t Integer(const std::string& text, int64_t min, int64_t max, const std::string& what);
// A decimal number; nan and inf are taken, a finite number too large for a
// double is not.
double Real(const std::string& text, const std::string& what);

// "0x" and the value in lower-case hexadecimal, padded with zeros to at
// least `digits` digits: how the host, the file formats, the tools and the
// tests write a token, an event, an address or an offset.
std::string Hex(uint64_t value, int digits = 0);

// A path as the platform writes it (backslashes under Windows), in UTF-8.
std::string NativePath(const std::filesystem::path& path);

// The path a UTF-8 string names.
std::filesystem::path Path(std::string_view utf8);

// std::fopen for a UTF-8 path (_wfopen under Windows).
std::FILE* OpenFile(const std::string& path, const char* mode);

// UTF-8 text to standard output or error: to a console as UTF-16, which it
// shows whatever its code page; elsewhere as the bytes.  Print formats as
// std::printf does first: C99's conversions under Windows too (MinGW's
// C++ library formats them itself, where the plain printf check would take
// msvcrt's older set and flag %zu).
void Write(std::FILE* stream, std::string_view text);
int Print(std::FILE* stream, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Text as a user's text files hold it on this system: under Windows every
// line end CR LF (the era's Notepad shows an LF-only file as one line), a
// CR LF already there staying one line end; elsewhere the text as it is.
std::string PlatformLineEnds(std::string_view text);

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder();

// The module file a user names: the name as given, or when nothing is
// there and it lacks the module suffix (.gau; natively .so), the name with
// it, as panel.cfg names gauges without it.
std::filesystem::path ModulePath(const std::string& given);

// Whether folder holds a module file of the pack.
bool HoldsPackModules(const std::filesystem::path& folder);

// What the rule finds, and when the pack looks unpacked one level too deep
// (in a folder named like the archive, ostrel-gauges-..., or in a folder
// that holds only what the archive unpacks, whose parent has a gauges
// folder too), the note that says which folder was taken and where
// gauges/ and the pack's folder belong.
struct SimulatorPlace {
  std::filesystem::path folder;
  std::string nested;   // empty when nothing looks amiss
};

// The rule on the folders given: current when its gauges/ holds a module of
// the pack, else the nearest of program's folder and those above it whose
// gauges/ does.  nullopt when none does.
std::optional<SimulatorPlace> FindSimulatorFolder(const std::filesystem::path& current,
                                                  const std::filesystem::path& program);

// The rule on this process's current folder and program; a note on a
// nested unpack goes to standard error, once, as "<tool>: note: ...".
std::optional<std::filesystem::path> SimulatorFolder();

// The name messages of cli give the tool (cli::Run and cli::CommandLine
// set it).
void NameTool(const std::string& tool);

// A hint for arguments that a path with spaces, unquoted, was split into:
// " (a path with spaces goes in double quotes: "<path>")" when some of them
// in a row, joined by spaces, name something that exists (relative to
// folder when one is given, else to the current folder); else "".
std::string QuoteHint(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {});

// The entry point behind OSTREL_TOOL_MAIN under Windows: the wide arguments
// in UTF-8 to body, with console output in UTF-8 while it runs.
int WideMain(int argc, wchar_t** argv, int (*body)(int, char**));

// The lines of a text file (line ends LF or CR LF): a UTF-8 byte-order mark
// at the start is dropped; a file holding a NUL byte, another control
// character than tab, or bytes that are not UTF-8 is refused, naming the line,
// without echoing it.  Error naming the file when it cannot be read, or is
// larger than kTextFileLimit; FileRefused when it is not a regular file.
constexpr uint64_t kTextFileLimit = 16 << 20;
std::vector<std::string> ReadTextLines(const std::string& path);

}  // namespace cli

#if defined(_WIN32)
#define OSTREL_TOOL_MAIN(body) \
  extern "C" int wmain(int argc, wchar_t** argv) { return ::cli::WideMain(argc, argv, body); }
#else
#define OSTREL_TOOL_MAIN(body) \
  int main(int argc, char** argv) { return body(argc, argv); }
#endif
