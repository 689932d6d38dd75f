// Putting new data into a module's resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pe_file.h"

namespace gaugepaint {

// New data for one resource: its index in PeFile::resources.
struct Replacement {
  size_t index;
  std::vector<uint8_t> data;
};

// The module `bytes` (parsed as `pe`) with the data of the resources
// replaced, and nothing else changed that need not change.  Data of the
// same size is written over the old; otherwise the resource section is laid
// out anew: the data after a resource that grows or shrinks moves (keeping
// its alignment to 8 bytes), the tree's entries give the new places and
// sizes, and when the section's end moves the sections after it (the base
// relocations) move with it, with the section table, the resource and
// relocation directories, the image's sizes and (when the module keeps
// one) its checksum made to match.  A layout this cannot rewrite safely is
// refused with formats::PeError saying why.
std::vector<uint8_t> ReplaceResources(const std::vector<uint8_t>& bytes, const formats::PeFile& pe,
                                      const std::vector<Replacement>& replacements);

}  // namespace gaugepaint
