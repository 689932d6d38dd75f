// The files turvane-check writes for the user (the profile's CSV and SVG):
// never one of its inputs, and written whole or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace turvane_check {

// Whether a and b name one file: by its identity when both exist (links,
// hard links and other spellings count), else by their absolute, normal form.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes data as the file at target: to a new file beside it, created under
// a name nobody can guess, flushed, then renamed over the target, so that a
// failure at any point leaves the old file as it was.  A link at the target
// is replaced, not followed.  False with the reason in *why (a full disk
// named as such).
bool SaveFile(const std::filesystem::path& target, std::string_view data, std::string* why);

}  // namespace turvane_check
