/*
 * Turns a text file of one-command lines into calls on a Target, in two passes that share the same
 * handlers. Reading splits a line into words, finds the command in a constant table, checks the
 * argument count and calls the handler with a null target, which parses and range-checks but does
 * nothing. Running calls that handler again with a real target, so the words are parsed anew and
 * then acted on. A malformed line thus stops the scene before its first command runs, and a
 * failure in either pass becomes an error naming file and line.
 */
#include "host/scene.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "cli/files.h"

namespace scene {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxFrames = 100000;   // about an hour and a half of panel updates
// The summaries of frames and zoom in kCommands spell these limits out as text, so a new limit has
// to be written there as well.
constexpr int kMaxZoom = 8;
constexpr int kMaxPoint = 0xffff;    // a click's x and y share one 32-bit word

// The bound is a 64-bit literal, so tokens from 0x80000000 up stay positive while the range is
// tested; the cast comes after the test and loses nothing.
uint32_t Word(const std::string& text, const char* what) {
  return uint32_t(cli::Integer(text, 0, 0xffffffffLL, what));
}
int Point(const std::string& text, const char* what) { return int(cli::Integer(text, 0, kMaxPoint, what)); }

bool OnOff(const std::string& text, const char* what) {
  if (text != "on" && text != "off") throw cli::Error(std::string(what) + " must be on or off, not " + text);
  return text == "on";
}

void RunModule(Target* t, const Args& a) {
  // ':' too: under Windows "C:name" is a file of drive C's current folder.
  if (a[0].find_first_of("/\\:") != std::string::npos)
    throw cli::Error("module takes a module's name, not a path: " + a[0] + " (use --modules for the folder)");
  if (t) t->Module(a[0]);
}

// Both words are parsed before the null test on purpose. Parsing inside the if would let a bad
// number pass the reading of the scene and fail only halfway through its run.
void RunSet(Target* t, const Args& a) {
  uint32_t token = Word(a[0], "the token");
  double value = cli::Real(a[1], "the value");
  if (t) t->SetNumber(token, value);
}

void RunSetInt(Target* t, const Args& a) {
  uint32_t token = Word(a[0], "the token"), value = Word(a[1], "the value");
  if (t) t->SetInteger(token, value);
}

void RunFailure(Target* t, const Args& a) {
  uint32_t key = Word(a[0], "the failure key");
  bool on = OnOff(a[1], "the failure's state");
  if (t) t->SetFailure(key, on);
}

void RunSelection(Target* t, const Args& a) {
  uint32_t selection = Word(a[0], "the selection");
  if (t) t->Selection(selection);
}

void RunFrames(Target* t, const Args& a) {
  int count = int(cli::Integer(a[0], 0, kMaxFrames, "the number of frames"));
  if (t) t->Frames(count);
}

// The method is a template argument, so click and press share one parser while each instance is
// still a plain function that fits Command::run. Calling through the member pointer dispatches
// virtually, to the actual target's override.
template <void (Target::*action)(int, int)>
void RunAtPoint(Target* t, const Args& a) {
  int x = Point(a[0], "x"), y = Point(a[1], "y");
  if (t) (t->*action)(x, y);
}

// Ignores its arguments, relying on the 0, 0 counts in the table to have refused extra words.
template <void (Target::*action)()>
void RunPlain(Target* t, const Args&) {
  if (t) (t->*action)();
}

void RunSimulator(Target* t, const Args& a) {
  if (a[0] != "adf") throw cli::Error("unknown simulator model " + a[0] + " (there is: adf)");
  if (t) t->Simulator(a[0]);
}

void RunZoom(Target* t, const Args& a) {
  int zoom = int(cli::Integer(a[0], 1, kMaxZoom, "the zoom"));
  if (t) t->Zoom(zoom);
}

void RunBackdrop(Target* t, const Args& a) {
  if (a[0] != "black" && a[0] != "panel") throw cli::Error("the backdrop is black or panel, not " + a[0]);
  if (t) t->Backdrop(a[0] == "panel");
}

// The destination is tested before the null check, so a path outside the folder is refused while
// the scene is read, before any file has been copied.
void RunCopy(Target* t, const Args& a) {
  if (std::string why = DestinationProblem(a[1]); !why.empty())
    throw cli::Error("copy writes only inside the current folder, by a plain relative path: " + a[1] + " " + why);
  if (t) t->Copy(a[0], a[1]);
}

// Words arrive already split, so a run of blanks in the scene becomes one space; with no words the
// caption is empty.
void RunShot(Target* t, const Args& a) {
  std::string caption;
  for (const std::string& w : a) caption += (caption.empty() ? "" : " ") + w;
  if (t) t->Shot(caption);
}

// A row gives the name, the argument form, the summary, the least and most arguments, whether a
// gauge must be current, and the handler. Rows that end there leave bench_skips null, so the bench
// carries them out. A handler indexes its arguments without looking, so the minimum count must
// cover the highest index it uses.
const std::vector<Command> kCommands = {
  {"module", "NAME", "load module NAME (its file name without the extension) from the module folder, once, and make it current",
   1, 1, false, RunModule},
  {"start", "", "QueryGauge, InstallGauge and InitializeGauge of the current gauge", 0, 0, true,
   RunPlain<&Target::Start>},
  {"install", "", "InstallGauge alone", 0, 0, true, RunPlain<&Target::Install>},
  {"initialize", "", "InitializeGauge alone", 0, 0, true, RunPlain<&Target::Initialize>},
  {"kill", "", "KillGauge", 0, 0, true, RunPlain<&Target::Kill>},
  {"set", "TOKEN VALUE", "set a simulator variable to a number (nan and inf too)", 2, 2, false, RunSet},
  {"set-int", "TOKEN VALUE", "set a variable to a 32-bit integer (BCD radio digits)", 2, 2, false, RunSetInt},
  {"failure", "KEY on|off", "start or end a simulated failure", 2, 2, false, RunFailure},
  {"selection", "N", "the selection the host highlights in strings (0: none)", 1, 1, false, RunSelection},
  {"frames", "N", "run N panel frames of the current gauge (0 to 100000)", 1, 1, true, RunFrames},
  {"click", "X Y", "press and release the left button at gauge pixel X, Y", 2, 2, true,
   RunAtPoint<&Target::Click>},
  {"press", "X Y", "press the left button and hold it (a held area repeats each frame)", 2, 2, true,
   RunAtPoint<&Target::Press>},
  {"release", "", "release the button", 0, 0, true, RunPlain<&Target::Release>},
  {"zoom", "N", "draw the following shots N times larger (1 to 8); captions say so", 1, 1, false, RunZoom},
  {"backdrop", "black|panel", "what shows where the gauges leave black", 1, 1, false, RunBackdrop,
   "the bench's gauges stand on its panel"},
  {"simulator", "adf", "answer the radio compass's tuning and ident key events", 1, 1, false, RunSimulator},
  {"sandbox", "", "make a new, empty temporary folder current for the rest of the scene (where gauges "
   "find their files); removed when the scene ends", 0, 0, false, RunPlain<&Target::Sandbox>,
   "the bench's gauges read their files from the folder it was started in"},
  {"copy", "FILE DEST", "copy FILE, named relative to the scene, to DEST in the current folder, making "
   "its folders", 2, 2, false, RunCopy, "the bench writes no file but the boost table"},
  {"shot", "[CAPTION...]", "draw the current gauge as it is now, captioned", 0, -1, true, RunShot},
};

// The words of a line, the comment left out; false for a blank line.
bool Split(const std::string& line, std::string& command, Args& args) {
  // Everything from the first # is dropped, even inside a word, so neither a caption nor a file
  // name can hold one. Without a #, find gives npos and substr keeps the whole line.
  std::istringstream words(line.substr(0, line.find('#')));
  if (!(words >> command)) return false;
  args.clear();
  for (std::string w; words >> w;) args.push_back(w);
  return true;
}

const Command& Find(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return c;
  throw cli::Error("unknown command " + name + " (gaugeview --help lists them)");
}

// A negative maximum means no upper limit, as for shot. The message repeats the usage form: zoom
// without a number gives "zoom takes 1 argument: zoom N".
void CheckArguments(const Command& c, const Args& args) {
  int n = int(args.size());
  if (n >= c.min_args && (c.max_args < 0 || n <= c.max_args)) return;
  std::string form = std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
  throw cli::Error(std::string(c.name) + " takes " +
                   (c.max_args == 0 ? "no arguments" : c.min_args == c.max_args
                                      ? std::to_string(c.min_args) + (c.min_args == 1 ? " argument" : " arguments")
                                      : "its arguments") + ": " + form);
}

// The command of a line, its arguments checked.
const Command& Check(const std::string& command, const Args& args) {
  // The count must be checked before the handler runs, because handlers read a[0] and a[1]
  // directly. The null target makes this call a pure check.
  const Command& c = Find(command);
  CheckArguments(c, args);
  c.run(nullptr, args);
  return c;
}

}  // namespace

const std::vector<Command>& Commands() { return kCommands; }

// Summaries start in column 24 and wrap at 79. "  zoom N" is 8 characters and gets 16 spaces; a
// form of 24 or more would get a single space instead.
std::string CommandList() {
  constexpr size_t kIndent = 24, kWidth = 79;
  std::string text;
  for (const Command& c : kCommands) {
    std::string line = "  " + std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
    line += std::string(line.size() < kIndent ? kIndent - line.size() : 1, ' ');
    std::istringstream words(c.summary);
    bool first = true;
    for (std::string w; words >> w; first = false) {
      // The 1 counts the space that would precede the word. After a wrap the line is only the
      // indent, so the word is added without a space.
      if (!first && line.size() + 1 + w.size() > kWidth) {
        text += line + "\n";
        line = std::string(kIndent, ' ');
      } else if (!first) {
        line += ' ';
      }
      line += w;
    }
    text += line + "\n";
  }
  return text;
}

std::string CheckLine(const std::string& line) {
  std::string command;
  Args args;
  if (!Split(line, command, args)) return "";
  try {
    Check(command, args);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Judges the text alone and never looks at the disk, so a destination gets the same answer on
// reading and on running. The empty test has to come first, since front() and back() need a
// character.
std::string DestinationProblem(const std::string& dest) {
  if (dest.empty()) return "is empty";
  if (dest.front() == '/' || dest.front() == '\\') return "starts at a root";
  if (dest.back() == '/' || dest.back() == '\\') return "names a folder";
  // Unsigned, so bytes above 0x7f, as in UTF-8 names, are not taken for negative control codes.
  // The test against 0x20 also keeps a zero byte from strchr, which would match it to the string's
  // end.
  for (unsigned char c : dest) {
    if (c == ':') return "names a drive or a stream";
    if (c < 0x20 || std::strchr("<>\"|?*", c)) return "holds a character file names cannot";
  }
  // Each part between separators, either kind in both builds, so that a
  // scene means the same everywhere.
  for (size_t at = 0; at <= dest.size();) {
    // For "data/./x.txt" the parts are "data", "." and "x.txt"; the last ends at 12, the size, so
    // at becomes 13 and the loop stops. Empty parts, as in "a//b", pass.
    size_t end = dest.find_first_of("/\\", at);
    if (end == std::string::npos) end = dest.size();
    std::string part = dest.substr(at, end - at);
    at = end + 1;
    if (part == "..") return "climbs out with ..";
    // Windows drops a name's trailing dots and spaces: ".. " and "..." would
    // be "..", and "f." another file than it reads.
    if (part != "." && !part.empty() && (part.back() == '.' || part.back() == ' '))
      return "has a part ending in a dot or a space (" + part + ")";
    if (cli::IsDeviceName(part)) return "names a device (" + part + ")";
    // A "." is harmless between separators but as the last part it leaves no file name, as in
    // "a/.".
    if (end == dest.size() && part == ".") return "names a folder";
  }
  return "";
}

Script Read(const std::string& file) {
  Script script{file, {}, cli::ReadTextLines(file)};
  const std::vector<std::string>& text = script.text;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string command;
    Args args;
    if (!Split(text[i], command, args)) continue;
    try {
      // Braced values are evaluated left to right, so Check sees the arguments before they are
      // moved into the Line. The stored pointer stays valid because the table is constant and
      // lives as long as the program.
      script.lines.push_back({int(i + 1), &Check(command, args), std::move(args)});
    } catch (const std::exception& e) {
      throw cli::Error(cli::At(file, int(i + 1), e.what()));
    }
  }
  return script;
}

void Run(const Script& script, const Line& line, Target& target) {
  try {
    // Tested here and not in Read, because whether a gauge is current depends on what the earlier
    // lines did to the target.
    if (line.command->needs_gauge && !target.HasGauge())
      throw cli::Error(std::string(line.command->name) + " needs a gauge: start the scene with module NAME");
    line.command->run(&target, line.args);
  } catch (const fs::filesystem_error& e) {
    // This handler must stand before the one for std::exception, the base class, which would
    // otherwise catch the error and lose the separate message and path.
    throw cli::Error(cli::At(script.file, line.number, e.code().message() + ": " + cli::NativePath(e.path1())));
  } catch (const std::exception& e) {
    throw cli::Error(cli::At(script.file, line.number, e.what()));
  }
}

}  // namespace scene
