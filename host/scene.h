// The scene language: a text file of commands, one a line, that drives gauge
// modules in a stand-in host.  The command table is the one list of
// commands: the usage texts, the interpreter and the tests that keep
// docs/scenes.md honest all read it.
//
// A scene acts on a Target.  gaugeview's picture-taking is one (it loads
// the modules a scene names and draws its shots), the gauge bench's live
// panel another (its gauges are loaded and running; a shot is a pause with
// a caption).  A command a target cannot carry out is an error there, with
// the reason, at the scene's line; the only ones passed over are those the
// table marks as for pictures alone (Command::bench_skips), which the bench
// skips with a note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scene {

using Args = std::vector<std::string>;

class Target {
 public:
  virtual ~Target() = default;

  // Whether a gauge is current (the commands that act on one need it).
  virtual bool HasGauge() const = 0;
  // NAME is a module's file name without its extension, never a path.
  virtual void Module(const std::string& name) = 0;
  virtual void Start() = 0;
  virtual void Install() = 0;
  virtual void Initialize() = 0;
  virtual void Kill() = 0;
  virtual void SetNumber(uint32_t token, double value) = 0;
  virtual void SetInteger(uint32_t token, uint32_t value) = 0;
  virtual void SetFailure(uint32_t key, bool active) = 0;
  virtual void Selection(uint32_t selection) = 0;
  virtual void Frames(int count) = 0;
  virtual void Click(int x, int y) = 0;
  virtual void Press(int x, int y) = 0;
  virtual void Release() = 0;
  virtual void Zoom(int zoom) = 0;
  virtual void Backdrop(bool panel) = 0;
  virtual void Simulator(const std::string& model) = 0;   // "adf"
  virtual void Sandbox() = 0;
  // file: as the scene names it, relative to the scene's folder; dest: a
  // plain relative path (checked).
  virtual void Copy(const std::string& file, const std::string& dest) = 0;
  // The words of the caption joined by one space.
  virtual void Shot(const std::string& caption) = 0;
};

struct Command {
  const char* name;
  const char* arguments;   // as the usage writes them: "TOKEN VALUE"
  const char* summary;     // one line
  int min_args, max_args;  // max -1: any number (a caption)
  bool needs_gauge;        // refused while no gauge is current
  // Checks the arguments and, when target is not null, acts on it.
  void (*run)(Target* target, const Args& args);
  // For a command that only makes sense for pictures: why the gauge bench's
  // live panel skips it (it plays on, and notes the line); nullptr for the
  // others.
  const char* bench_skips = nullptr;
};

const std::vector<Command>& Commands();

// The commands as a usage lists them, one a line.
std::string CommandList();

// One command line of a scene, its arguments checked.
struct Line {
  int            number;     // 1-based
  const Command* command;
  Args           args;
};

struct Script {
  std::string              file;
  std::vector<Line>        lines;   // blank lines and comments left out
  std::vector<std::string> text;    // every line of the file as read, comments included
};

// Reads a scene file and checks every line (the command known, its
// arguments well formed); a cli::Error "<file>:<line>: <what>" otherwise.
Script Read(const std::string& file);

// Runs one line of the script against the target; every error, the
// target's own refusals included, is a cli::Error naming the file and line.
void Run(const Script& script, const Line& line, Target& target);

// Why a copy's destination is not a plain relative path below the current
// folder ("" when it is): a root, a drive, a stream, a ".." part anywhere, or
// a Windows device name (CON, NUL, COM1, ..., with any extension), refused in
// both builds alike; "/" and "\\" both separate parts.
std::string DestinationProblem(const std::string& dest);

// Checks one line without running it: "" when it is fine, the reason
// otherwise.
std::string CheckLine(const std::string& line);

}  // namespace scene
