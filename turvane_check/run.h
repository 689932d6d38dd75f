// The command line of turvane-check, callable in-process (the tests do).
#pragma once

#include <cstdio>

namespace turvane_check {

// Exit status: 0 no warnings, 1 warnings, 2 the file cannot be read or the
// command line is wrong.
int Run(int argc, char** argv, FILE* out, FILE* err);

}  // namespace turvane_check
