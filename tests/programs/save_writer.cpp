// Two jobs for the tests of cli/, each run until it is killed:
//
//   save_writer TARGET BYTES   saves one file over and over: the test of
//                              saves cut short kills it at random moments
//                              and looks at what is left.  Every version is
//                              BYTES long: a first line "version N", then one
//                              letter, the same all through, that N chooses
//                              (IsWholeVersion in files_test.cpp).
//   save_writer --warn TEXT    writes TEXT as a tool's warning to standard
//                              error, then waits: what a redirected standard
//                              error holds before the tool ends.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/files.h"

namespace {

int Main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::string(argv[1]) == "--warn") {
    cli::Print(stderr, "save_writer: %s\n", argv[2]);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const size_t bytes = std::strtoul(argv[2], nullptr, 10);
  for (unsigned n = 1;; ++n) {
    std::string data = "version " + std::to_string(n) + "\n";
    data.resize(bytes, char('a' + n % 26));
    cli::SaveFile(cli::Path(argv[1]), data);
  }
}

}  // namespace

OSTREL_TOOL_MAIN(Main)
