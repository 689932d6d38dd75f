// The scene language of gaugeview: a text file of commands, one a line, that
// loads gauge modules into the stand-in host, drives them and takes shots.
// The command table is the one list of commands: the usage text, the
// interpreter and the tests that keep docs/scenes.md honest all read it.
#pragma once

#include <string>
#include <vector>

#include "host/image.h"

namespace gaugeview {

struct State;

struct Command {
  const char* name;
  const char* arguments;   // as the usage writes them: "TOKEN VALUE"
  const char* summary;     // one line
  int min_args, max_args;  // max -1: any number (a caption)
  bool needs_module;       // refused before the first `module`
  // Checks the arguments and, when state is not null, acts on it.
  void (*run)(State* state, const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

// The commands as the usage lists them, one a line.
std::string CommandList();

struct Shot {
  host::Image image;
  std::string caption;   // as given, with the enlargement said ("(3x)")
};

// Runs a scene file.  Every error is a cli::Error naming the file and, when
// it comes from a line (the host's refusals included), the line.
std::vector<Shot> RunScene(const std::string& file, const std::string& module_dir);

// Checks one line of a scene without running it (command known, arguments
// well formed): "" when it is fine, the reason otherwise.
std::string CheckLine(const std::string& line);

// The sheet gaugeview writes: every shot side by side, captioned.
host::Image ContactSheet(const std::vector<Shot>& shots);

}  // namespace gaugeview
