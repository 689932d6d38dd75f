#include "gaugepaint/resources.h"

#include <algorithm>
#include <string>

namespace gaugepaint {
namespace {

using formats::PeError;
using formats::PeFile;
using formats::PeSection;

// The alignment must not be 0, since it divides. AlignUp(13, 8) is 20 / 8 * 8 = 16, and 16 stays
// 16.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Little-endian; the caller keeps at + 3 inside b. The top byte is widened to unsigned first,
// because shifting it as an int would reach the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Takes 64 bits so that a sum too large for the field throws, before any byte is written, instead
// of being cut.
void Put32(std::vector<uint8_t>& b, uint64_t at, uint64_t value, const PeFile& pe, const char* what) {
  if (value > 0xFFFFFFFFu) throw PeError(pe.source + ": " + what + " would pass 4 GiB");
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (8 * i));
}

// Moves a 32-bit field by `delta`.
void Move32(std::vector<uint8_t>& b, uint64_t at, int64_t delta, const PeFile& pe, const char* what) {
  // Signed 64-bit arithmetic lets a result below 0 show here and one past 4 GiB show in Put32,
  // where 32 bits would wrap.
  const int64_t value = int64_t(Get32(b, at)) + delta;
  if (value < 0) throw PeError(pe.source + ": " + what + " would fall below 0");
  Put32(b, at, uint64_t(value), pe, what);
}

[[noreturn]] void Refuse(const PeFile& pe, const std::string& what) {
  throw PeError(pe.source + ": " + what + "; its resources cannot be rewritten");
}

void Checksum(std::vector<uint8_t>& out, const PeFile& pe) {
  // A module that keeps no checksum (0) keeps none: the loader checks none
  // for a DLL, and every byte that need not change stays the same.
  if (pe.checksum == 0) return;
  const uint64_t at = pe.optional_header_offset + formats::kPeOptCheckSum;
  Put32(out, at, formats::PeChecksum(out, at), pe, "the checksum");
}

// The old place of one resource's data. The index leads back to PeFile::resources once the blobs
// are sorted by place.
struct Blob {
  size_t index;
  uint64_t at, size;  // in the section
};

}  // namespace

std::vector<uint8_t> ReplaceResources(const std::vector<uint8_t>& bytes, const PeFile& pe,
                                      const std::vector<Replacement>& replacements) {
  std::vector<const std::vector<uint8_t>*> fresh(pe.resources.size(), nullptr);
  bool same_sizes = true;
  for (const Replacement& r : replacements) {
    if (r.index >= pe.resources.size()) throw PeError(pe.source + ": no resource " + std::to_string(r.index));
    fresh[r.index] = &r.data;
    same_sizes = same_sizes && r.data.size() == pe.resources[r.index].data_size;
  }

  std::vector<uint8_t> out = bytes;
  if (same_sizes) {
    for (size_t i = 0; i < fresh.size(); ++i)
      if (fresh[i]) std::copy(fresh[i]->begin(), fresh[i]->end(), out.begin() + int64_t(pe.resources[i].data_offset));
    Checksum(out, pe);
    return out;
  }

  // The section holding the tree, and the data of every leaf in it after
  // the tree, one after another.
  if (pe.directories.size() <= formats::kPeDirectoryResource || pe.directories[formats::kPeDirectoryResource].rva == 0)
    Refuse(pe, "it has no resource directory");
  const uint32_t root = pe.directories[formats::kPeDirectoryResource].rva;
  size_t k = 0;
  while (k < pe.sections.size() && !pe.sections[k].Contains(root)) ++k;
  if (k == pe.sections.size()) Refuse(pe, "its resource directory lies in no section");
  const PeSection& rs = pe.sections[k];
  const uint64_t base = rs.virtual_address;
  const uint64_t length = rs.virtual_size ? rs.virtual_size : rs.raw_size;
  const uint64_t fa = pe.file_alignment, sa = pe.section_alignment;
  if (fa == 0 || sa == 0 || (fa & (fa - 1)) || (sa & (sa - 1)))
    Refuse(pe, "its alignments (file " + std::to_string(fa) + ", sections " + std::to_string(sa) + ") are not powers of two");
  if (pe.resource_tree_end < base || pe.resource_tree_end - base > length)
    Refuse(pe, "its resource tree runs out of its section");
  const uint64_t tree_end = pe.resource_tree_end - base;

  std::vector<Blob> blobs;
  for (size_t i = 0; i < pe.resources.size(); ++i) {
    const formats::PeResource& r = pe.resources[i];
    if (r.data_rva < base || r.data_rva - base + uint64_t(r.data_size) > length)
      Refuse(pe, "the data of a resource lies outside the resource section");
    if (r.data_entry_rva < base || r.data_entry_rva - base + 16 > tree_end)
      Refuse(pe, "a resource data entry lies outside the tree");
    blobs.push_back({i, r.data_rva - base, r.data_size});
  }
  std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.at < b.at; });
  if (blobs.empty()) Refuse(pe, "it has no resources");
  if (blobs.front().at < tree_end) Refuse(pe, "resource data lies among the tree's tables");
  for (size_t j = 1; j < blobs.size(); ++j)
    if (blobs[j - 1].at + blobs[j - 1].size > blobs[j].at) Refuse(pe, "two resources share bytes");

  std::vector<uint8_t> old_content(length, 0);
  const uint64_t backed = std::min<uint64_t>(rs.raw_size, length);
  std::copy(bytes.begin() + int64_t(rs.raw_offset), bytes.begin() + int64_t(rs.raw_offset + backed), old_content.begin());

  // The section anew: the tree as it was, then each resource's data where
  // the shifts of those before it put it, and the bytes between as they
  // were (with zeros where a shift leaves more room).
  std::vector<uint8_t> content(old_content.begin(), old_content.begin() + int64_t(blobs.front().at));
  std::vector<uint64_t> new_at(pe.resources.size()), new_size(pe.resources.size());
  int64_t shift = 0;
  for (size_t j = 0; j < blobs.size(); ++j) {
    const Blob& b = blobs[j];
    const uint64_t at = uint64_t(int64_t(b.at) + shift);
    content.resize(at, 0);
    if (const std::vector<uint8_t>* data = fresh[b.index]) content.insert(content.end(), data->begin(), data->end());
    else content.insert(content.end(), old_content.begin() + int64_t(b.at), old_content.begin() + int64_t(b.at + b.size));
    new_at[b.index] = at;
    new_size[b.index] = content.size() - at;
    const uint64_t now = new_size[b.index];
    if (now > b.size) shift += int64_t(AlignUp(now - b.size, 8));
    else shift -= int64_t((b.size - now) / 8 * 8);
    const uint64_t next = j + 1 < blobs.size() ? blobs[j + 1].at : length;
    content.insert(content.end(), old_content.begin() + int64_t(b.at + b.size), old_content.begin() + int64_t(next));
    content.resize(uint64_t(int64_t(next) + shift), 0);
  }
  const uint64_t new_length = content.size();
  if (base + new_length > 0xFFFFFFFFu) Refuse(pe, "the resource section would pass 4 GiB");

  // Where the section and those after it go.
  const uint64_t old_end = uint64_t(rs.raw_offset) + rs.raw_size;
  const uint64_t new_raw = rs.raw_size == length ? new_length : AlignUp(new_length, fa);
  const uint64_t old_next = AlignUp(old_end, fa), new_next = AlignUp(rs.raw_offset + new_raw, fa);
  const int64_t delta_file = int64_t(new_next) - int64_t(old_next);
  const int64_t delta_rva = int64_t(AlignUp(base + new_length, sa)) - int64_t(AlignUp(base + length, sa));
  const auto is_relocations = [&](const PeSection& s) {
    return pe.directories.size() > formats::kPeDirectoryBaseRelocation &&
           pe.directories[formats::kPeDirectoryBaseRelocation].rva == s.virtual_address;
  };
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    if (i == k) continue;
    const PeSection& s = pe.sections[i];
    if (s.virtual_address > base) {
      if (delta_rva != 0 && !is_relocations(s)) Refuse(pe, "section " + s.name + " follows the resources");
      if (s.raw_size != 0 && s.raw_offset < old_end) Refuse(pe, "section " + s.name + " overlaps the resources in the file");
    } else if (s.raw_size != 0 && s.raw_offset > rs.raw_offset) {
      Refuse(pe, "section " + s.name + " lies after the resources in the file but before them in memory");
    }
  }
  for (size_t d = 0; d < pe.directories.size(); ++d) {
    const uint32_t rva = pe.directories[d].rva;
    if (d == formats::kPeDirectoryResource || rva == 0) continue;
    if (d == 4) Refuse(pe, "the module is signed, and its signature would no longer hold");
    if (rva >= base && rva < base + length) Refuse(pe, "data directory " + std::to_string(d) + " lies among the resources");
    if (rva >= base + length && delta_rva != 0 && d != formats::kPeDirectoryBaseRelocation)
      Refuse(pe, "data directory " + std::to_string(d) + " follows the resources");
  }
  const uint64_t coff = pe.optional_header_offset - 20;
  if (Get32(bytes, coff + 8) != 0) Refuse(pe, "it keeps a symbol table");

  const uint64_t tail = std::min<uint64_t>(old_next, bytes.size());
  out.assign(bytes.begin(), bytes.begin() + int64_t(rs.raw_offset));
  out.insert(out.end(), content.begin(), content.end());
  out.resize(new_next, 0);
  out.insert(out.end(), bytes.begin() + int64_t(tail), bytes.end());

  // The headers to match.
  const uint64_t opt = pe.optional_header_offset;
  const uint64_t header = pe.section_table_offset + 40 * k;
  if (rs.virtual_size != 0) Put32(out, header + 8, new_length, pe, "the resource section's size");
  Put32(out, header + 16, new_raw, pe, "the resource section's size in the file");
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    const PeSection& s = pe.sections[i];
    if (i == k || s.virtual_address <= base) continue;
    Move32(out, pe.section_table_offset + 40 * i + 12, delta_rva, pe, "a section's address");
    if (s.raw_size != 0) Move32(out, pe.section_table_offset + 40 * i + 20, delta_file, pe, "a section's place in the file");
  }
  const uint64_t directories = opt + formats::kPeOptDataDirectories;
  Move32(out, directories + 8 * formats::kPeDirectoryResource + 4, int64_t(new_length) - int64_t(length), pe,
         "the resource directory's size");
  const uint32_t relocations = pe.directories.size() > formats::kPeDirectoryBaseRelocation
                                   ? pe.directories[formats::kPeDirectoryBaseRelocation].rva : 0;
  if (relocations >= base + length)
    Move32(out, directories + 8 * formats::kPeDirectoryBaseRelocation, delta_rva, pe, "the relocations' address");
  Move32(out, opt + formats::kPeOptSizeOfImage, delta_rva, pe, "the image's size");
  if (rs.characteristics & formats::kPeSectionInitializedData)
    Move32(out, opt + formats::kPeOptSizeOfInitializedData, int64_t(AlignUp(new_raw, fa)) - int64_t(AlignUp(rs.raw_size, fa)),
           pe, "the size of initialised data");
  for (size_t i = 0; i < pe.resources.size(); ++i) {
    const uint64_t entry = rs.raw_offset + (pe.resources[i].data_entry_rva - base);
    Put32(out, entry, base + new_at[i], pe, "a resource's address");
    Put32(out, entry + 4, new_size[i], pe, "a resource's size");
  }
  Checksum(out, pe);

  // What was written must read back as meant.
  const PeFile again = formats::ParsePe(out, pe.source);
  bool ok = again.resources.size() == pe.resources.size();
  for (size_t i = 0; ok && i < pe.resources.size(); ++i) {
    const formats::PeResource& r = again.resources[i];
    const std::vector<uint8_t> want = fresh[i] ? *fresh[i]
        : std::vector<uint8_t>(bytes.begin() + int64_t(pe.resources[i].data_offset),
                               bytes.begin() + int64_t(pe.resources[i].data_offset + pe.resources[i].data_size));
    ok = r.data_size == want.size() && std::equal(want.begin(), want.end(), out.begin() + int64_t(r.data_offset));
  }
  if (!ok) throw PeError(pe.source + ": the rewritten resources do not read back as written");
  return out;
}

}  // namespace gaugepaint
