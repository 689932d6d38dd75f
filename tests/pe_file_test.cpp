// The PE reader (formats/pe_file.h) on a synthetic DLL: its headers,
// exports, imports, bitmap resources and version information, and every way
// a damaged file is refused, naming what is wrong and where.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "formats/pe_file.h"
#include "tests/support/synthetic_dll.h"

namespace pe_file_test {

using formats::ParsePe;
using formats::PeError;
using formats::PeFile;

using testing_support::SyntheticDll;

TEST(PeFileTest, ReadsHeadersOfSyntheticDll) {
  const PeFile pe = ParsePe(SyntheticDll().bytes(), "synthetic.gau");
  EXPECT_TRUE(pe.is_i386());
  EXPECT_TRUE(pe.is_dll());
  EXPECT_EQ(pe.time_stamp, 0x35a1b2c3u);
  EXPECT_EQ(pe.entry_point_rva, 0x1000u);
  EXPECT_EQ(pe.image_base, 0x10000000u);
  EXPECT_EQ(std::make_tuple(pe.os_version_major, pe.os_version_minor), std::make_tuple(4, 0));
  EXPECT_EQ(std::make_tuple(pe.subsystem_version_major, pe.subsystem_version_minor),
            std::make_tuple(5, 1));
  EXPECT_EQ(pe.subsystem, 2);
  EXPECT_TRUE(pe.has_relocations);
  EXPECT_EQ(pe.relocation_count, 2u);

  ASSERT_EQ(pe.sections.size(), 5u);
  EXPECT_EQ(pe.sections[4].name, ".reloc");
  EXPECT_TRUE(pe.sections[0].executable());
  EXPECT_FALSE(pe.sections[1].executable());
  EXPECT_TRUE(pe.sections[2].writable());
  const std::string listing = formats::DescribeSections(pe);
  EXPECT_NE(listing.find(".text    rva 0x00001000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("0x60000020 code exec read\n"), std::string::npos) << listing;
}

TEST(PeFileTest, ReadsExportsAndImportsOfSyntheticDll) {
  const PeFile pe = ParsePe(SyntheticDll().bytes(), "synthetic.gau");
  EXPECT_EQ(pe.export_name, "Synth.gau");
  ASSERT_EQ(pe.exports.size(), 3u);
  const auto& e = pe.exports;
  // Whether an export is marked executable follows from the section its RVA falls in: 0x3100 lies
  // in .data and 0x2180 in .rdata, while 0x1000 is in .text. The third has an ordinal but no name,
  // which the reader gives as an empty string.
  EXPECT_EQ(std::make_tuple(e[0].name, e[0].ordinal, e[0].rva, e[0].section, e[0].in_executable_section),
            std::make_tuple("ImportTable", 1, 0x3100u, ".data", false));
  EXPECT_EQ(std::make_tuple(e[1].name, e[1].ordinal, e[1].rva, e[1].section, e[1].in_executable_section),
            std::make_tuple("Linkage", 2, 0x2180u, ".rdata", false));
  EXPECT_EQ(std::make_tuple(e[2].name, e[2].ordinal, e[2].rva, e[2].section, e[2].in_executable_section),
            std::make_tuple("", 3, 0x1000u, ".text", true));
  EXPECT_TRUE(e[1].forwarder.empty());
  EXPECT_EQ(pe.FindExport("Linkage"), &e[1]);

  ASSERT_EQ(pe.imports.size(), 2u);
  EXPECT_EQ(pe.FindImport("kernel32.DLL"), &pe.imports[0]);
  const auto& kernel = pe.imports[0].functions;
  ASSERT_EQ(kernel.size(), 2u);
  // An import goes by name or by ordinal: the named one carries its hint and leaves ordinal unset,
  // the one by ordinal has an empty name.
  EXPECT_EQ(std::make_tuple(kernel[0].name, kernel[0].hint, kernel[0].ordinal.has_value()),
            std::make_tuple("GetTickCount", 7, false));
  EXPECT_EQ(kernel[1].name, "");
  EXPECT_EQ(kernel[1].ordinal, std::optional<std::uint16_t>(17));
  EXPECT_EQ(pe.imports[1].dll, "USER32.dll");
  ASSERT_EQ(pe.imports[1].functions.size(), 1u);
  EXPECT_EQ(pe.imports[1].functions[0].name, "MessageBoxA");
}

TEST(PeFileTest, ReadsBitmapResourcesOfSyntheticDll) {
  const PeFile pe = ParsePe(SyntheticDll().bytes(), "synthetic.gau");
  EXPECT_EQ(pe.resources.size(), 4u);  // the icon is a resource, not a bitmap
  ASSERT_EQ(pe.bitmaps.size(), 3u);
  const auto& logo = pe.bitmaps[0];
  EXPECT_FALSE(logo.id.has_value());
  EXPECT_EQ(std::make_tuple(logo.name, logo.header_size, logo.width, logo.height, logo.bit_count),
            std::make_tuple("LOGO", 12u, 4, 3, 24));
  const auto& b101 = pe.bitmaps[1];
  EXPECT_EQ(b101.id, std::optional<std::uint32_t>(101));
  // 64 bytes cannot hold 30 by 20 pixels at 8 bits, which take 600 bytes before any row padding.
  // The reader is thus expected to describe a bitmap from its header without asking that the
  // pixels be there.
  EXPECT_EQ(std::make_tuple(b101.data_size, b101.width, b101.height, b101.top_down,
                            b101.bit_count, b101.colours_used, b101.language),
            std::make_tuple(64u, 30, 20, false, 8, 256u, 0x409u));
  const auto& b102 = pe.bitmaps[2];
  EXPECT_EQ(b102.id, std::optional<std::uint32_t>(102));
  EXPECT_EQ(std::make_tuple(b102.data_size, b102.width, b102.height, b102.top_down,
                            b102.bit_count, b102.colours_used),
            std::make_tuple(48u, 7, 5, true, 8, 0u));
}

// One way to damage a good file. apply changes a fresh SyntheticDll in place and, being a plain
// function pointer, takes lambdas without captures. what doubles as the test's name, so it must be
// unique and made of letters, digits and underscores.
struct Damage {
  const char* what;
  void (*apply)(SyntheticDll&);
  const char* message;  // expected part of the error
};

const Damage kDamage[] = {
    {"empty", [](SyntheticDll& d) { d.bytes().clear(); },
     "not a PE file: no MZ header"},
    {"text", [](SyntheticDll& d) {
       const std::string text(100, 'x');
       d.bytes().assign(text.begin(), text.end());
     }, "not a PE file: no MZ header"},
    {"pe_offset_past_end", [](SyntheticDll& d) {
       d.At32(0x3c, 0x7ffffff0);
     }, "PE signature and COFF header at file offset 0x7ffffff0"},
    {"no_pe_signature", [](SyntheticDll& d) {
       d.At32(SyntheticDll::kPe, 0x00004551);
     }, "no PE signature"},
    {"pe32_plus", [](SyntheticDll& d) {
       d.At16(SyntheticDll::kOptional, 0x20b);
     }, "PE32+"},
    {"section_past_end", [](SyntheticDll& d) {
       // A section header is 40 bytes, so this is header 4, .reloc, and 20 is the offset of its
       // raw data pointer. Moved to 0xb00, the data no longer ends inside the file.
       d.At32(SyntheticDll::kSectionTable + 40 * 4 + 20, 0xb00);
     }, "raw data of section .reloc"},
    {"export_name_outside_sections", [](SyntheticDll& d) {
       d.Rva32(0x2000 + 12, 0x9000);
     }, "export directory name at RVA 0x9000 lies in no section"},
    {"unterminated_import_name", [](SyntheticDll& d) {
       // Import descriptors are 20 bytes, so 0x3014 is descriptor 1, and its name's RVA is at
       // offset 12. The name moves to the last 8 bytes of .data's file data and the loop fills
       // them with letters, so no NUL comes before the end. That data starts at file offset 0x600:
       // 0x600 + 0x1f8 = 0x7f8.
       d.Rva32(0x3014 + 12, 0x31f8);
       for (std::uint32_t rva = 0x31f8; rva < 0x3200; rva += 2) d.Rva16(rva, 0x4141);
     }, "import descriptor 1 DLL name at file offset 0x7f8 is not NUL-terminated"},
    {"export_ordinal_out_of_range", [](SyntheticDll& d) {
       // With three exports the indexes into the address table run from 0 to 2, so 3 is the first
       // value out of range. Entries are 16 bits each, which puts entry 1 two bytes into the
       // table.
       d.Rva16(0x2062, 3);
     }, "export ordinal table entry 1 is 3"},
    {"resource_tree_too_deep", [](SyntheticDll& d) {
       // The directory at 0x078 has its first entry after a 16-byte header, and the entry's second
       // word is the target, its top bit set for a subdirectory. Here it points back to its own
       // directory, so a reader that did not limit the depth would go round for ever.
       d.Rva32(0x4000 + 0x078 + 16 + 4, 0x80000000 | 0x078);
     }, "points to a subdirectory where the tree has three levels"},
    {"bitmap_data_past_section", [](SyntheticDll& d) {
       d.Rva32(0x4000 + 0x0d4, 0x1000);
     }, "resource data at RVA 0x4140 (4096 bytes) is not backed by data of section .rsrc"},
    {"bitmap_header_bigger_than_data", [](SyntheticDll& d) {
       // The size field is checked against the resource's 64 bytes before the rest of such a
       // header could be read; 124 is a size that real bitmaps use, so the value alone is no
       // ground to refuse it.
       d.Rva32(0x4140, 124);
     }, "bitmap 101: header size 124 exceeds its 64 bytes of data"},
    {"relocation_block_overruns", [](SyntheticDll& d) {
       d.Rva32(0x5004, 16);
     }, "base relocation block 0 has size 16"},
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

class PeFileDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(PeFileDamageTest, ReportsWhatIsWrongAndWhere) {
  SyntheticDll dll;
  GetParam().apply(dll);
  try {
    ParsePe(dll.bytes(), "damaged.gau");
    FAIL() << "parsed without error";
  } catch (const PeError& e) {
    const std::string message = e.what();
    // rfind from position 0 asks whether the message starts with the text, here the source name
    // given to ParsePe. PeError is the one accepted outcome: another exception would leave the try
    // and fail the test.
    EXPECT_EQ(message.rfind("damaged.gau: ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PeFileDamageTest, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<Damage>& case_info) {
                           return std::string(case_info.param.what);
                         });

TEST(PeFileTest, EveryTruncationIsAnError) {
  const std::vector<std::uint8_t> whole = SyntheticDll().bytes();
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // Each prefix is a vector of its own, so a read past the cut leaves the buffer instead of
    // finding the rest of the good file. The last round is one byte short, so the good file must
    // end with a byte the reader needs: padding there could be cut without an error.
    const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + length);
    EXPECT_THROW(ParsePe(prefix, "truncated.gau"), PeError) << "length " << length;
  }
}

// Random damage must end in a result or a PeError, and never read outside
// the buffer (the native build runs this under AddressSanitizer).
TEST(PeFileTest, RandomDamageNeverEscapesTheBuffer) {
  const std::vector<std::uint8_t> whole = SyntheticDll().bytes();
  // The fixed seed repeats the same damage from run to run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  int errors = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes = whole;
    const int changes = 1 + round % 4;
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = position(random);
      // Every third round writes random values; the others write 0xff, which pushes sizes, counts
      // and offsets towards very large numbers. A round writes one to four times, to fewer bytes
      // when a position comes up twice.
      bytes[at] = static_cast<std::uint8_t>(round % 3 == 0 ? value(random) : 0xff);
    }
    try {
      ParsePe(bytes, "random.gau");
    } catch (const PeError&) {
      ++errors;
    }
  }
  EXPECT_GT(errors, 0);  // the damage did reach the checks
}

TEST(PeFileTest, ReadPeFileNamesTheFileItCannotUse) {
  const std::string missing = testing::TempDir() + "no_such_module.gau";
  try {
    formats::ReadPeFile(missing);
    FAIL() << "read a file that does not exist";
  } catch (const PeError& e) {
    EXPECT_EQ(std::string(e.what()), cli::NativePath(missing) + ": no such file");
  }

  const std::string cut = testing::TempDir() + "cut_module.gau";
  {
    const std::vector<std::uint8_t> whole = SyntheticDll().bytes();
    std::ofstream out(cut, std::ios::binary);
    // The cut at 0x700 falls inside .data's file data, which starts at 0x600, so .data is the
    // section the message must name. The inner block closes the stream, and so writes its buffer
    // out, before the file is read.
    out.write(reinterpret_cast<const char*>(whole.data()), 0x700);
  }
  try {
    formats::ReadPeFile(cut);
    FAIL() << "parsed a truncated file";
  } catch (const PeError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(cli::NativePath(cut) + ": raw data of section .data", 0), 0u)
        << e.what();
  }
  std::remove(cut.c_str());
}

TEST(PeFileTest, ReadPeFileParsesWhatItReads) {
  const std::string path = testing::TempDir() + "whole_module.gau";
  const std::vector<std::uint8_t> whole = SyntheticDll().bytes();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(whole.data()),
              static_cast<std::streamsize>(whole.size()));
  }
  const PeFile pe = formats::ReadPeFile(path);
  EXPECT_EQ(pe.source, path);
  EXPECT_EQ(pe.export_name, "Synth.gau");
  EXPECT_EQ(pe.bitmaps.size(), 3u);
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Version resources, built node by node as a resource compiler lays them out:
// length, value length, type, UTF-16 key, value and children, each aligned
// to four bytes.
class VersionBlob {
 public:
  // A node with a binary value (type 0) or a text value (type 1).
  static std::vector<std::uint8_t> Node(const std::string& key, std::vector<std::uint8_t> value,
                                        bool text, const std::vector<std::vector<std::uint8_t>>& children,
                                        std::uint16_t value_length) {
    // Six bytes are held for the three header words, filled in at the end because the length is
    // known only once the children are in.
    std::vector<std::uint8_t> out(6);
    for (char c : key) Put16(out, static_cast<std::uint8_t>(c));
    Put16(out, 0);
    // Padding is counted from the node's own start. That is right for the whole resource too,
    // because a parent pads before it appends a child, so each node begins at a multiple of four.
    Pad(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
      Pad(out);
      out.insert(out.end(), child.begin(), child.end());
    }
    Set16(out, 0, static_cast<std::uint16_t>(out.size()));
    // The caller gives the value's length because its unit varies: bytes for a binary value,
    // UTF-16 units for text. value.size() would be twice the right number for a string.
    Set16(out, 2, value_length);
    Set16(out, 4, text ? 1 : 0);
    return out;
  }
  static std::vector<std::uint8_t> String(const std::string& key, const std::string& value) {
    std::vector<std::uint8_t> bytes;
    for (char c : value) Put16(bytes, static_cast<std::uint8_t>(c));
    Put16(bytes, 0);
    // The length counts the terminator: "P" is 2 units in 4 bytes. Its node under the key
    // ProductName takes 6 + 24 bytes of header and key, 2 of padding and 4 of value, 36 in all.
    return Node(key, bytes, true, {}, static_cast<std::uint16_t>(value.size() + 1));
  }
  static std::vector<std::uint8_t> Fixed(std::uint32_t ms, std::uint32_t ls, std::uint32_t type) {
    std::vector<std::uint8_t> bytes;
    // Thirteen words make the 52 bytes that Sample gives as the value length. The version pair
    // comes twice, for the file and for the product, and 0x00010002 with 0x00030004 reads as
    // 1.2.3.4.
    for (std::uint32_t word : {0xfeef04bdu, 0x10000u, ms, ls, ms, ls, 0x3fu, 0u, 4u, type, 0u, 0u, 0u}) {
      Put16(bytes, static_cast<std::uint16_t>(word));
      Put16(bytes, static_cast<std::uint16_t>(word >> 16));
    }
    return bytes;
  }
  // Version 1.2.3.4 of a DLL, "Thing.gau", English / Windows Latin 1.
  static std::vector<std::uint8_t> Sample() {
    const auto strings = Node("040904E4", {}, true,
                              {String("FileDescription", "A thing"),
                               String("OriginalFilename", "Thing.gau"), String("ProductName", "P")},
                              0);
    // Language 0x0409 and code page 0x04e4, which is 1252, as two little-endian words. The reader
    // gives them as one number with the code page on top, 0x04e40409.
    std::vector<std::uint8_t> translation = {0x09, 0x04, 0xe4, 0x04};
    const auto vars = Node("VarFileInfo", {}, true, {Node("Translation", translation, false, {}, 4)}, 0);
    return Node("VS_VERSION_INFO", Fixed(0x00010002, 0x00030004, 2), false,
                {Node("StringFileInfo", {}, true, {strings}, 0), vars}, 52);
  }

 private:
  static void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void Set16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  static void Pad(std::vector<std::uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
  }
};

TEST(PeVersionInfoTest, ReadsTheFixedPartAndTheStrings) {
  const formats::PeVersionInfo v = formats::ParseVersionInfo(VersionBlob::Sample());
  EXPECT_EQ(std::vector<std::uint16_t>(v.file_version, v.file_version + 4),
            (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<std::uint16_t>(v.product_version, v.product_version + 4),
            (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(v.file_type, 2u);
  EXPECT_EQ(v.file_os, 4u);
  ASSERT_EQ(v.strings.size(), 3u);
  EXPECT_EQ(v.strings[0].table, "040904E4");
  ASSERT_NE(v.String("OriginalFilename"), nullptr);
  EXPECT_EQ(*v.String("OriginalFilename"), "Thing.gau");
  EXPECT_EQ(*v.String("FileDescription"), "A thing");
  EXPECT_EQ(v.String("CompanyName"), nullptr);
  EXPECT_EQ(v.translations, (std::vector<std::uint32_t>{0x04e40409}));
}

TEST(PeVersionInfoTest, MalformedDataIsAnErrorNamingTheNode) {
  const std::vector<std::uint8_t> good = VersionBlob::Sample();
  // The offsets follow from Node's layout. Byte 1 is the high half of the root's length, byte 2
  // the low half of its value length, byte 6 the first letter of its key. Key and terminator end
  // at 6 + 32 = 38, so the fixed part starts at 40 with its signature and ends at 92; 120 is
  // inside the next node.
  const struct {
    const char* what;
    std::size_t at;           // byte changed, or the length to cut to
    std::uint8_t value;
    bool cut;
    const char* message;
  } cases[] = {
      {"root longer than the data", 1, 0x7f, false, "root node at offset 0x0"},
      {"fixed part too short", 2, 40, false, "fixed file information is 40 bytes"},
      {"wrong signature", 40, 0, false, "signature"},
      {"cut in the strings", 120, 0, true, "runs past"},
      {"root renamed", 6, 'X', false, "not VS_VERSION_INFO"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    if (c.cut) {
      bytes.resize(c.at);
    } else {
      bytes.at(c.at) = c.value;
    }
    try {
      formats::ParseVersionInfo(bytes, "thing.gau");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PeError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("thing.gau: version resource: ", 0), 0u) << c.what << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
  // Every shorter prefix fails cleanly, never reading past the data.
  for (std::size_t n = 0; n < good.size(); ++n) {
    // The root's length covers the whole sample, so a shorter prefix either contradicts it or is
    // too short to hold it.
    EXPECT_THROW(formats::ParseVersionInfo(std::vector<std::uint8_t>(good.begin(), good.begin() + n)),
                 PeError)
        << n << " bytes";
  }
}

}  // namespace pe_file_test
