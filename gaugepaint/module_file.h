// A module file as gaugepaint reads it: its bytes, its PE structure and its
// bitmaps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/pe_file.h"

namespace gaugepaint {

// Module files are read up to this size (the pack's are some 100 KiB).
inline constexpr uint64_t kMaxModuleBytes = uint64_t(64) << 20;

struct ModuleFile {
  std::string name;                 // as messages show it
  std::vector<uint8_t> bytes;
  formats::PeFile pe;

  struct Bitmap {
    int number;
    size_t resource;                // index in pe.resources
    int width, height;
  };
  std::vector<Bitmap> bitmaps;      // those with a number, in tree order
  // The version resource's index in pe.resources, or -1.
  long version = -1;

  std::vector<uint8_t> Data(size_t resource) const;
};

// Reads and parses a module file; cli::Error naming it when it is no module
// gaugepaint can work on.
ModuleFile ReadModule(const std::filesystem::path& path);

}  // namespace gaugepaint
