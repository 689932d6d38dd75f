// A fresh temporary directory laid out the way the host runs gauges (an
// empty gauges/ folder inside it), made the current directory for as long as
// the object lives.  Gauges that read and write files relative to the current
// directory see only what a test puts there.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define OSTREL_SCRATCH_PID _getpid
#else
#include <unistd.h>
#define OSTREL_SCRATCH_PID getpid
#endif

namespace testing_support {

class ScratchDirectory {
 public:
  // Makes <temp>/<prefix><pid>_<tick>_<n>/gauges and enters it.  The process
  // id and a per-process counter keep names apart across processes and
  // within one clock tick; a name already taken is skipped.
  explicit ScratchDirectory(const std::string& prefix = "ostrel_") {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        prefix + std::to_string(OSTREL_SCRATCH_PID()) + "_" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_";
    do {
      path_ = fs::temp_directory_path() / (stem + std::to_string(counter++));
    } while (!fs::create_directory(path_));
    fs::create_directory(path_ / "gauges");
    saved_ = fs::current_path();
    fs::current_path(path_);
  }

  // Back to the directory that was current before, then the scratch one is
  // removed with everything in it.  Errors are ignored: a destructor cannot
  // report them, and a leftover directory under <temp> does no harm.
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, saved_;
};

}  // namespace testing_support

#undef OSTREL_SCRATCH_PID
