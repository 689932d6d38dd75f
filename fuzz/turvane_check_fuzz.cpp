// libFuzzer target for the table checker, turvane-check: any bytes as the
// table file, through the whole command line but the profile files.
//
// Input: the first byte chooses the run: byte % 11 is the table of --table
// (10: every table); the rest is the file.  The checker must answer every
// input without a crash, a sanitizer report or an exit status other than
// 0 or 1, every table it shows must have a report of its title line, a
// blank line and one line per slot up to its last row, and it must write
// nothing: the input file stays alone in the target's directory.
//
// The file lives in a fresh temporary directory of the target's own, in
// $TMPDIR (default /tmp), removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "turvane_check/checker.h"
#include "turvane_check/run.h"

namespace {

std::string work_dir;
constexpr char kFile[] = "input.cfg";
FILE* sink = nullptr;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Entries of the current directory but "." and "..".
int EntriesHere() {
  DIR* dir = opendir(".");
  Check(dir != nullptr);
  int n = 0;
  while (const dirent* entry = readdir(dir)) n += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
  closedir(dir);
  return n;
}

void RemoveWorkDir() {
  std::remove(kFile);
  if (chdir("/") == 0) rmdir(work_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  work_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/turvane-check-fuzz-XXXXXX";
  if (!mkdtemp(work_dir.data()) || chdir(work_dir.c_str()) != 0 || !(sink = std::fopen("/dev/null", "w"))) {
    std::perror("turvane_check_fuzz: work directory");
    std::exit(1);
  }
  std::atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int table = data[0] % 11;
  FILE* f = std::fopen(kFile, "wb");
  Check(f != nullptr);
  Check(std::fwrite(data + 1, 1, size - 1, f) == size - 1);
  Check(std::fclose(f) == 0);

  std::string digit = std::to_string(table);
  char name[] = "turvane-check", table_option[] = "--table", file[] = "input.cfg";
  char* with_table[] = {name, table_option, digit.data(), file, nullptr};
  char* every_table[] = {name, file, nullptr};
  int status = table < 10 ? turvane_check::Run(4, with_table, sink, sink)
                          : turvane_check::Run(2, every_table, sink, sink);
  Check(status == 0 || status == 1);

  turvane_check::FileCheck check = turvane_check::CheckFile(kFile, table < 10 ? table : -1);
  Check(check.state == turvane_check::FileState::kRead);
  Check(!check.tables.empty());
  for (const turvane_check::TableResult& t : check.tables) {
    Check(t.columns.last_row < turvane_check::kSlots);
    size_t lines = 0;
    for (char c : t.report) lines += c == '\n';
    Check(lines == size_t(t.columns.last_row) + 3);
  }
  Check(EntriesHere() == 1);
  return 0;
}
