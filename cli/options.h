/*
** A tool's options in one table, which parses its command line and writes
** its --help: each option is named once, with its value's name, the line
** of help that --help shows for it, and what taking it does.
**
**   cli::CommandLine line("gaugeview", {"[options] SCENE...", "--info " MODULE}, "Runs each scene ...");
**   line.Option({"--modules"}, "FOLDER", "the folder the modules are loaded from", [&](const std::string& v) { ... });
**   line.Switch({"--quiet", "-q"}, "print only the warnings", [&] { quiet = true; });
**   line.Notes("A scene is a text file ...\n");
**   if (std::optional<int> done = line.Parse(argc, argv)) return *done;   // --help, --version, bare
**   for (const std::string& scene : line.operands()) ...
**
** --help, -h (and /? under Windows) and --version are every tool's, listed
** last.  The usage is "usage: <tool> <form>" for each form, the tool's
** paragraph, the options (their help wrapped to the window's 79 columns),
** the notes and the exit statuses (cli::kExitCodes, unless the tool gives
** its own in the notes).
*/
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class CommandLine {
 public:
  CommandLine(std::string tool, std::vector<std::string> forms, std::string about);

  // An option with a value ("--modules FOLDER"): take gets the value and
  // may throw cli::UsageError (or cli::Error, which becomes one) to refuse it.
  CommandLine& Option(std::vector<std::string> names, std::string value, std::string help,
                      std::function<void(const std::string&)> take);
  // An option without one.
  CommandLine& Switch(std::vector<std::string> names, std::string help, std::function<void()> take);
  // Text after the options; with own_exit_codes its own exit statuses
  // replace cli::kExitCodes.
  CommandLine& Notes(std::string text, bool own_exit_codes = false);
  // Without any argument the tool prints its usage (on standard output) and
  // exits 2: nothing was asked.
  CommandLine& BareShowsUsage();

  std::string Usage() const;

  // Takes argv[1...] by the table.  nullopt: go on, with operands() the
  // arguments that are no option, in order; otherwise the exit status of
  // what was done already (--help, --version, a bare command line).  An
  // unknown option or a missing value is a cli::UsageError.  What it prints
  // goes to out.
  std::optional<int> Parse(int argc, char** argv, std::FILE* out = stdout);
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  struct Entry {
    std::vector<std::string> names;
    std::string value, help;
    std::function<void(const std::string&)> take;
  };
  std::string tool_, about_, notes_;
  std::vector<std::string> forms_;
  std::vector<Entry> entries_;
  std::vector<std::string> operands_;
  bool own_exit_codes_ = false, bare_shows_usage_ = false;
};

// The arguments the running tool was given (argv[1...], as CommandLine::Parse
// saw them) and the folder current then, for cli::QuoteHint when a message
// is reported (cli::Run).
const std::vector<std::string>& GivenArguments();
const std::filesystem::path& GivenFolder();
void SetGivenArguments(int argc, char** argv);

}  // namespace cli
