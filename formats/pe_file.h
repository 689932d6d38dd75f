// A small reader for 32-bit PE files (the .gau modules and any other PE32
// DLL), for the tests that check what the linker and resource compiler
// produced and for gaugepaint, which takes a module's bitmaps out and puts
// new ones in (it finds where every piece of the file lies here).
// It needs no Windows headers, so the same code builds natively and for
// Windows. Every read is bounds-checked: malformed input raises PeError with a
// message that names the file, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace formats {

// Thrown for unreadable, truncated or non-PE32 input. what() starts with the
// file name (or the name given to ParsePe), then says what is wrong and where.
class PeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// COFF header values.
inline constexpr std::uint16_t kPeMachineI386 = 0x014c;
inline constexpr std::uint16_t kPeFileRelocsStripped = 0x0001;
inline constexpr std::uint16_t kPeFileExecutableImage = 0x0002;
inline constexpr std::uint16_t kPeFile32BitMachine = 0x0100;
inline constexpr std::uint16_t kPeFileDll = 0x2000;

// Section characteristics.
inline constexpr std::uint32_t kPeSectionCode = 0x00000020;
inline constexpr std::uint32_t kPeSectionInitializedData = 0x00000040;
inline constexpr std::uint32_t kPeSectionUninitializedData = 0x00000080;
inline constexpr std::uint32_t kPeSectionExecute = 0x20000000;
inline constexpr std::uint32_t kPeSectionRead = 0x40000000;
inline constexpr std::uint32_t kPeSectionWrite = 0x80000000;

// Resource types.
inline constexpr std::uint32_t kPeResourceBitmap = 2;
inline constexpr std::uint32_t kPeResourceVersion = 16;

// Offsets inside the optional header of a PE32 image.
inline constexpr std::uint32_t kPeOptSizeOfInitializedData = 8;
inline constexpr std::uint32_t kPeOptSectionAlignment = 32;
inline constexpr std::uint32_t kPeOptFileAlignment = 36;
inline constexpr std::uint32_t kPeOptSizeOfImage = 56;
inline constexpr std::uint32_t kPeOptCheckSum = 64;
inline constexpr std::uint32_t kPeOptDataDirectories = 96;
inline constexpr std::uint32_t kPeDirectoryResource = 2;
inline constexpr std::uint32_t kPeDirectoryBaseRelocation = 5;

struct PeSection {
  std::string name;  // long names ("/4") resolved through the string table
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t characteristics = 0;

  bool executable() const {
    return (characteristics & (kPeSectionExecute | kPeSectionCode)) != 0;
  }
  bool writable() const { return (characteristics & kPeSectionWrite) != 0; }
  // Whether the RVA falls inside the section once loaded.
  bool Contains(std::uint32_t rva) const;
};

struct PeExport {
  std::string name;          // empty for an export by ordinal only
  std::uint16_t ordinal = 0;  // biased: the number a .def file gives
  std::uint32_t rva = 0;
  std::string forwarder;     // "DLL.Function" when the export is forwarded
  std::string section;       // section holding the RVA, empty if none does
  bool in_executable_section = false;  // false for DATA exports
};

struct PeImportedFunction {
  std::string name;                     // empty when imported by ordinal
  std::optional<std::uint16_t> ordinal;  // set when imported by ordinal
  std::uint16_t hint = 0;
};

struct PeImport {
  std::string dll;  // as spelled in the file, e.g. "KERNEL32.dll"
  std::vector<PeImportedFunction> functions;
};

// One leaf of the resource tree. Integer ids and names are exclusive: a
// resource named by string has an empty-valued id.
struct PeResource {
  std::uint32_t type = 0;  // 0 when the type is named
  std::string type_name;
  std::optional<std::uint32_t> id;
  std::string name;  // UTF-8, when the resource is named
  std::uint32_t language = 0;
  std::uint32_t data_rva = 0;
  std::uint32_t data_size = 0;
  std::uint32_t data_entry_rva = 0;  // of the 16-byte entry giving data_rva and data_size
  std::uint64_t data_offset = 0;     // file offset of the data
};

// An RT_BITMAP resource with the fields of its BITMAPINFOHEADER (or
// BITMAPCOREHEADER).
struct PeBitmap {
  std::optional<std::uint32_t> id;
  std::string name;
  std::uint32_t language = 0;
  std::uint32_t data_size = 0;
  std::uint32_t header_size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // absolute value
  bool top_down = false;    // the header's height was negative
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;  // as stored; 0 means "all 2^bit_count"
};

// A version resource (VS_VERSIONINFO): its fixed part and the strings of
// each string table, keys and values in UTF-8.
struct PeVersionString {
  std::string table;  // the string table's key, "040904E4": language, code page
  std::string key;
  std::string value;
};

struct PeVersionInfo {
  std::uint16_t file_version[4] = {};     // major, minor, patch, build
  std::uint16_t product_version[4] = {};
  std::uint32_t file_flags_mask = 0;
  std::uint32_t file_flags = 0;
  std::uint32_t file_os = 0;
  std::uint32_t file_type = 0;
  std::vector<PeVersionString> strings;   // in file order
  std::vector<std::uint32_t> translations;  // language in the low word, code page in the high

  // The value of `key` in the first string table that has it, or nullptr.
  const std::string* String(const std::string& key) const;
};

struct PeFile {
  std::string source;  // file name, or the name passed to ParsePe

  // COFF header.
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint32_t time_stamp = 0;

  // Optional header (PE32 only).
  std::uint8_t linker_version_major = 0;
  std::uint8_t linker_version_minor = 0;
  std::uint32_t entry_point_rva = 0;
  std::uint32_t image_base = 0;
  std::uint32_t size_of_image = 0;
  std::uint16_t os_version_major = 0;
  std::uint16_t os_version_minor = 0;
  std::uint16_t subsystem_version_major = 0;
  std::uint16_t subsystem_version_minor = 0;
  std::uint16_t subsystem = 0;
  std::uint16_t dll_characteristics = 0;
  std::uint32_t section_alignment = 0;
  std::uint32_t file_alignment = 0;
  std::uint32_t size_of_headers = 0;
  std::uint32_t checksum = 0;

  // Where the headers lie in the file, and the data directories (RVA, size).
  std::uint64_t optional_header_offset = 0;
  std::uint64_t section_table_offset = 0;  // section i's header at + 40 * i
  struct Directory {
    std::uint32_t rva = 0, size = 0;
  };
  std::vector<Directory> directories;

  std::vector<PeSection> sections;

  // Base relocations: the directory is present and holds at least one block
  // with entries.
  bool has_relocations = false;
  std::uint32_t relocation_count = 0;  // entries, padding entries included

  // Export directory; export_name is empty when there is none.
  bool has_exports = false;
  std::string export_name;
  std::uint32_t export_time_stamp = 0;
  std::vector<PeExport> exports;  // in ordinal order

  std::vector<PeImport> imports;  // in file order

  std::vector<PeResource> resources;  // every leaf, in tree order
  // Where the resource tree's own tables, entries and names end (an RVA):
  // the data of the leaves follows, in a file laid out as linkers do.
  std::uint32_t resource_tree_end = 0;
  std::vector<PeBitmap> bitmaps;      // the RT_BITMAP leaves, parsed
  // The RT_VERSION resource, parsed; there must be at most one.
  std::optional<PeVersionInfo> version;

  bool is_i386() const { return machine == kPeMachineI386; }
  bool is_dll() const { return (characteristics & kPeFileDll) != 0; }

  // The section whose loaded range holds the RVA, or nullptr.
  const PeSection* SectionAt(std::uint32_t rva) const;
  const PeExport* FindExport(const std::string& name) const;
  const PeImport* FindImport(const std::string& dll) const;  // any case
};

// Parses a PE32 image held in memory. `source` names it in error messages.
PeFile ParsePe(const std::vector<std::uint8_t>& bytes,
               const std::string& source = "<memory>");

// Parses the data of a version resource. `source` names it in error
// messages; malformed data raises PeError saying which node is wrong.
PeVersionInfo ParseVersionInfo(const std::vector<std::uint8_t>& data,
                               const std::string& source = "<memory>");

// The data of a version resource with the string `key` set to `value`
// (UTF-8) in every string table: replaced where the table has it, added at
// the table's end where not.  Every other node keeps its bytes.  Malformed
// data raises PeError as ParseVersionInfo does.
std::vector<std::uint8_t> SetVersionString(const std::vector<std::uint8_t>& data, const std::string& key,
                                           const std::string& value, const std::string& source = "<memory>");

// The checksum of a PE image as the loader computes it: the 16-bit words of
// the file with the checksum field left out, added with their carries, and
// the file's length.
std::uint32_t PeChecksum(const std::vector<std::uint8_t>& bytes, std::uint64_t checksum_offset);

// The most bytes ReadPeFile reads: a module is a few KiB, a tool a few MiB.
inline constexpr std::uint64_t kMaxPeFileBytes = std::uint64_t(64) << 20;

// Reads the whole file by the rules of every file a tool reads
// (cli::ReadRegularFile) and parses it; PeError, naming the file, when it
// cannot be read or is not a regular file.
PeFile ReadPeFile(const std::filesystem::path& path);

// One line per section: name, RVA, sizes, characteristics and their meaning,
// e.g. ".text    rva 0x00001000 vsize 0x000001f4 raw 0x00000200 @0x00000400
// 0x60000020 code exec read".
std::string DescribeSections(const PeFile& file);

}  // namespace formats
