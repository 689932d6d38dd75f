// The two commands: the pictures out of a module, and back into a copy.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gaugepaint {

// What a command did, for standard output, and what it could not do
// without failing, for standard error.
struct Report {
  std::vector<std::string> lines, warnings;
};

// Writes every bitmap of the module as "<number> <role>.bmp" in folder
// (made when missing), the guide "guide.png" and the notes "guide.txt";
// refuses to replace a file already there unless `force`.  Prints each file
// written.  cli::Error (or FileRefused) when it cannot.
Report Export(const std::filesystem::path& module, const std::filesystem::path& folder, bool force);

// Writes `output`: the module with every bitmap that has a picture in
// folder ("<number>....bmp") replaced by it, and (when any changed) its
// version resource saying it is repainted.  Every picture is checked before
// anything is written; output is never the module itself, and an existing
// output is replaced only with `force`.
Report Import(const std::filesystem::path& module, const std::filesystem::path& folder,
            const std::filesystem::path& output, bool force);

}  // namespace gaugepaint
