// Saves one file over and over until it is killed: the test of saves cut
// short kills it at random moments and looks at what is left.
//
//   save_writer TARGET BYTES
//
// Every version is BYTES long: a first line "version N", then one letter,
// the same all through, that N chooses (SaveVersion in files_test.cpp).
#include <cstdlib>
#include <string>

#include "cli/files.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const size_t bytes = std::strtoul(argv[2], nullptr, 10);
  for (unsigned n = 1;; ++n) {
    std::string data = "version " + std::to_string(n) + "\n";
    data.resize(bytes, char('a' + n % 26));
    cli::SaveFile(argv[1], data);
  }
}
