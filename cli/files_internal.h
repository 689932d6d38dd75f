// What the two platforms' halves of cli/files.h share (files.cpp): only
// files_windows.cpp and files_posix.cpp include it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/files.h"

namespace cli::files_detail {

// A path as messages name it.
std::string Name(const std::filesystem::path& path);

// Throws what OpenRegularFile throws for kind: a refusal of what the path
// names (RefusedFile), or a file missing or not opened (UnopenedFile).
[[noreturn]] void NotOpenedAs(const std::filesystem::path& path, NotOpened::Kind kind, const std::string& reason);

// A name beside the target that nobody can guess: the target's name, hidden
// (".<name>.<16 hex digits>.new").
std::filesystem::path NewFileBeside(const std::filesystem::path& target);

// Whether `name` is one a save of the file named `file` gives its new file.
bool IsNewFileOf(const std::string& name, const std::string& file);

// Refuses a save over what is not a regular file (RefusedFile, exit 2).
[[noreturn]] void RefuseSaveOver(const std::filesystem::path& target, const NotOpened& why);

// A save's flush of its new file to the disk: flush() itself, or what a
// test put in its place (InterceptSaveFlush).
bool Flush(const std::function<bool()>& flush);

// Bytes past which a save's writes fail as on a full disk
// (SimulateFullDisk); -1: off.
int64_t FullDiskAfter();

// Why the last RegularFile::ReadAt failed, in words (each platform's).
std::string LastReadError();

}  // namespace cli::files_detail
