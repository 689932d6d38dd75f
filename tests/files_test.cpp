// Files the tools read and save for a user: only regular files are read,
// a save leaves the old file or the new one and never a piece of either,
// and an output is never one of the inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "cli/files.h"
#include "tests/support/module_path.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/special_files.h"

#if !defined(_WIN32)
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace files_test {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the folder holds besides the given names.
std::vector<std::string> Others(const fs::path& folder, std::initializer_list<std::string> known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// The message of the exception that f throws as E, or "" when it throws none.
template <typename E, typename F>
std::string Thrown(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}


TEST(Files, OnlyRegularFilesAreReadAndNothingWaitsOnAPipe) {
  testing_support::ScratchDirectory scratch("files_");
  Put("table.cfg", "hello\n");
  EXPECT_EQ(cli::ReadRegularFile("table.cfg", 6), "hello\n");
  EXPECT_EQ(cli::ReadRegularFile("table.cfg", 100), "hello\n");
  // Over the limit: refused, naming the limit, and exit 1 (not a refusal of the kind).
  std::string large = Thrown<cli::Error>([] { cli::ReadRegularFile("table.cfg", 5); });
  EXPECT_NE(large.find("larger than 5 bytes"), std::string::npos) << large;
  EXPECT_NE(large.find("table.cfg"), std::string::npos) << large;
  EXPECT_NE(Thrown<cli::Error>([] { cli::ReadRegularFile("missing.cfg", 100); }).find("missing.cfg: no such file"),
            std::string::npos);

  struct Case { fs::path path; const char* reason; };
  std::vector<Case> refused = {{"gauges", "is a folder, not a file"}};
#if defined(_WIN32)
  refused.push_back({"Z:\\dev\\zero", "is a device, not a file"});
  refused.push_back({"Z:\\dev\\null", "is a device, not a file"});
#else
  refused.push_back({"/dev/zero", "is a device, not a file"});
  refused.push_back({"/dev/null", "is a device, not a file"});
#endif
  testing_support::SpecialFile pipe(testing_support::SpecialFile::kNamedPipe);
  testing_support::SpecialFile loop(testing_support::SpecialFile::kLinkLoop);
  ASSERT_TRUE(pipe.made() && loop.made());
  refused.push_back({pipe.path(), "is a named pipe, not a file"});
  refused.push_back({loop.path(), "a loop of links"});
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path.string());
    std::string message = Thrown<cli::FileRefused>([&] { cli::ReadRegularFile(c.path, 1 << 20); });
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_NE(message.find(cli::NativePath(c.path)), std::string::npos) << message;
  }
  // The same reasons through the text reader every tool's input goes through.
  EXPECT_NE(Thrown<cli::FileRefused>([] { cli::ReadTextLines("gauges"); }).find("a folder"), std::string::npos);
}

TEST(Files, ASaveReplacesTheFileAndLeavesNothingBeside) {
  testing_support::ScratchDirectory scratch("files_");
  cli::SaveFile("out.csv", "first");
  EXPECT_EQ(Slurp("out.csv"), "first");
  cli::SaveFile(scratch.path() / "out.csv", "second, longer than the first");
  EXPECT_EQ(Slurp("out.csv"), "second, longer than the first");
  cli::SaveFile("out.csv", "");
  EXPECT_EQ(Slurp("out.csv"), "");
  EXPECT_EQ(Others(".", {"out.csv", "gauges"}), std::vector<std::string>{});
  // A folder in the way, or no folder to save in: the reason, and nothing left.
  EXPECT_NE(Thrown<cli::Error>([] { cli::SaveFile("gauges", "x"); }).find("gauges: cannot save"), std::string::npos);
  EXPECT_NE(Thrown<cli::Error>([] { cli::SaveFile("nowhere/out.csv", "x"); }).find("cannot save: no such folder"),
            std::string::npos);
  EXPECT_EQ(Others(".", {"out.csv", "gauges"}), std::vector<std::string>{});
  EXPECT_EQ(Others("gauges", {}), std::vector<std::string>{});
}

TEST(Files, ALinkAtTheTargetIsReplacedNotFollowed) {
  testing_support::ScratchDirectory scratch("files_");
  Put("elsewhere.cfg", "not to be touched");
  testing_support::TestLink link("../elsewhere.cfg", "gauges/turvane.cfg");
  ASSERT_TRUE(link.made());
  cli::SaveFile("gauges/turvane.cfg", "the new table");
  EXPECT_EQ(Slurp("elsewhere.cfg"), "not to be touched");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("gauges/turvane.cfg")));
  EXPECT_EQ(Slurp("gauges/turvane.cfg"), "the new table");
}

TEST(Files, AFullDiskKeepsTheOldFileAndSaysSo) {
  testing_support::ScratchDirectory scratch("files_");
  Put("gauges/turvane.cfg", "the old table");
  const std::string table(100000, 'x');
  // Writes that fail on demand: at the first byte, and part of the way.
  for (uint64_t room : {uint64_t(0), uint64_t(45056)}) {
    SCOPED_TRACE(room);
    cli::SimulateFullDisk(room);
    std::string message = Thrown<cli::Error>([&] { cli::SaveFile("gauges/turvane.cfg", table); });
    cli::SimulateFullDisk(std::nullopt);
    EXPECT_NE(message.find("turvane.cfg: cannot save: the disk is full"), std::string::npos) << message;
    EXPECT_EQ(Slurp("gauges/turvane.cfg"), "the old table");
    EXPECT_EQ(Others("gauges", {"turvane.cfg"}), std::vector<std::string>{});
  }
}

#if !defined(_WIN32)
// A real full file system: a small one made for the test where this process
// may mount one (as root, outside a locked-down container).
TEST(Files, AFullFileSystemKeepsTheOldFile) {
  testing_support::ScratchDirectory scratch("files_");
  fs::create_directory("small");
  if (geteuid() != 0 || mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no file system can be mounted here";
  struct Unmount { ~Unmount() { umount2("small", MNT_DETACH); } } unmount;
  Put("small/turvane.cfg", "the old table");
  std::string message =
      Thrown<cli::Error>([] { cli::SaveFile("small/turvane.cfg", std::string(1 << 20, 'x')); });
  EXPECT_NE(message.find("the disk is full"), std::string::npos) << message;
  EXPECT_EQ(Slurp("small/turvane.cfg"), "the old table");
  EXPECT_EQ(Others("small", {"turvane.cfg"}), std::vector<std::string>{});
}
#endif

// What save_writer writes as version n, cut to its first `bytes`.
bool IsWholeVersion(const std::string& data, size_t bytes) {
  if (data.size() != bytes || data.compare(0, 8, "version ") != 0) return false;
  size_t end = data.find('\n');
  if (end == std::string::npos) return false;
  unsigned n = std::stoul(data.substr(8, end - 8));
  return data.compare(end + 1, std::string::npos, std::string(bytes - end - 1, char('a' + n % 26))) == 0;
}

TEST(Files, ASaveKilledHalfWayLeavesTheOldFileOrTheNewWhole) {
  testing_support::ScratchDirectory scratch("files_");
  const size_t bytes = 4 << 20;
  std::string old = "version 0\n";
  old.resize(bytes, 'a');
  Put("table.cfg", old);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    {
      testing_support::RunningProgram writer(testing_support::kSaveWriterProgram,
                                             {(scratch.path() / "table.cfg").string(), std::to_string(bytes)});
      ASSERT_TRUE(writer.started());
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
      writer.Kill();
    }
    ASSERT_TRUE(IsWholeVersion(Slurp("table.cfg"), bytes)) << Slurp("table.cfg").substr(0, 20);
  }
  // What a killed save can leave: its own hidden new file, nothing else.
  for (const std::string& name : Others(".", {"table.cfg", "gauges"}))
    EXPECT_EQ(name.rfind(".table.cfg.", 0), 0u) << name;
}

TEST(Files, AnOutputIsNeverOneOfTheInputs) {
  testing_support::ScratchDirectory scratch("files_");
  Put("gauges/turvane.cfg", "table");
  Put("copy.cfg", "table");
  const fs::path table = "gauges/turvane.cfg";
  EXPECT_TRUE(cli::SameFile(table, scratch.path() / "gauges" / ".." / "gauges" / "turvane.cfg"));
  EXPECT_FALSE(cli::SameFile(table, "copy.cfg"));
  EXPECT_FALSE(cli::SameFile(table, "missing.csv"));
  std::error_code error;
  fs::create_hard_link(table, "hard.cfg", error);
  if (!error) {
    EXPECT_TRUE(cli::SameFile(table, "hard.cfg"));
  }
  testing_support::TestLink link("gauges/turvane.cfg", "link.cfg");
  ASSERT_TRUE(link.made());
  EXPECT_TRUE(cli::SameFile("link.cfg", table));
  std::string through_link = Thrown<cli::FileRefused>([&] { cli::RefuseSameFile("link.cfg", {table}); });
  EXPECT_NE(through_link.find("is the same file as the input"), std::string::npos) << through_link;

  EXPECT_NO_THROW(cli::RefuseSameFile("out.csv", {table, "copy.cfg"}));
  std::string message = Thrown<cli::FileRefused>([&] {
    cli::RefuseSameFile(scratch.path() / "gauges/./turvane.cfg", {"copy.cfg", table});
  });
  EXPECT_NE(message.find("is the same file as the input " + cli::NativePath(table)), std::string::npos) << message;
}

}  // namespace files_test
