// A PE32 file read: its headers, sections, exports, imports, relocations
// and resources, the bitmaps among them, and the checksum a file of it
// carries; its version resource is read and written in pe_version.cpp.
#include "formats/pe_file.h"

#include "cli/cli.h"
#include "cli/files.h"
#include "formats/pe_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace formats {

using pe_detail::AppendUtf8;
using pe_detail::kMaxResources;
using pe_detail::kMaxStringLength;

// Turns the bytes of a 32-bit PE image into a PeFile, or throws PeError when a check fails.
// ParsePe first reads the headers and the section table through FileBytes, which checks offsets
// against the file's size. It then builds an AddressMap over the sections, with which the
// directory parsers turn the RVAs they meet into file offsets, each adding its results to the same
// PeFile. The sections must therefore be complete before a directory is read. The checksum and the
// section listing stand apart from the parse.
void pe_detail::AppendUtf8(std::string& text, std::uint16_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Two bytes, five bits and then six: 0xe9 becomes c3 a9.
    text.push_back(static_cast<char>(0xc0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    // Three bytes, four bits and then six and six: 0x20ac becomes e2 82 ac.
    text.push_back(static_cast<char>(0xe0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

namespace {

// Offsets inside the optional header of a PE32 image.
constexpr std::uint32_t kOptMagic = 0;
constexpr std::uint32_t kOptLinkerMajor = 2;
constexpr std::uint32_t kOptEntryPoint = 16;
constexpr std::uint32_t kOptImageBase = 28;
constexpr std::uint32_t kOptOsMajor = 40;
constexpr std::uint32_t kOptSubsystemMajor = 48;
constexpr std::uint32_t kOptSizeOfImage = 56;
constexpr std::uint32_t kOptSizeOfHeaders = 60;
constexpr std::uint32_t kOptSubsystem = 68;
constexpr std::uint32_t kOptDllCharacteristics = 70;
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 92;
// The fixed fields end here, so this is also the least optional header size ParsePe accepts.
constexpr std::uint32_t kOptDataDirectories = 96;

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;

// Indexes into the data directory table, whose entries are eight bytes each: an RVA, then a size.
enum DataDirectory : std::uint32_t {
  kExportDirectory = 0,
  kImportDirectory = 1,
  kResourceDirectory = 2,
  kBaseRelocationDirectory = 5,
};

// Sanity limits that keep a corrupt count from running for long; real
// modules are far below them.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kMaxImportDescriptors = 4096;
constexpr std::uint32_t kMaxThunks = 65536;
constexpr std::uint32_t kMaxRelocationBlocks = 65536;

struct Directory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// The bytes of the image and every checked read of them. All offsets are
// computed in 64 bits so that nothing wraps on a 32-bit host.
class FileBytes {
 public:
  // Both arguments are kept by reference and must outlive this object and the AddressMap built on
  // it.
  FileBytes(const std::vector<std::uint8_t>& bytes, const std::string& source)
      : bytes_(bytes), source_(source) {}

  // Being noreturn, it may end a function such as CString or Map that has no value to return on
  // failure.
  [[noreturn]] void Fail(const std::string& what) const {
    throw PeError(source_ + ": " + what);
  }

  void Need(std::uint64_t offset, std::uint64_t length,
            const std::string& what) const {
    // The length is compared with what is left after offset, never added to it, so a huge value
    // cannot wrap past the test. In a file of 100 bytes, offset 96 passes with length 4 and fails
    // with length 5.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
      Fail(what + " at file offset " + cli::Hex(offset) + " (" +
           std::to_string(length) + " bytes) lies beyond the end of the file (" +
           std::to_string(bytes_.size()) + " bytes)");
    }
  }

  std::uint8_t U8(std::uint64_t offset, const std::string& what) const {
    Need(offset, 1, what);
    return bytes_[static_cast<std::size_t>(offset)];
  }
  std::uint16_t U16(std::uint64_t offset, const std::string& what) const {
    Need(offset, 2, what);
    const std::uint8_t* p = &bytes_[static_cast<std::size_t>(offset)];
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t U32(std::uint64_t offset, const std::string& what) const {
    Need(offset, 4, what);
    const std::uint8_t* p = &bytes_[static_cast<std::size_t>(offset)];
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) |
           (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
  }

  // A NUL-terminated string starting at `offset` that must end before `limit`.
  std::string CString(std::uint64_t offset, std::uint64_t limit,
                      const std::string& what) const {
    // The caller's limit may lie past the file, for instance where it comes from a header field,
    // so the file's end bounds the scan too.
    limit = std::min<std::uint64_t>(limit, bytes_.size());
    std::string text;
    for (std::uint64_t at = offset; at < limit; ++at) {
      const char c = static_cast<char>(bytes_[static_cast<std::size_t>(at)]);
      if (c == '\0') return text;
      // Tested after the NUL, so a string of exactly kMaxStringLength characters still passes; one
      // more character fails. An offset at or past the limit skips the loop and fails as well.
      if (text.size() >= kMaxStringLength) break;
      text.push_back(c);
    }
    Fail(what + " at file offset " + cli::Hex(offset) + " is not NUL-terminated");
  }

  std::uint64_t size() const { return bytes_.size(); }
  const std::string& source() const { return source_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  const std::string& source_;
};

// Maps RVAs to file offsets through the section table.
class AddressMap {
 public:
  // Holds the sections by reference: ParsePe fills the vector before it makes the map and uses the
  // map only while that PeFile is in place.
  AddressMap(const FileBytes& image, const std::vector<PeSection>& sections,
             std::uint32_t size_of_headers)
      : image_(image), sections_(sections), size_of_headers_(size_of_headers) {}

  struct Span {
    std::uint64_t offset;  // file offset of the RVA
    std::uint64_t end;     // file offset where the backing raw data ends
  };

  // File offset of `length` bytes at `rva`, all of which must be backed by
  // file data.
  Span Map(std::uint32_t rva, std::uint64_t length,
           const std::string& what) const {
    // The first section that contains the RVA decides. If its data falls short, the call fails and
    // no later section is tried.
    for (const PeSection& s : sections_) {
      if (!s.Contains(rva)) continue;
      const std::uint64_t delta = rva - s.virtual_address;
      // Memory past the raw data is zero-filled and has no file bytes, while raw data past the
      // virtual size is padding, so the smaller size counts. With a section at RVA 0x1000, virtual
      // size 0x1a0, raw size 0x200 and raw offset 0x400, RVA 0x1190 gives offset 0x590 and end
      // 0x5a0, which leaves 0x10 bytes to read.
      std::uint64_t backed = s.raw_size;
      if (s.virtual_size != 0) backed = std::min<std::uint64_t>(backed, s.virtual_size);
      if (delta > backed || length > backed - delta) {
        image_.Fail(what + " at RVA " + cli::Hex(rva) + " (" +
                    std::to_string(length) + " bytes) is not backed by data of section " +
                    s.name);
      }
      return {s.raw_offset + delta, s.raw_offset + backed};
    }
    // The headers are loaded at the start of the image just as they lie in the file, so here an
    // RVA is its own file offset. ParsePe has checked that SizeOfHeaders bytes exist.
    if (rva < size_of_headers_ && length <= size_of_headers_ - rva) {
      return {rva, size_of_headers_};
    }
    image_.Fail(what + " at RVA " + cli::Hex(rva) + " lies in no section");
  }

  std::uint16_t U16(std::uint32_t rva, const std::string& what) const {
    return image_.U16(Map(rva, 2, what).offset, what);
  }
  std::uint32_t U32(std::uint32_t rva, const std::string& what) const {
    return image_.U32(Map(rva, 4, what).offset, what);
  }
  std::string CString(std::uint32_t rva, const std::string& what) const {
    // Only the first byte is mapped, since the length is not known yet; span.end then keeps the
    // search for the NUL inside the section's data.
    const Span span = Map(rva, 1, what);
    return image_.CString(span.offset, span.end, what);
  }

 private:
  const FileBytes& image_;
  const std::vector<PeSection>& sections_;
  std::uint32_t size_of_headers_;
};

std::uint32_t Add(const FileBytes& image, std::uint32_t rva, std::uint64_t delta,
                  const std::string& what) {
  // The 64-bit delta makes this a 64-bit sum, so a carry out of 32 bits shows up in the test below
  // instead of wrapping to a low RVA.
  const std::uint64_t sum = rva + delta;
  if (sum > 0xffffffffu) image.Fail(what + ": RVA " + cli::Hex(sum) + " overflows");
  return static_cast<std::uint32_t>(sum);
}

void ParseExports(const FileBytes& image, const AddressMap& map, Directory dir,
                  PeFile& file) {
  if (dir.rva == 0 || dir.size == 0) return;
  const std::string what = "export directory";
  // One check of the whole 40-byte directory, so that a short one is reported as such before any
  // of its fields is stored.
  map.Map(dir.rva, 40, what);
  file.has_exports = true;
  file.export_time_stamp = map.U32(dir.rva + 4, what);
  const std::uint32_t name_rva = map.U32(dir.rva + 12, what);
  const std::uint32_t base = map.U32(dir.rva + 16, what);
  const std::uint32_t function_count = map.U32(dir.rva + 20, what);
  const std::uint32_t name_count = map.U32(dir.rva + 24, what);
  const std::uint32_t functions = map.U32(dir.rva + 28, what);
  const std::uint32_t names = map.U32(dir.rva + 32, what);
  const std::uint32_t name_ordinals = map.U32(dir.rva + 36, what);

  if (name_rva != 0) file.export_name = map.CString(name_rva, "export directory name");
  // The first two tests bound both numbers, so the sum in the third cannot wrap. Base 1 with 65535
  // functions just fits: the last ordinal is 65535.
  if (function_count > 0x10000 || base > 0xffff || base + function_count > 0x10000) {
    image.Fail("export directory: ordinal base " + std::to_string(base) + " with " +
               std::to_string(function_count) + " functions exceeds 16-bit ordinals");
  }
  if (name_count > function_count) {
    image.Fail("export directory: " + std::to_string(name_count) + " names for " +
               std::to_string(function_count) + " functions");
  }
  // Without functions the table addresses are not looked at and may be zero. The file still counts
  // as having an export directory.
  if (function_count == 0) return;
  map.Map(functions, std::uint64_t{4} * function_count, "export address table");
  if (name_count != 0) {
    map.Map(names, std::uint64_t{4} * name_count, "export name pointer table");
    map.Map(name_ordinals, std::uint64_t{2} * name_count, "export ordinal table");
  }

  // Names are gathered by function index first, because the name table has an order of its own and
  // some functions are exported by ordinal only; those keep an empty name.
  std::vector<std::string> export_names(function_count);
  for (std::uint32_t i = 0; i < name_count; ++i) {
    // The table holds indexes into the address table, without the ordinal base: with base 5, an
    // entry of 2 names ordinal 7.
    const std::uint16_t index = map.U16(name_ordinals + 2 * i, "export ordinal table");
    if (index >= function_count) {
      image.Fail("export ordinal table entry " + std::to_string(i) + " is " +
                 std::to_string(index) + ", past the " +
                 std::to_string(function_count) + " functions");
    }
    const std::uint32_t entry_name = map.U32(names + 4 * i, "export name pointer table");
    // If two names lead to the same function, the later one in the table stays.
    export_names[index] = map.CString(entry_name, "export name " + std::to_string(i));
  }

  for (std::uint32_t i = 0; i < function_count; ++i) {
    const std::uint32_t rva = map.U32(functions + 4 * i, "export address table");
    // Skipping leaves the numbering alone, as the ordinal comes from i: with base 5 and a zero in
    // slot 1, slots 0 and 2 become ordinals 5 and 7.
    if (rva == 0) continue;  // an unused ordinal
    PeExport e;
    e.name = export_names[i];
    e.ordinal = static_cast<std::uint16_t>(base + i);
    e.rva = rva;
    // An address inside the export directory itself is not code but a string that names the
    // function in another DLL to which this export is forwarded.
    if (rva >= dir.rva && rva - dir.rva < dir.size) {
      e.forwarder = map.CString(rva, "forwarder of export ordinal " +
                                         std::to_string(e.ordinal));
    }
    // An RVA outside the sections is no error here: the export is kept, with its section fields at
    // their defaults.
    if (const PeSection* s = file.SectionAt(rva)) {
      e.section = s->name;
      e.in_executable_section = s->executable();
    }
    file.exports.push_back(std::move(e));
  }
}

void ParseImports(const FileBytes& image, const AddressMap& map, Directory dir,
                  PeFile& file) {
  // The directory's size is not consulted: the list runs to its terminating descriptor, and
  // kMaxImportDescriptors bounds the walk.
  if (dir.rva == 0) return;
  for (std::uint32_t n = 0;; ++n) {
    if (n == kMaxImportDescriptors) image.Fail("import directory has no end");
    const std::uint32_t at = Add(image, dir.rva, std::uint64_t{20} * n, "import directory");
    const std::string what = "import descriptor " + std::to_string(n);
    map.Map(at, 20, what);
    const std::uint32_t lookup = map.U32(at, what);
    const std::uint32_t name_rva = map.U32(at + 12, what);
    const std::uint32_t address = map.U32(at + 16, what);
    // Only a descriptor with all three fields zero ends the list. One with an address but no name
    // is still taken as an entry, and its name is then looked up at RVA 0.
    if (lookup == 0 && name_rva == 0 && address == 0) break;

    PeImport import;
    import.dll = map.CString(name_rva, what + " DLL name");
    // The lookup table stays as linked; the address table is its copy that
    // the loader overwrites, and the only table some linkers write.
    const std::uint32_t thunks = lookup != 0 ? lookup : address;
    for (std::uint32_t t = 0;; ++t) {
      if (t == kMaxThunks) image.Fail("import table of " + import.dll + " has no end");
      const std::uint32_t thunk =
          map.U32(Add(image, thunks, std::uint64_t{4} * t, what),
                  "import lookup table of " + import.dll);
      if (thunk == 0) break;
      PeImportedFunction f;
      // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000011 is ordinal 17.
      // Otherwise the value is the RVA of a two-byte hint followed by the name, hence the step of
      // 2 below.
      if (thunk & 0x80000000u) {
        f.ordinal = static_cast<std::uint16_t>(thunk & 0xffff);
      } else {
        const std::string name_what = "import name " + std::to_string(t) + " of " + import.dll;
        f.hint = map.U16(thunk, name_what);
        f.name = map.CString(Add(image, thunk, 2, name_what), name_what);
      }
      import.functions.push_back(std::move(f));
    }
    file.imports.push_back(std::move(import));
  }
}

void ParseRelocations(const FileBytes& image, const AddressMap& map, Directory dir,
                      PeFile& file) {
  if (dir.rva == 0 || dir.size == 0) return;
  // The whole directory must be backed by file data. The loop then has to keep each block inside
  // dir.size, and needs no mapping of its own for the entries.
  map.Map(dir.rva, dir.size, "base relocation directory");
  std::uint32_t offset = 0;
  // Fewer than eight bytes left over cannot hold a block header and are ignored.
  for (std::uint32_t block = 0; offset + 8 <= dir.size; ++block) {
    if (block == kMaxRelocationBlocks) image.Fail("base relocation directory has no end");
    const std::string what = "base relocation block " + std::to_string(block);
    const std::uint32_t block_size = map.U32(dir.rva + offset + 4, what);
    // A size under 8 does not even cover the header, and a size of 0 would leave offset where it
    // is, so the same block would be read again and again.
    if (block_size < 8 || block_size > dir.size - offset) {
      image.Fail(what + " has size " + std::to_string(block_size) + " with " +
                 std::to_string(dir.size - offset) + " bytes of the directory left");
    }
    // After the eight-byte header come two-byte entries: a block of 12 bytes adds 2. Entry types
    // are not looked at, so padding entries count too.
    file.relocation_count += (block_size - 8) / 2;
    offset += block_size;
  }
  // A directory whose blocks are all empty leaves this false.
  file.has_relocations = file.relocation_count != 0;
}

// Resource directory strings are counted UTF-16; they come back as UTF-8.
std::string ResourceString(const FileBytes& image, const AddressMap& map,
                           std::uint32_t rva, PeFile& file) {
  const std::string what = "resource name";
  const std::uint16_t length = map.U16(rva, what);
  // The length counts 16-bit units, not bytes: 5 units need 12 bytes with the count itself. The
  // single check covers them all, so the loop can read straight from file offsets.
  const AddressMap::Span span = map.Map(rva, 2 + std::uint64_t{2} * length, what);
  // resource_tree_end grows to the highest RVA where a directory, name or data entry ends; each
  // part of the walk raises it and none lowers it.
  file.resource_tree_end = std::max<std::uint32_t>(file.resource_tree_end, rva + 2 + 2 * length);
  std::string text;
  for (std::uint32_t i = 0; i < length; ++i) {
    AppendUtf8(text, image.U16(span.offset + 2 + 2 * i, what));
  }
  return text;
}

// Walks the three levels of the resource tree (type, name, language).
void ParseResourceDirectory(const FileBytes& image, const AddressMap& map,
                            std::uint32_t base, std::uint32_t offset, int level,
                            PeResource leaf, PeFile& file) {
  // The level check further down lets only levels 0 and 1 recurse, so level never passes 2 and
  // stays within this array.
  static const char* const kLevel[] = {"type", "name", "language"};
  const std::string what = std::string("resource ") + kLevel[level] + " directory";
  const std::uint32_t dir = Add(image, base, offset, what);
  map.Map(dir, 16, what);
  // Entries with names and entries with numbers are counted apart but lie in one table: 2 and 3
  // make 5 entries, or 40 bytes. Two 16-bit counts cannot overflow the sum.
  const std::uint32_t count =
      std::uint32_t{map.U16(dir + 12, what)} + map.U16(dir + 14, what);
  map.Map(dir + 16, std::uint64_t{8} * count, what + " entries");
  file.resource_tree_end = std::max<std::uint32_t>(file.resource_tree_end, dir + 16 + 8 * count);

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t entry = dir + 16 + 8 * i;
    const std::uint32_t key = map.U32(entry, what);
    const std::uint32_t target = map.U32(entry + 4, what);
    // A fresh copy for each entry: it carries the type and name found on the levels above, and
    // nothing set for one entry reaches the next.
    PeResource node = leaf;
    std::string key_text;
    // The top bit says that the rest is the offset of a name string, counted from the start of the
    // resource directory; without it the key is the number itself.
    if (key & 0x80000000u) {
      key_text = ResourceString(image, map, Add(image, base, key & 0x7fffffffu, what), file);
    }
    switch (level) {
      case 0:
        if (key & 0x80000000u) node.type_name = key_text; else node.type = key;
        break;
      case 1:
        if (key & 0x80000000u) node.name = key_text; else node.id = key;
        break;
      default:
        node.language = key;
        break;
    }
    const bool subdirectory = (target & 0x80000000u) != 0;
    // Levels 0 and 1 must lead to a subdirectory and level 2 to data. This also ends the recursion
    // in a tree whose entries point back to a directory above them.
    if (subdirectory != (level < 2)) {
      image.Fail(what + " entry " + std::to_string(i) + " points to a " +
                 (subdirectory ? "subdirectory" : "data entry") +
                 " where the tree has three levels");
    }
    if (subdirectory) {
      ParseResourceDirectory(image, map, base, target & 0x7fffffffu, level + 1, node, file);
      continue;
    }
    // The entry's own place is an offset from the resource base, but the data address it holds is
    // an RVA of the image, so base is not added to that one.
    const std::uint32_t data = Add(image, base, target, what);
    map.Map(data, 16, "resource data entry");
    node.data_entry_rva = data;
    node.data_rva = map.U32(data, "resource data entry");
    node.data_size = map.U32(data + 4, "resource data entry");
    // Maps the full data size, so later readers of this resource know that all its bytes are in
    // the file.
    node.data_offset = map.Map(node.data_rva, node.data_size, "resource data").offset;
    file.resource_tree_end = std::max<std::uint32_t>(file.resource_tree_end, data + 16);
    // Directories may share subdirectories, so a corrupt tree can be far
    // larger than the bytes that encode it.
    if (file.resources.size() == kMaxResources) image.Fail("resource tree is implausibly large");
    file.resources.push_back(std::move(node));
  }
}

PeBitmap ParseBitmap(const FileBytes& image, const AddressMap& map, const PeResource& r) {
  PeBitmap b;
  b.id = r.id;
  b.name = r.name;
  b.language = r.language;
  b.data_size = r.data_size;
  const std::string what =
      "bitmap " + (r.id ? std::to_string(*r.id) : '"' + r.name + '"');
  // A bitmap resource has no file header: it begins with the info header, whose first four bytes
  // are its size. That field must be there before it can choose the layout.
  if (r.data_size < 4) image.Fail(what + " has " + std::to_string(r.data_size) + " bytes of data");
  const std::uint64_t at = map.Map(r.data_rva, 4, what).offset;
  b.header_size = image.U32(at, what);
  // The resource's data was mapped whole when the tree was walked, so with this test the header
  // fields read below lie inside it.
  if (b.header_size > r.data_size) {
    image.Fail(what + ": header size " + std::to_string(b.header_size) + " exceeds its " +
               std::to_string(r.data_size) + " bytes of data");
  }
  // The old header has unsigned 16-bit dimensions and no fields for compression or colours used,
  // which stay at their defaults.
  if (b.header_size == 12) {  // BITMAPCOREHEADER
    b.width = image.U16(at + 4, what);
    b.height = image.U16(at + 6, what);
    b.bit_count = image.U16(at + 10, what);
    return b;
  }
  if (b.header_size < 40) {
    image.Fail(what + ": unknown bitmap header size " + std::to_string(b.header_size));
  }
  const auto width = static_cast<std::int32_t>(image.U32(at + 4, what));
  const auto height = static_cast<std::int32_t>(image.U32(at + 8, what));
  // INT32_MIN has no positive counterpart, so it is refused before the height is negated below. A
  // width of zero passes.
  if (width < 0 || height == INT32_MIN) {
    image.Fail(what + ": invalid dimensions " + std::to_string(width) + " x " +
               std::to_string(height));
  }
  b.width = width;
  // A negative height means that the rows run from top to bottom: -32 is stored as height 32 with
  // top_down set.
  b.top_down = height < 0;
  b.height = height < 0 ? -height : height;
  b.bit_count = image.U16(at + 14, what);
  b.compression = image.U32(at + 16, what);
  b.colours_used = image.U32(at + 32, what);
  return b;
}

void ParseResources(const FileBytes& image, const AddressMap& map, Directory dir,
                    PeFile& file) {
  if (dir.rva == 0 || dir.size == 0) return;
  // Starts at the root, offset 0, with an empty resource for the levels to fill in. The loop below
  // needs the finished list.
  ParseResourceDirectory(image, map, dir.rva, 0, 0, PeResource{}, file);
  for (const PeResource& r : file.resources) {
    // A type given by name has no number to compare, so it is neither a bitmap nor a version
    // resource here, whatever its name says.
    if (!r.type_name.empty()) continue;
    if (r.type == kPeResourceBitmap) {
      file.bitmaps.push_back(ParseBitmap(image, map, r));
    } else if (r.type == kPeResourceVersion) {
      if (file.version) image.Fail("more than one version resource");
      const std::uint64_t at = map.Map(r.data_rva, r.data_size, "version resource").offset;
      // A copy of just this resource, so that offsets in ParseVersionInfo count from its first
      // byte. The map above has checked the whole range.
      const std::vector<std::uint8_t> data(
          image.bytes().begin() + static_cast<std::ptrdiff_t>(at),
          image.bytes().begin() + static_cast<std::ptrdiff_t>(at + r.data_size));
      file.version = ParseVersionInfo(data, image.source());
    }
  }
}

}  // namespace

// Sums the file as little-endian 16-bit words, folds each carry back into the low 16 bits, and
// adds the file's length. The four bytes at checksum_offset count as zero, so the result does not
// depend on the checksum already stored there. An odd file is filled up with a zero byte: 01 02
// 03, with the checksum field elsewhere, gives 0x0201 + 0x0003 + 3 = 0x0207.
std::uint32_t PeChecksum(const std::vector<std::uint8_t>& bytes, std::uint64_t checksum_offset) {
  std::uint64_t sum = 0;
  const auto byte = [&](std::size_t i) -> std::uint32_t {
    return i >= bytes.size() || (i >= checksum_offset && i < checksum_offset + 4) ? 0 : bytes[i];
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    sum += byte(i) | byte(i + 1) << 8;
    // Folding at each step keeps the sum within 16 bits: 0xffff + 2 is 0x10001, which becomes 2.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + bytes.size());
}

// A virtual size of zero falls back to the raw size, the same rule AddressMap::Map applies to its
// data. The distance from the start is compared, not an end address, which could wrap past 32
// bits.
bool PeSection::Contains(std::uint32_t rva) const {
  const std::uint32_t span = virtual_size != 0 ? virtual_size : raw_size;
  return rva >= virtual_address && rva - virtual_address < span;
}

// Gives the first match, in the order of the section table, or null for an RVA in the headers or
// outside the sections. The pointer refers into this PeFile and lasts only as long as its sections
// are unchanged.
const PeSection* PeFile::SectionAt(std::uint32_t rva) const {
  for (const PeSection& s : sections) {
    if (s.Contains(rva)) return &s;
  }
  return nullptr;
}

// Compares exactly, case included. Exports by ordinal only have an empty name, so an empty
// argument finds the first of those.
const PeExport* PeFile::FindExport(const std::string& name) const {
  for (const PeExport& e : exports) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// DLL names are compared without regard to case, as Windows does, but otherwise in full:
// "kernel32" does not match "KERNEL32.dll".
const PeImport* PeFile::FindImport(const std::string& dll) const {
  const auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // tolower is undefined for negative values, which a plain char above 0x7f can have,
             // hence the casts.
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const PeImport& i : imports) {
    if (same(i.dll, dll)) return &i;
  }
  return nullptr;
}

PeFile ParsePe(const std::vector<std::uint8_t>& bytes, const std::string& source) {
  const FileBytes image(bytes, source);
  PeFile file;
  file.source = source;

  // 64 bytes is the full DOS header, whose last field, at 0x3c, gives the offset of the PE
  // signature.
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') {
    image.Fail("not a PE file: no MZ header (" + std::to_string(bytes.size()) + " bytes)");
  }
  const std::uint32_t pe = image.U32(0x3c, "e_lfanew");
  // Four bytes of signature and twenty of COFF header.
  image.Need(pe, 24, "PE signature and COFF header");
  if (image.U32(pe, "PE signature") != 0x00004550) {
    image.Fail("not a PE file: no PE signature at offset " + cli::Hex(pe));
  }
  const std::uint64_t coff = std::uint64_t{pe} + 4;
  file.machine = image.U16(coff, "COFF header");
  const std::uint16_t section_count = image.U16(coff + 2, "COFF header");
  file.time_stamp = image.U32(coff + 4, "COFF header");
  const std::uint32_t symbol_table = image.U32(coff + 8, "COFF header");
  const std::uint32_t symbol_count = image.U32(coff + 12, "COFF header");
  const std::uint16_t optional_size = image.U16(coff + 16, "COFF header");
  file.characteristics = image.U16(coff + 18, "COFF header");

  const std::uint64_t opt = coff + 20;
  // The fixed fields must be there in full, but a header that ends right after them, with no data
  // directories, is accepted.
  if (optional_size < kOptDataDirectories) {
    image.Fail("optional header is " + std::to_string(optional_size) +
               " bytes, too small for PE32");
  }
  image.Need(opt, optional_size, "optional header");
  const std::uint16_t magic = image.U16(opt + kOptMagic, "optional header");
  if (magic == kPe32PlusMagic) image.Fail("a PE32+ (64-bit) image, not PE32");
  if (magic != kPe32Magic) image.Fail("optional header magic " + cli::Hex(magic) + " is not PE32");
  file.linker_version_major = image.U8(opt + kOptLinkerMajor, "optional header");
  file.linker_version_minor = image.U8(opt + kOptLinkerMajor + 1, "optional header");
  file.entry_point_rva = image.U32(opt + kOptEntryPoint, "optional header");
  file.image_base = image.U32(opt + kOptImageBase, "optional header");
  file.os_version_major = image.U16(opt + kOptOsMajor, "optional header");
  file.os_version_minor = image.U16(opt + kOptOsMajor + 2, "optional header");
  file.subsystem_version_major = image.U16(opt + kOptSubsystemMajor, "optional header");
  file.subsystem_version_minor = image.U16(opt + kOptSubsystemMajor + 2, "optional header");
  file.size_of_image = image.U32(opt + kOptSizeOfImage, "optional header");
  const std::uint32_t size_of_headers = image.U32(opt + kOptSizeOfHeaders, "optional header");
  file.size_of_headers = size_of_headers;
  file.section_alignment = image.U32(opt + kPeOptSectionAlignment, "optional header");
  file.file_alignment = image.U32(opt + kPeOptFileAlignment, "optional header");
  file.checksum = image.U32(opt + kPeOptCheckSum, "optional header");
  file.optional_header_offset = opt;
  file.subsystem = image.U16(opt + kOptSubsystem, "optional header");
  file.dll_characteristics = image.U16(opt + kOptDllCharacteristics, "optional header");
  // Takes the smaller of the count the header states and the number of entries it has room for: a
  // size of 224 holds (224 - 96) / 8 = 16. No entry is thus read out of the section table behind
  // it.
  const std::uint32_t directory_count =
      std::min<std::uint32_t>(image.U32(opt + kOptNumberOfRvaAndSizes, "optional header"),
                              (optional_size - kOptDataDirectories) / 8);
  image.Need(0, size_of_headers, "headers (SizeOfHeaders)");

  // Section names longer than eight characters are "/offset" into the COFF
  // string table, which follows the symbol table.
  const auto long_name = [&](const std::string& name) -> std::string {
    // Without a symbol table there is no string table to look in, and the name stays as it stands.
    // The same goes for a "/" followed by anything but digits.
    if (name.size() < 2 || name[0] != '/' || symbol_table == 0) return name;
    std::uint64_t index = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
      index = index * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // Symbol records are 18 bytes each. With the table at 0x1000 and 2 symbols, "/4" is read at
    // 0x1000 + 36 + 4 = 0x1028.
    const std::uint64_t at = std::uint64_t{symbol_table} + std::uint64_t{symbol_count} * 18 + index;
    return image.CString(at, image.size(), "section name " + name);
  };

  if (section_count > kMaxSections) {
    image.Fail(std::to_string(section_count) + " sections is not plausible");
  }
  // The stated header size decides where the section table begins, not the end of the fields known
  // here.
  const std::uint64_t table = opt + optional_size;
  file.section_table_offset = table;
  image.Need(table, std::uint64_t{40} * section_count, "section table");
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = table + 40 * i;
    PeSection s;
    // A name of the full eight characters has no NUL, so the count ends the loop.
    for (int c = 0; c < 8; ++c) {
      const char ch = static_cast<char>(image.U8(at + c, "section name"));
      if (ch == '\0') break;
      s.name.push_back(ch);
    }
    // Resolved before the other fields are read, so that their error messages carry the full name.
    s.name = long_name(s.name);
    s.virtual_size = image.U32(at + 8, "section header " + s.name);
    s.virtual_address = image.U32(at + 12, "section header " + s.name);
    s.raw_size = image.U32(at + 16, "section header " + s.name);
    s.raw_offset = image.U32(at + 20, "section header " + s.name);
    s.characteristics = image.U32(at + 36, "section header " + s.name);
    // A section without raw data, such as one for uninitialized data, may have any raw offset, so
    // it is not checked.
    if (s.raw_size != 0) image.Need(s.raw_offset, s.raw_size, "raw data of section " + s.name);
    file.sections.push_back(std::move(s));
  }

  // An index past the entries present gives a zero RVA and size, which the directory parsers take
  // as "not there".
  const auto directory = [&](std::uint32_t index) {
    Directory d;
    if (index < directory_count) {
      d.rva = image.U32(opt + kOptDataDirectories + 8 * index, "data directory");
      d.size = image.U32(opt + kOptDataDirectories + 8 * index + 4, "data directory");
    }
    return d;
  };

  // All entries are recorded as they stand, also those not parsed here. In the PE format the
  // certificate table's address is a file offset, not an RVA.
  for (std::uint32_t i = 0; i < directory_count; ++i) file.directories.push_back({directory(i).rva, directory(i).size});
  // Made only now, as it needs the finished sections and the checked header size.
  const AddressMap map(image, file.sections, size_of_headers);
  ParseExports(image, map, directory(kExportDirectory), file);
  ParseImports(image, map, directory(kImportDirectory), file);
  ParseResources(image, map, directory(kResourceDirectory), file);
  ParseRelocations(image, map, directory(kBaseRelocationDirectory), file);
  return file;
}

PeFile ReadPeFile(const std::filesystem::path& path) {
  std::string text;
  try {
    text = cli::ReadRegularFile(path, kMaxPeFileBytes);
  } catch (const std::exception& e) {   // cli::Error, cli::FileRefused: "<file>: <why>"
    // Failures to read come out as PeError too, so a caller has one type to catch for both reading
    // and parsing.
    throw PeError(e.what());
  }
  return ParsePe(std::vector<std::uint8_t>(text.begin(), text.end()), cli::NativePath(path));
}

std::string DescribeSections(const PeFile& file) {
  std::ostringstream out;
  for (const PeSection& s : file.sections) {
    char line[160];
    // snprintf cuts the line to the buffer, which matters because a name from the string table can
    // be much longer than eight characters.
    std::snprintf(line, sizeof line,
                  "%-8s rva 0x%08x vsize 0x%08x raw 0x%08x @0x%08x 0x%08x",
                  s.name.c_str(), s.virtual_address, s.virtual_size, s.raw_size,
                  s.raw_offset, s.characteristics);
    out << line;
    const std::uint32_t c = s.characteristics;
    // Each flag is tested by itself, so one section can show several words, for example "code exec
    // read".
    if (c & kPeSectionCode) out << " code";
    if (c & kPeSectionInitializedData) out << " data";
    if (c & kPeSectionUninitializedData) out << " bss";
    if (c & kPeSectionExecute) out << " exec";
    if (c & kPeSectionRead) out << " read";
    if (c & kPeSectionWrite) out << " write";
    out << '\n';
  }
  return out.str();
}

}  // namespace formats
