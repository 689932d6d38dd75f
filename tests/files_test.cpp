// Files the tools read and save for a user: only regular files are read
// and replaced, a save follows links, leaves the old file or the new one and
// never a piece of either, flushes before it renames and removes its own
// left-overs, and an output is never one of the inputs; and what a tool
// warns reaches a redirected standard error at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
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
  // No folder to save in: the reason, and nothing left.
  EXPECT_NE(Thrown<cli::Error>([] { cli::SaveFile("nowhere/out.csv", "x"); }).find("cannot save: no such folder"),
            std::string::npos);
  EXPECT_EQ(Others(".", {"out.csv", "gauges"}), std::vector<std::string>{});
  EXPECT_EQ(Others("gauges", {}), std::vector<std::string>{});
}

// Only a regular file is replaced: anything else at the name is refused as
// what it is (exit 2) and stays as it was, whether named or reached by a
// link.
TEST(Files, ASaveRefusesWhatIsNotAFileAndLeavesItBe) {
  testing_support::ScratchDirectory scratch("files_");
  testing_support::SpecialFile pipe(testing_support::SpecialFile::kNamedPipe);
  testing_support::SpecialFile loop(testing_support::SpecialFile::kLinkLoop);
  testing_support::SpecialFile device(testing_support::SpecialFile::kDevice);
  ASSERT_TRUE(pipe.made() && loop.made());
  struct Case { fs::path path; const char* reason; cli::NotOpened::Kind kind; };
  std::vector<Case> cases = {
      {"gauges", "is a folder, not a file", cli::NotOpened::kFolder},
      {pipe.path(), "is a named pipe, not a file", cli::NotOpened::kNamedPipe},
      {loop.path(), "a loop of links", cli::NotOpened::kLinkLoop},
      {"to-pipe.csv", "is a named pipe, not a file", cli::NotOpened::kNamedPipe},
  };
  testing_support::TestLink to_pipe(pipe.path(), "to-pipe.csv");
  ASSERT_TRUE(to_pipe.made());
  if (device.made()) {
    cases.push_back({device.path(), "is a device, not a file", cli::NotOpened::kDevice});
  } else {
    std::fprintf(stderr, "files_test: no device node can be made here (not root): that case is left out\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      cli::SaveFile(c.path, "x");
      ADD_FAILURE() << "saved";
    } catch (const cli::RefusedFile& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.kind, c.kind) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_NE(message.find(cli::NativePath(c.path)), std::string::npos) << message;
      EXPECT_NE(message.find("nothing is saved"), std::string::npos) << message;
    }
    // Still what it was: the reader refuses it for the same reason.
    const std::string again = Thrown<cli::FileRefused>([&] { cli::ReadRegularFile(c.path, 100); });
    EXPECT_NE(again.find(c.reason), std::string::npos) << again;
  }
  EXPECT_EQ(Others(".", {"gauges", "to-pipe.csv"}), std::vector<std::string>{});
  EXPECT_EQ(Others("gauges", {}), std::vector<std::string>{});
}

TEST(Files, ASaveFollowsALinkToTheFileItNames) {
  testing_support::ScratchDirectory scratch("files_");
  fs::create_directory("aircraft");
  Put("aircraft/panel.cfg", "the old layout");
  testing_support::TestLink link("../aircraft/panel.cfg", "gauges/panel.cfg");
  testing_support::TestLink chain("gauges/panel.cfg", "chain.cfg");
  ASSERT_TRUE(link.made() && chain.made());
  cli::SaveFile("gauges/panel.cfg", "the new layout");
  EXPECT_EQ(Slurp("aircraft/panel.cfg"), "the new layout");
  cli::SaveFile("chain.cfg", "through two links");
  EXPECT_EQ(Slurp("aircraft/panel.cfg"), "through two links");
  // The links stay links, and the new file was made beside the file itself.
  EXPECT_TRUE(cli::SameFile("gauges/panel.cfg", "aircraft/panel.cfg"));
  EXPECT_TRUE(cli::SameFile("chain.cfg", "aircraft/panel.cfg"));
  EXPECT_EQ(Others("gauges", {"panel.cfg"}), std::vector<std::string>{});
  EXPECT_EQ(Others("aircraft", {"panel.cfg"}), std::vector<std::string>{});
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
  // What a killed save can leave: its own hidden new file, nothing else;
  // and the next save of the file removes them.
  for (const std::string& name : Others(".", {"table.cfg", "gauges"}))
    EXPECT_EQ(name.rfind(".table.cfg.", 0), 0u) << name;
  cli::SaveFile("table.cfg", old);
  EXPECT_EQ(Others(".", {"table.cfg", "gauges"}), std::vector<std::string>{});
}

// A new file of a save that is still running is not stale: it is kept, as
// is every file whose name is not one a save of this file gives.
TEST(Files, ASaveRemovesOnlyItsOwnLeftOvers) {
  testing_support::ScratchDirectory scratch("files_");
  Put("table.cfg", "old");
  const std::vector<std::string> kept = {".table.cfg.backup.new", ".other.cfg.0123456789abcdef.new",
                                         "table.cfg.0123456789abcdef.new", ".table.cfg.0123456789ABCDEF.new",
                                         ".table.cfg.0123456789abcdef.new.txt"};
  for (const std::string& name : kept) Put(name, "someone's");
  Put(".table.cfg.0123456789abcdef.new", "left by a save cut short");
  Put(".table.cfg.fedcba9876543210.new", "being written");
#if defined(_WIN32)
  HANDLE writing = CreateFileW(L".table.cfg.fedcba9876543210.new", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
#else
  const int writing = open(".table.cfg.fedcba9876543210.new", O_WRONLY);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(flock(writing, LOCK_EX), 0);
#endif
  cli::SaveFile("table.cfg", "new");
#if defined(_WIN32)
  CloseHandle(writing);
#else
  close(writing);
#endif
  EXPECT_EQ(Slurp("table.cfg"), "new");
  std::vector<std::string> expected = kept;
  expected.push_back(".table.cfg.fedcba9876543210.new");
  std::vector<std::string> left = Others(".", {"table.cfg", "gauges"});
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// A file alone cannot show that the new file reached the disk before it was
// renamed over the old: the flush itself is watched.
TEST(Files, ASaveFlushesItsNewFileBeforeTheRename) {
  testing_support::ScratchDirectory scratch("files_");
  Put("table.cfg", "the old table");
  int flushes = 0;
  cli::InterceptSaveFlush([&](const std::function<bool()>& flush) {
    ++flushes;
    EXPECT_EQ(Slurp("table.cfg"), "the old table");   // not renamed yet
    const std::vector<std::string> beside = Others(".", {"table.cfg", "gauges"});
    EXPECT_EQ(beside.size(), 1u);
    if (beside.size() == 1) {   // every byte written (the new file is the save's alone under Windows)
      std::error_code error;
      EXPECT_EQ(fs::file_size(beside[0], error), std::string("the new table").size()) << error.message();
    }
    return flush();
  });
  cli::SaveFile("table.cfg", "the new table");
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(Slurp("table.cfg"), "the new table");
  // A flush that fails is a save that fails: the old file kept, nothing left.
  cli::InterceptSaveFlush([](const std::function<bool()>&) { return false; });
  const std::string message = Thrown<cli::Error>([] { cli::SaveFile("table.cfg", "a third"); });
  cli::InterceptSaveFlush(nullptr);
  EXPECT_NE(message.find("table.cfg: cannot save"), std::string::npos) << message;
  EXPECT_EQ(Slurp("table.cfg"), "the new table");
  EXPECT_EQ(Others(".", {"table.cfg", "gauges"}), std::vector<std::string>{});
}

// An editor's run keeps each file as it was before the run in <file>.bak:
// written whole before the file is replaced, and never replaced by a later
// save of the run.
TEST(Files, TheFirstSaveOfARunKeepsTheFileAsItWasBeforeIt) {
  testing_support::ScratchDirectory scratch("files_");
  Put("gauges/turvane.cfg", "the table of before");
  cli::EditSession run;
  std::vector<std::string> order;   // at each flush: what the table and its backup hold
  cli::InterceptSaveFlush([&](const std::function<bool()>& flush) {
    order.push_back(Slurp("gauges/turvane.cfg") + " | " +
                    (fs::exists("gauges/turvane.cfg.bak") ? Slurp("gauges/turvane.cfg.bak") : "no backup"));
    return flush();
  });
  run.Save("gauges/turvane.cfg", "the first edit");
  run.Save("gauges/turvane.cfg", "the second edit");
  cli::InterceptSaveFlush(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"the table of before | no backup",              // the backup's save
                                              "the table of before | the table of before",   // then the file's
                                              "the first edit | the table of before"}));     // no second backup
  EXPECT_EQ(Slurp("gauges/turvane.cfg"), "the second edit");
  EXPECT_EQ(Slurp("gauges/turvane.cfg.bak"), "the table of before");

  // A file not there at the first save has nothing to keep, then or later;
  // another run keeps the file as that run found it.
  run.Save("panel.cfg", "a new panel");
  run.Save("panel.cfg", "its second layout");
  EXPECT_FALSE(fs::exists("panel.cfg.bak"));
  cli::EditSession next;
  next.Save("gauges/turvane.cfg", "the next run's edit");
  EXPECT_EQ(Slurp("gauges/turvane.cfg.bak"), "the second edit");
}

// A warning reaches a standard error redirected to a file as it is written,
// not when the tool ends: a tool still running shows it.
TEST(Cli, WarningsReachARedirectedStandardErrorAtOnce) {
  testing_support::ScratchDirectory scratch("files_");
  const std::string errors = (scratch.path() / "errors.txt").string();
  testing_support::RunningProgram tool(testing_support::kSaveWriterProgram, {"--warn", "the bitmap is missing"},
                                       errors);
  ASSERT_TRUE(tool.started());
  std::string seen;
  for (int i = 0; i < 500 && seen.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = Slurp(errors);
  }
  tool.Kill();
  EXPECT_EQ(seen.substr(0, seen.find_first_of("\r\n")), "save_writer: the bitmap is missing");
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

  // A file past 2 GiB (sparse: it takes no room) is told by its identity too.
  Put("huge.cfg", "table");
  fs::resize_file("huge.cfg", (uint64_t(3) << 30));
  EXPECT_TRUE(cli::SameFile("huge.cfg", scratch.path() / "huge.cfg"));
  EXPECT_FALSE(cli::SameFile("huge.cfg", table));
  EXPECT_THROW(cli::RefuseSameFile("huge.cfg", {table, "./huge.cfg"}), cli::FileRefused);

  EXPECT_NO_THROW(cli::RefuseSameFile("out.csv", {table, "copy.cfg"}));
  std::string message = Thrown<cli::FileRefused>([&] {
    cli::RefuseSameFile(scratch.path() / "gauges/./turvane.cfg", {"copy.cfg", table});
  });
  EXPECT_NE(message.find("is the same file as the input " + cli::NativePath(table)), std::string::npos) << message;
}

}  // namespace files_test
