/*
 * Reads a module file whole, parses its PE structure and notes which resources the two commands
 * work on: the numbered bitmaps and the first version resource. Both are kept as indexes into
 * pe.resources, and Data copies a resource's bytes out by such an index.
 */
#include "gaugepaint/module_file.h"

#include "cli/cli.h"
#include "cli/files.h"

namespace gaugepaint {

std::vector<uint8_t> ModuleFile::Data(size_t resource) const {
  const formats::PeResource& r = pe.resources[resource];
  return std::vector<uint8_t>(bytes.begin() + int64_t(r.data_offset),
                              bytes.begin() + int64_t(r.data_offset + r.data_size));
}

ModuleFile ReadModule(const std::filesystem::path& path) {
  ModuleFile m;
  m.name = cli::NativePath(path);
  const std::string text = cli::ReadRegularFile(path, kMaxModuleBytes);
  m.bytes.assign(text.begin(), text.end());
  try {
    m.pe = formats::ParsePe(m.bytes, m.name);
  } catch (const formats::PeError& e) {
    throw cli::Error(std::string(e.what()) + " (a gauge module is a 32-bit Windows DLL)");
  }
  // b walks pe.bitmaps in step with the bitmap resources, so it moves on before the number is
  // checked: if a named bitmap precedes 101, it uses entry 0 and 101 gets entry 1.
  size_t b = 0;
  for (size_t i = 0; i < m.pe.resources.size(); ++i) {
    const formats::PeResource& r = m.pe.resources[i];
    if (!r.type_name.empty()) continue;
    if (r.type == formats::kPeResourceVersion && m.version < 0) m.version = long(i);
    if (r.type != formats::kPeResourceBitmap) continue;
    const formats::PeBitmap& parsed = m.pe.bitmaps.at(b++);
    if (!r.id || *r.id > 0xFFFF) continue;  // named bitmaps are not the gauges'
    for (const ModuleFile::Bitmap& other : m.bitmaps)
      if (other.number == int(*r.id))
        throw cli::Error(m.name + ": bitmap " + std::to_string(*r.id) + " is there twice (in two languages)");
    m.bitmaps.push_back({int(*r.id), i, parsed.width, parsed.height});
  }
  return m;
}

}  // namespace gaugepaint
