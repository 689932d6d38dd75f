// What the two platforms' halves of cli/files.h share (files.cpp): only
// files_windows.cpp and files_posix.cpp include it.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Bytes past which a save's writes fail as on a full disk
// (SimulateFullDisk); -1: off.
int64_t FullDiskAfter();

// Why the last RegularFile::ReadAt failed, in words (each platform's).
std::string LastReadError();

}  // namespace cli::files_detail
