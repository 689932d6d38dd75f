// Checks the structure of each shipped .gau file, as the PE reader
// (formats/pe_file.h, its own tests in pe_file_test.cpp) reads it: Windows
// build only, where the modules are real PE DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/pe_file.h"
#include "ostrel/modules.h"
#include "ostrel/version.h"

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/module_path.h"
#endif

namespace module_file_test {

using formats::PeError;
using formats::PeFile;

#if defined(_WIN32)
// ---------------------------------------------------------------------------
// The shipped modules, the pack's list in <ostrel/modules.h>. Each has a
// row here: its file name without the extension, its bitmap resources, each id with its width and height, and
// the most bytes the file may hold beyond its bitmaps' data (code, records,
// imports, headers, version).  A module links no start-up code of the toolchain's:
// about 5.5 KB is the floor, and every bound stays well within 16 KiB.

struct ExpectedBitmap {
  std::uint32_t id;
  std::int32_t width;
  std::int32_t height;
};

// One row ties a module name to the exact bitmap set and the byte allowance that the tests below
// check. The name has no extension, because it is compared as it stands with the entries of
// ostrel::kPackModules.
struct ModuleRow {
  const char* name;
  std::vector<ExpectedBitmap> bitmaps;
  std::uintmax_t max_beyond_bitmaps;
};

// Rows are found by name, so their order is free, and so is the order of bitmaps within a row,
// since both sides are sorted before they are compared. A module added to the pack needs a row
// here, or each of its tests fails in SetUp.
const ModuleRow kRows[] = {
    {"Pelk.Ostrel_MPH", {{101, 302, 338}, {102, 186, 14}}, 7 * 1024},
    {"Pelk.Ostrel_EGT", {{101, 302, 302}, {102, 143, 15}}, 7 * 1024},
    {"Pelk.Ostrel_Autopilot", {{101, 300, 137}, {102, 44, 84}, {105, 44, 84}, {106, 76, 76}}, 9 * 1024},
    {"Pelk.Ostrel_Dial", {{101, 302, 302}, {102, 157, 22}}, 7 * 1024},
    {"Pelk.Ostrel_ADF_Knob2", {{102, 38, 38}, {105, 38, 38}, {108, 38, 38}, {111, 38, 38}, {114, 38, 38},
                               {117, 38, 38}, {120, 38, 38}, {123, 38, 38}, {126, 38, 38}, {129, 38, 38}}, 8 * 1024},
    {"Pelk.Ostrel_ADF_Crank", {{102, 59, 54}, {105, 59, 54}, {108, 59, 54}}, 7 * 1024},
    {"Pelk.Ostrel_ADF_Ident", {{101, 48, 48}, {104, 48, 48}}, 6 * 1024},
    {"boostgauge", {{0x1000, 78, 95}, {0x2000, 46, 56}, {0x2003, 46, 56}, {0x2020, 30, 30},
                    {0x3000, 30, 30}, {0x3003, 30, 30}, {0x3006, 30, 30}, {0x3009, 30, 30},
                    {0x300c, 30, 30}, {0x300f, 30, 30}, {0x3012, 30, 30}, {0x3015, 30, 30},
                    {0x3018, 30, 30}, {0x301b, 30, 30}, {0x301e, 30, 30},
                    {0x4000, 20, 30}, {0x4003, 20, 30}, {0x4006, 20, 30}},
     13 * 1024},
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7f can have.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A row for a module that has left the pack.
TEST(ModuleFileRows, NameOnlyModulesOfThePack) {
  // This covers one direction, from row to pack. The other, from pack to row, is covered by SetUp,
  // which fails for a module without a row.
  for (const ModuleRow& row : kRows) {
    EXPECT_NE(std::find_if(std::begin(ostrel::kPackModules), std::end(ostrel::kPackModules),
                           [&](const char* name) { return std::string(name) == row.name; }),
              std::end(ostrel::kPackModules))
        << row.name;
  }
}

// Each test runs once per name in ostrel::kPackModules. SetUp finds the row, resolves the path and
// parses the file afresh, so the test bodies just compare pe_ with row_ and share no state between
// them.
class ModuleFileTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const ModuleRow& row : kRows) {
      if (std::string(row.name) == GetParam()) row_ = &row;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies may use row_
    // without a null check.
    ASSERT_NE(row_, nullptr) << GetParam() << " has no row in this test";
    path_ = testing_support::ModulePath(GetParam());
    // A file the reader rejects becomes a fatal failure carrying the reader's own message, and the
    // test body does not run on a half-filled pe_.
    try {
      pe_ = formats::ReadPeFile(path_);
    } catch (const PeError& e) {
      FAIL() << e.what();
    }
  }

  // The last component of path_, extension included, with either slash accepted as separator. A
  // path without a slash is returned whole. The export name and the OriginalFilename string are
  // compared with it.
  std::string FileName() const {
    const std::size_t slash = path_.find_last_of("/\\");
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }

  const ModuleRow* row_ = nullptr;
  std::string path_;
  PeFile pe_;
};

TEST_P(ModuleFileTest, IsA32BitX86Dll) {
  EXPECT_EQ(pe_.machine, formats::kPeMachineI386);
  EXPECT_TRUE(pe_.is_dll()) << std::hex << pe_.characteristics;
  // Comparing tuples checks major and minor together, so a failure prints both numbers.
  EXPECT_EQ(std::make_tuple(pe_.os_version_major, pe_.os_version_minor), std::make_tuple(4, 0));
  EXPECT_EQ(std::make_tuple(pe_.subsystem_version_major, pe_.subsystem_version_minor),
            std::make_tuple(4, 0));
  // The loader may place the module anywhere, and a rebuilt module must be
  // byte-identical.
  EXPECT_TRUE(pe_.has_relocations);
  EXPECT_EQ(pe_.characteristics & formats::kPeFileRelocsStripped, 0);
  EXPECT_EQ(pe_.time_stamp, 0u);
}

TEST_P(ModuleFileTest, ExportsExactlyTheTwoDataSymbols) {
  EXPECT_EQ(pe_.export_name, FileName());
  // With the size fixed at two and both names found below, there is no room for a third export.
  ASSERT_EQ(pe_.exports.size(), 2u);
  const struct {
    const char* name;
    std::uint16_t ordinal;
  } expected[] = {{"ImportTable", 1}, {"Linkage", 2}};
  for (const auto& want : expected) {
    const formats::PeExport* e = pe_.FindExport(want.name);
    // Fatal, because the lines after it dereference e.
    ASSERT_NE(e, nullptr) << want.name;
    EXPECT_EQ(e->ordinal, want.ordinal) << want.name;
    // A forwarder would send the loader to another DLL, so the symbol would not be data inside
    // this module.
    EXPECT_TRUE(e->forwarder.empty()) << want.name;
    EXPECT_FALSE(e->section.empty()) << want.name << " at RVA " << std::hex << e->rva;
    EXPECT_FALSE(e->in_executable_section)
        << want.name << " is in " << e->section << "\n" << formats::DescribeSections(pe_);
  }
}

TEST_P(ModuleFileTest, ImportsOnlyFromTheSystemDlls) {
  // These names must stay in lower case, as the import's name is lowered before the search; DLL
  // names on Windows do not depend on case.
  const std::vector<std::string> allowed = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
  for (const auto& import : pe_.imports) {
    const bool is_allowed =
        std::find(allowed.begin(), allowed.end(), Lower(import.dll)) != allowed.end();
    EXPECT_TRUE(is_allowed) << "imports from " << import.dll;
  }
}

TEST_P(ModuleFileTest, HasExactlyTheExpectedBitmaps) {
  using Found = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;
  std::vector<Found> want;
  for (const auto& b : row_->bitmaps) want.emplace_back(b.id, b.width, b.height);
  std::vector<Found> found;
  for (const auto& b : pe_.bitmaps) {
    // A bitmap can be identified by a string instead of a number. That is reported here and then
    // skipped, because the comparison below works on numeric ids.
    EXPECT_TRUE(b.id.has_value()) << "bitmap named \"" << b.name << "\"";
    if (!b.id) continue;
    found.emplace_back(*b.id, b.width, b.height);
    EXPECT_EQ(b.bit_count, 8) << "bitmap " << *b.id;
    // The size check applies to uncompressed bitmaps with a header of at least 40 bytes, the
    // BITMAPINFOHEADER size. With compression, the row arithmetic below would not give the stored
    // length.
    if (b.compression == 0 && b.header_size >= 40) {
      // The header, the palette and every row (padded to four bytes) must be
      // there.
      const std::uint64_t palette = b.colours_used != 0 ? b.colours_used : 256;
      // Bits are rounded up to whole 32-bit words, then turned into bytes. A width of 302 gives
      // 2416 bits, 76 words and 304 bytes; at 338 rows with a 40-byte header and full palette, the
      // data needs at least 40 + 1024 + 102752 = 103816 bytes.
      const std::uint64_t row = (std::uint64_t{static_cast<std::uint32_t>(b.width)} * 8 + 31) / 32 * 4;
      EXPECT_GE(b.data_size, b.header_size + 4 * palette + row * b.height) << "bitmap " << *b.id;
    }
  }
  // Resource order carries no meaning here, so both lists are sorted. Duplicates survive sorting,
  // so a bitmap present twice still fails.
  std::sort(want.begin(), want.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, want);
}

// The version Windows shows under Properties > Details: the pack's version,
// the module's own file name, the product; and nothing in the resources
// besides it and the bitmaps.
TEST_P(ModuleFileTest, CarriesThePacksVersion) {
  ASSERT_TRUE(pe_.version.has_value()) << "no version resource";
  const formats::PeVersionInfo& v = *pe_.version;
  // Version resources hold four 16-bit parts; the pack has three, and the fourth must be 0.
  const std::vector<std::uint16_t> want = {OSTREL_VERSION_MAJOR, OSTREL_VERSION_MINOR,
                                           OSTREL_VERSION_PATCH, 0};
  EXPECT_EQ(std::vector<std::uint16_t>(v.file_version, v.file_version + 4), want);
  EXPECT_EQ(std::vector<std::uint16_t>(v.product_version, v.product_version + 4), want);
  EXPECT_EQ(v.file_type, 2u);  // a DLL
  EXPECT_EQ(v.file_flags, 0u);
  const struct {
    const char* key;
    std::string value;
  } strings[] = {{"OriginalFilename", FileName()},
                 {"FileVersion", OSTREL_VERSION},
                 {"ProductVersion", OSTREL_VERSION},
                 {"ProductName", "Ostrel gauge pack"}};
  for (const auto& s : strings) {
    const std::string* value = v.String(s.key);
    ASSERT_NE(value, nullptr) << s.key;
    EXPECT_EQ(*value, s.value) << s.key;
  }
  // The wording of these two is free, but they must be present and not empty.
  for (const char* key : {"FileDescription", "LegalCopyright"}) {
    ASSERT_NE(v.String(key), nullptr) << key;
    EXPECT_FALSE(v.String(key)->empty()) << key;
  }
  // One language and code page pair: code page 0x04e4 (1252) in the high word, language 0x0409 (US
  // English) in the low word. The string table's name puts the language first, hence 040904E4 in
  // the next test.
  EXPECT_EQ(v.translations, (std::vector<std::uint32_t>{0x04e40409}));
  for (const auto& r : pe_.resources) {
    EXPECT_TRUE(r.type_name.empty() &&
                (r.type == formats::kPeResourceBitmap ||
                 (r.type == formats::kPeResourceVersion && r.id == 1u)))
        << "resource type " << r.type << r.type_name;
  }
}

// The same through Windows' own version API, as Explorer reads it.
TEST_P(ModuleFileTest, WindowsReadsTheVersion) {
  DWORD ignored = 0;
  // A size of 0 is how this call reports failure, so the assertion comes before the buffer is
  // made.
  const DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "GetFileVersionInfoSize failed, error " << GetLastError();
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(path_.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // The returned block must be large enough for the structure before its fields are read.
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  // Two 16-bit parts are packed into each DWORD. Version 1.2.3 would give 0x00010002 here and
  // 0x00030000 in the low half, whose last part is 0.
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD{OSTREL_VERSION_MAJOR} << 16 | OSTREL_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD{OSTREL_VERSION_PATCH} << 16);
  // VerQueryValueA hands back pointers into data, so the buffer has to outlive fixed and text.
  char* text = nullptr;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::string(text), FileName());
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::string(text), OSTREL_VERSION);
}

TEST_P(ModuleFileTest, StaysWithinItsSizeBeyondTheBitmaps) {
  std::uintmax_t bitmaps = 0;
  for (const auto& b : pe_.bitmaps) bitmaps += b.data_size;
  const std::uintmax_t size = std::filesystem::file_size(path_);
  // Both numbers are unsigned: if the bitmap sizes added up to more than the file, the difference
  // would wrap to a huge value and fail the bound.
  EXPECT_LE(size - bitmaps, row_->max_beyond_bitmaps)
      << size << " bytes, " << bitmaps << " of them bitmaps\n" << formats::DescribeSections(pe_);
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleFileTest, testing::ValuesIn(ostrel::kPackModules),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           // GoogleTest accepts just letters, digits and underscores in a
                           // parameter's name, and the names must be unique. Pelk.Ostrel_MPH
                           // becomes Pelk_Ostrel_MPH.
                           std::string name = case_info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });
#endif  // _WIN32

}  // namespace module_file_test
