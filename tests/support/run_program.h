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
// for the captured output.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& scratch);

}  // namespace testing_support
