// Runs a program as a child process, its standard output and error captured,
// and waits for it.  Under Wine the child runs in the same Wine session, so
// it costs far less than a Wine process of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;     // -1: it could not be started or did not exit normally
  std::string out, err;   // line ends as LF
};

// program: a path; arguments: argv[1...]; environment: variables set (or
// replaced) for the child on top of this process's own; scratch: a folder
// for the captured output, which must exist already.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& scratch);

// A child process left running, its output discarded (its standard error
// into error_file when one is given), until Kill() or the end of the object
// (which kills it too).
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& error_file = "");
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  bool started() const { return started_; }
  // Ends it at once, as a crash or a power cut would, and waits for it.
  void Kill();

 private:
  bool started_ = false;
#if defined(_WIN32)
  void* process_ = nullptr;
#else
  int pid_ = 0;
#endif
};

}  // namespace testing_support
