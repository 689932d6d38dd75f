// Files the tools read and write for a user, by one set of rules.
//
//   std::string text = cli::ReadRegularFile(path, 1 << 20);   // only a regular file, at most 1 MiB
//   cli::RefuseSameFile(csv, {table});                        // an output is never an input
//   cli::SaveFile(csv, text);                                 // the old file or the new one, never a piece
//
// Reading: only a regular file is read.  A folder, a named pipe, a device, a
// socket or a loop of links is refused with cli::FileRefused (exit 2),
// naming what it is; a named pipe is never waited on.  A file that is
// missing, cannot be opened or is larger than the limit is a cli::Error
// (exit 1) saying which.
//
// Saving: the data goes to a new file beside the target, created
// exclusively under a name nobody can guess, flushed to the disk, then
// renamed over the target in one step.  A link at the target is replaced by
// the file, not followed.  When anything fails the new file is removed, the
// old one is left as it was, and the cli::Error says why (a full disk named
// as such).  A save cut short by a crash can leave only the hidden new file
// (".<name>.<random>.new") behind, never a piece of the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace cli {

// The whole of a regular file of at most `limit` bytes.
std::string ReadRegularFile(const std::filesystem::path& path, uint64_t limit);

// Writes data as the file at target, replacing what is there.
void SaveFile(const std::filesystem::path& target, std::string_view data);

// Whether a and b name one file (by its identity on its volume: links and
// other spellings of a path count).  False when either does not exist.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// FileRefused (exit 2) when output is the same file as one of the inputs.
void RefuseSameFile(const std::filesystem::path& output, std::initializer_list<std::filesystem::path> inputs);

// For tests: while set, the writes of every save fail as on a full disk once
// the new file would pass this many bytes.  std::nullopt turns it off.
void SimulateFullDisk(std::optional<uint64_t> bytes);

}  // namespace cli
