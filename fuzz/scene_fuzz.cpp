// libFuzzer target for the scene language (host/scene.h): the reader and the
// dispatch of each line to a target.
//
// Input: any bytes, written as a scene file (in $TMPDIR, /tmp by default)
// and read with scene::Read, as gaugeview and the bench read one.  A broken
// invariant traps:
//   - a file the reader refuses is refused with a cli::Error that names the
//     file and a line of it, and nothing else;
//   - a script it reads has its lines in order, each a known command with as
//     many arguments as the command takes; written out again, one line a
//     command, it reads back the same, and each such line passes CheckLine;
//   - each line, run against a target that records what it is asked, either
//     is refused at its line (a command that needs a gauge before any
//     module, or the target's own refusal, passed on with the file and line)
//     or makes exactly the one call its command stands for, with the values
//     a model of the arguments (written apart from the reader: whole numbers
//     in range, decimal or 0x, any double, on/off, a copy's destination
//     inside the folder) gives for the line's words.
// The target refuses a shot whose caption holds "refuse", and a copy of a
// file named "missing..." as the file system would.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "cli/cli.h"
#include "host/scene.h"

namespace {

#define REQUIRE(condition)                \
  do {                                    \
    if (!(condition)) __builtin_trap();   \
  } while (0)

// ---- the model of the arguments ----------------------------------------------------

// A whole number as a scene writes it: an optional sign, decimal digits or
// 0x and hexadecimal ones, in [min, max]; nothing otherwise.
std::optional<int64_t> WholeNumber(const std::string& text, int64_t min, int64_t max) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) base = 16, i += 2;
  if (i == text.size()) return std::nullopt;
  uint64_t value = 0;
  bool huge = false;   // past every range asked for
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    if (value > (uint64_t(1) << 40)) huge = true;
    else value = value * base + digit;
  }
  if (huge) return std::nullopt;
  const int64_t number = negative ? -int64_t(value) : int64_t(value);
  if (number < min || number > max) return std::nullopt;
  return number;
}

uint32_t Word(const std::string& text) {
  std::optional<int64_t> n = WholeNumber(text, 0, 0xffffffffLL);
  REQUIRE(n);
  return uint32_t(*n);
}

int Ranged(const std::string& text, int min, int max) {
  std::optional<int64_t> n = WholeNumber(text, min, max);
  REQUIRE(n);
  return int(*n);
}

bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// A destination below the folder: relative, no drive or stream, no ".." part,
// not a folder.  (Which names are Windows devices is the reader's own list.)
bool InsideFolder(const std::string& dest) {
  if (dest.empty() || dest.find(':') != std::string::npos) return false;
  if (dest.front() == '/' || dest.front() == '\\' || dest.back() == '/' || dest.back() == '\\') return false;
  size_t at = 0;
  for (;;) {
    const size_t end = dest.find_first_of("/\\", at);
    const std::string part = dest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part == "..") return false;
    if (end == std::string::npos) return part != ".";
    at = end + 1;
  }
}

// ---- the recording target ----------------------------------------------------------

struct Call {
  std::string name;
  std::vector<std::string> words;   // strings as given
  std::vector<int64_t> numbers;     // whole numbers as given
  double real = 0;
};

class Recorder : public scene::Target {
 public:
  std::vector<Call> calls;
  bool gauge = false;

  bool HasGauge() const override { return gauge; }
  void Module(const std::string& name) override {
    gauge = true;
    Add("module", {name});
  }
  void Start() override { Add("start"); }
  void Install() override { Add("install"); }
  void Initialize() override { Add("initialize"); }
  void Kill() override { Add("kill"); }
  void SetNumber(uint32_t token, double value) override { Add("set", {}, {token}).real = value; }
  void SetInteger(uint32_t token, uint32_t value) override { Add("set-int", {}, {token, value}); }
  void SetFailure(uint32_t key, bool active) override { Add("failure", {}, {key, active}); }
  void Selection(uint32_t selection) override { Add("selection", {}, {selection}); }
  void Frames(int count) override { Add("frames", {}, {count}); }
  void Click(int x, int y) override { Add("click", {}, {x, y}); }
  void Press(int x, int y) override { Add("press", {}, {x, y}); }
  void Release() override { Add("release"); }
  void Zoom(int zoom) override { Add("zoom", {}, {zoom}); }
  void Backdrop(bool panel) override { Add("backdrop", {}, {panel}); }
  void Simulator(const std::string& model) override { Add("simulator", {model}); }
  void Sandbox() override { Add("sandbox"); }
  void Copy(const std::string& file, const std::string& dest) override {
    Add("copy", {file, dest});
    if (file.starts_with("missing"))
      throw std::filesystem::filesystem_error("copy", file, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  void Shot(const std::string& caption) override {
    Add("shot", {caption});
    if (caption.find("refuse") != std::string::npos) throw cli::Error("refused: " + caption);
  }

 private:
  Call& Add(const char* name, std::vector<std::string> words = {}, std::vector<int64_t> numbers = {}) {
    calls.push_back({name, std::move(words), std::move(numbers)});
    return calls.back();
  }
};

// The call a line must make, from its words by the model.
void CheckCall(const scene::Line& line, const Call& call) {
  const std::string name = line.command->name;
  const scene::Args& a = line.args;
  REQUIRE(call.name == name);
  using Numbers = std::vector<int64_t>;
  using Words = std::vector<std::string>;
  if (name == "module") {
    REQUIRE(call.words == Words{a[0]} && a[0].find_first_of("/\\") == std::string::npos);
  } else if (name == "set") {
    REQUIRE(call.numbers == Numbers{Word(a[0])});
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(a[1].c_str(), &end);
    REQUIRE(*end == '\0' && !(errno == ERANGE && std::isinf(value)) && SameDouble(call.real, value));
  } else if (name == "set-int") {
    REQUIRE((call.numbers == Numbers{Word(a[0]), Word(a[1])}));
  } else if (name == "failure") {
    REQUIRE(a[1] == "on" || a[1] == "off");
    REQUIRE((call.numbers == Numbers{Word(a[0]), a[1] == "on"}));
  } else if (name == "selection") {
    REQUIRE(call.numbers == Numbers{Word(a[0])});
  } else if (name == "frames") {
    REQUIRE(call.numbers == Numbers{Ranged(a[0], 0, 100000)});
  } else if (name == "click" || name == "press") {
    REQUIRE((call.numbers == Numbers{Ranged(a[0], 0, 0xffff), Ranged(a[1], 0, 0xffff)}));
  } else if (name == "zoom") {
    REQUIRE(call.numbers == Numbers{Ranged(a[0], 1, 8)});
  } else if (name == "backdrop") {
    REQUIRE(a[0] == "black" || a[0] == "panel");
    REQUIRE(call.numbers == Numbers{a[0] == "panel"});
  } else if (name == "simulator") {
    REQUIRE(call.words == Words{"adf"} && a[0] == "adf");
  } else if (name == "copy") {
    REQUIRE(call.words == a && InsideFolder(a[1]));
  } else if (name == "shot") {
    std::string caption;
    for (const std::string& w : a) caption += (caption.empty() ? "" : " ") + w;
    REQUIRE(call.words == Words{caption});
  } else {
    REQUIRE(call.words.empty() && call.numbers.empty() && a.empty());
  }
}

// "<file>:<line>: " with the line in [1, lines].
bool NamesLine(const std::string& message, const std::string& file, int lines) {
  if (message.compare(0, file.size() + 1, file + ":") != 0) return false;
  const char* p = message.c_str() + file.size() + 1;
  char* end = nullptr;
  const long line = std::strtol(p, &end, 10);
  return end != p && std::isdigit(static_cast<unsigned char>(*p)) && std::strncmp(end, ": ", 2) == 0 &&
         line >= 1 && line <= lines;
}

std::optional<scene::Script> ReadScene(const std::string& path, int lines) {
  try {
    return scene::Read(path);
  } catch (const cli::Error& e) {
    REQUIRE(NamesLine(e.what(), path, lines));
    return std::nullopt;
  } catch (...) {
    __builtin_trap();
  }
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  REQUIRE(out);
  REQUIRE(std::fwrite(data, 1, size, out) == size);
  REQUIRE(std::fclose(out) == 0);
}

// The scene file of this process, in a folder of its own removed at exit.
std::string folder;
std::string ScenePath() {
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scene-fuzz-XXXXXX";
    REQUIRE(mkdtemp(pattern.data()));
    folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  return folder + "/fuzz.scene";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScenePath();
  WriteFile(path, data, size);
  int lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  const std::optional<scene::Script> script = ReadScene(path, lines);
  if (!script) return 0;
  REQUIRE(script->file == path);

  // In order, each known, its arguments counted; written out, the same again.
  std::string text;
  int last = 0;
  for (const scene::Line& line : script->lines) {
    REQUIRE(line.number > last && line.number <= lines);
    last = line.number;
    bool known = false;
    for (const scene::Command& c : scene::Commands()) known |= line.command == &c;
    REQUIRE(known);
    const int n = int(line.args.size());
    REQUIRE(n >= line.command->min_args && (line.command->max_args < 0 || n <= line.command->max_args));
    std::string one = line.command->name;
    for (const std::string& w : line.args) one += " " + w;
    REQUIRE(scene::CheckLine(one).empty());
    text += one + "\n";
  }
  WriteFile(path, text.data(), text.size());
  const std::optional<scene::Script> again = ReadScene(path, int(script->lines.size()) + 1);
  REQUIRE(again && again->lines.size() == script->lines.size());
  for (size_t i = 0; i < script->lines.size(); ++i)
    REQUIRE(again->lines[i].command == script->lines[i].command && again->lines[i].args == script->lines[i].args);

  // Each line against the recorder.
  Recorder target;
  for (const scene::Line& line : script->lines) {
    const bool had_gauge = target.HasGauge();
    const size_t before = target.calls.size();
    try {
      scene::Run(*script, line, target);
    } catch (const cli::Error& e) {
      const std::string message = e.what();
      const std::string at = cli::At(script->file, line.number, "");
      REQUIRE(message.starts_with(at));
      if (line.command->needs_gauge && !had_gauge) {
        REQUIRE(target.calls.size() == before);
        continue;
      }
      REQUIRE(target.calls.size() == before + 1);
      CheckCall(line, target.calls.back());
      const std::string name = line.command->name;
      if (name == "shot") REQUIRE(message == at + "refused: " + target.calls.back().words[0]);
      else REQUIRE(name == "copy" && line.args[0].starts_with("missing") && message.ends_with(line.args[0]));
      continue;
    } catch (...) {
      __builtin_trap();
    }
    REQUIRE(!line.command->needs_gauge || had_gauge);
    REQUIRE(target.calls.size() == before + 1);
    CheckCall(line, target.calls.back());
  }
  return 0;
}
