// turvane-check's entry point: what the Turvane boost gauge loads from a
// table file.  The command line, its option table (which is its --help) and
// the printed results are turvane_check/run.cpp; the checks themselves,
// which run the gauge's own reader and computation, turvane_check/checker.h.
#include <cstdio>

#include "cli/cli.h"
#include "turvane_check/run.h"

namespace {
int Main(int argc, char** argv) { return turvane_check::Run(argc, argv, stdout, stderr); }
}  // namespace

OSTREL_TOOL_MAIN(Main)
