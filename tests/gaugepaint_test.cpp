// gaugepaint: the guide in both builds; export and import on the real
// modules in the Windows build, where they are PE files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gaugepaint/guide.h"
#include "gaugepaint/module_file.h"
#include "gaugepaint/repaint.h"
#include "gaugepaint/resources.h"
#include "formats/pe_file.h"
#include "host/host.h"
#include "tests/support/module_path.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/synthetic_dll.h"

#if defined(_WIN32)
#include <windows.h>

#include "formats/bmp_file.h"
#include "ostrel/modules.h"
#endif

namespace testing_support {
extern const char* const kGaugepaintProgram;  // tests/CMakeLists.txt writes it
}  // namespace testing_support

namespace gaugepaint_test {

using gaugepaint::GuidePoint;

// Where data directory `index` lies in the synthetic DLL's optional header.
constexpr uint32_t SyntheticDll_kDirectory(uint32_t index) {
  return testing_support::SyntheticDll::kOptional + 96 + 8 * index;
}
using gaugepaint::kGuideScale;

// The airspeed indicator's guide puts a calibration mark on every point of
// its needle's table, and the pivot's cross on the needle's pivot; away from
// the marks it shows the face (black as the checkerboard).
TEST(GaugepaintGuide, MarksTheAirspeedCalibrationPointsAndPivotWhereTheRecordsSay) {
  host::Host host;
  host::Module& m = host.Load(testing_support::ModulePath("Pelk.Ostrel_MPH"));
  m.Start();
  const host::Image guide = gaugepaint::DrawGuide(m);
  const host::Element* needle = nullptr;
  for (const host::Element* e : m.elements())
    if (e->kind() == frame::kNeedle) needle = e;
  ASSERT_NE(needle, nullptr);
  const frame::NeedleElement& n = *needle->needle();
  ASSERT_EQ(n.point_count, 7u);
  for (uint32_t i = 0; i < n.point_count; ++i) {
    const gaugepaint::Point p = GuidePoint(m, n.table[i].x, n.table[i].y);
    for (int d = 0; d < kGuideScale; ++d)
      EXPECT_EQ(guide.at(p.x + d, p.y + d), gaugepaint::kCalibrationMark) << "point " << i << " of value " << n.table[i].value;
  }
  const gaugepaint::Point pivot = GuidePoint(m, n.header.x, n.header.y);
  EXPECT_EQ(guide.at(pivot.x + kGuideScale / 2 + 8, pivot.y + kGuideScale / 2), gaugepaint::kPivotMark);
  EXPECT_EQ(guide.at(pivot.x + kGuideScale / 2, pivot.y + kGuideScale / 2 - 8), gaugepaint::kPivotMark);

  const host::Image& face = m.elements()[0]->images[0].image;
  for (const gaugepaint::Point at : {gaugepaint::Point{150, 100}, gaugepaint::Point{20, 169}}) {
    const gaugepaint::Point p = GuidePoint(m, at.x, at.y);
    if (face.at(at.x, at.y).black()) EXPECT_NE(guide.at(p.x, p.y), host::Rgb{}) << at.x << ", " << at.y;
    else EXPECT_EQ(guide.at(p.x + 1, p.y + 1), face.at(at.x, at.y)) << at.x << ", " << at.y;
  }
  EXPECT_EQ(gaugepaint::Roles(m), (std::map<int, std::string>{{101, "face"}, {102, "needle"}}));
}

// The program: help and version on standard output, a wrong command line
// exit 2, a file that is no module exit 1 naming it; nothing written.
TEST(GaugepaintProgram, AnswersItsCommandLine) {
  testing_support::ScratchDirectory scratch("gaugepaint_cli_");
  std::filesystem::create_directory("run");
  std::ofstream("not-a-module.gau") << "text";
  std::ofstream("My Plane.gau") << "text";
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* out;
    const char* err;
  } runs[] = {
      {{"--help"}, 0, "usage: gaugepaint export GAUGE.gau FOLDER", ""},
      {{"--version"}, 0, "gaugepaint (Ostrel gauge pack)", ""},
      {{}, 2, "usage: gaugepaint export GAUGE.gau FOLDER", ""},
      {{"--force"}, 2, "", "gaugepaint: no command given"},
      {{"paint", "a.gau", "b"}, 2, "", "unknown command paint"},
      {{"import", "a.gau", "folder"}, 2, "", "import needs -o NEW.gau"},
      {{"export", "a.gau", "folder", "-o", "x.gau"}, 2, "", "-o is for import"},
      {{"export", "not-a-module.gau", "folder"}, 1, "", "not-a-module.gau: not a PE file"},
      {{"import", "missing.gau", "folder", "-o", "new.gau"}, 1, "", "missing.gau"},
      {{"export", "My", "Plane.gau", "folder"}, 2, "",
       "export takes a module file and a folder (a path with spaces goes in double quotes: \"My Plane.gau\")"},
  };
  for (const auto& r : runs) {
    const testing_support::ProgramResult run = testing_support::RunProgram(
        testing_support::kGaugepaintProgram, r.arguments, {}, (scratch.path() / "run").string());
    const std::string what = r.arguments.empty() ? "(nothing)" : r.arguments[0] + " ...";
    EXPECT_EQ(run.exit_code, r.exit_code) << what << ": " << run.err;
    EXPECT_NE(run.out.find(r.out), std::string::npos) << what << ": " << run.out;
    EXPECT_NE(run.err.find(r.err), std::string::npos) << what << ": " << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists("folder"));
  EXPECT_FALSE(std::filesystem::exists("new.gau"));
}

// The resource rewrite on the small DLL made in memory (tests/support):
// its .rsrc (0x200 bytes at RVA 0x4000) holds the tree, then bitmaps
// "LOGO", 101, 102 and an icon; .reloc follows at RVA 0x5000.
using Data = std::vector<uint8_t>;

Data ResourceData(const Data& bytes, const formats::PeResource& r) {
  return Data(bytes.begin() + long(r.data_offset), bytes.begin() + long(r.data_offset + r.data_size));
}

// New data for a bitmap: a header the reader takes, then `size` bytes in all.
Data Dib(size_t size, uint8_t fill = 1) {
  Data d(std::max<size_t>(size, 40), fill);
  const uint8_t header[16] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
  std::copy(header, header + 16, d.begin());
  return d;
}

// Index of the resource with this id in the synthetic DLL (101 or 102).
size_t Resource(const formats::PeFile& pe, uint32_t id) {
  for (size_t i = 0; i < pe.resources.size(); ++i)
    if (pe.resources[i].type == formats::kPeResourceBitmap && pe.resources[i].id == id) return i;
  throw std::logic_error("no such resource");
}

TEST(GaugepaintResources, DataOfTheSameSizeIsWrittenInPlace) {
  const Data bytes = testing_support::SyntheticDll().bytes();
  const formats::PeFile pe = formats::ParsePe(bytes, "synthetic.gau");
  const size_t b101 = Resource(pe, 101);
  Data fresh = ResourceData(bytes, pe.resources[b101]);
  fresh[50] ^= 0x5A;
  const Data out = gaugepaint::ReplaceResources(bytes, pe, {{b101, fresh}});
  ASSERT_EQ(out.size(), bytes.size());
  size_t differ = 0;
  for (size_t i = 0; i < out.size(); ++i) differ += out[i] != bytes[i];
  EXPECT_EQ(differ, 1u);
  EXPECT_EQ(ResourceData(out, formats::ParsePe(out, "out").resources[b101]), fresh);
}

// Growing a bitmap by a page moves the data after it, the section's end
// and the relocations after it; shrinking one moves the data back.  Every
// other resource reads as it was, and so do the exports, imports and
// relocations.
TEST(GaugepaintResources, DataOfAnotherSizeLaysTheSectionOutAnew) {
  const Data bytes = testing_support::SyntheticDll().bytes();
  const formats::PeFile pe = formats::ParsePe(bytes, "synthetic.gau");
  const size_t b101 = Resource(pe, 101), b102 = Resource(pe, 102);
  const struct {
    const char* name;
    size_t index;
    size_t size;
    uint32_t reloc_rva;
  } cases[] = {{"grows a page", b101, 64 + 0x1000, 0x6000}, {"grows a little", b101, 100, 0x5000},
               {"shrinks", b102, 40, 0x5000}};
  for (const auto& c : cases) {
    Data fresh = Dib(c.size);
    for (size_t i = 40; i < fresh.size(); ++i) fresh[i] = uint8_t(i * 7 + 1);
    const Data out = gaugepaint::ReplaceResources(bytes, pe, {{c.index, fresh}});
    const formats::PeFile again = formats::ParsePe(out, "out");
    ASSERT_EQ(again.resources.size(), pe.resources.size()) << c.name;
    for (size_t i = 0; i < pe.resources.size(); ++i) {
      EXPECT_EQ(ResourceData(out, again.resources[i]), i == c.index ? fresh : ResourceData(bytes, pe.resources[i]))
          << c.name << ", resource " << i;
      EXPECT_EQ(again.resources[i].data_rva % 8, pe.resources[i].data_rva % 8) << c.name;
    }
    EXPECT_EQ(again.sections.back().virtual_address, c.reloc_rva) << c.name;
    EXPECT_EQ(again.directories[formats::kPeDirectoryBaseRelocation].rva, c.reloc_rva) << c.name;
    EXPECT_EQ(again.size_of_image, pe.size_of_image + (c.reloc_rva - 0x5000)) << c.name;
    EXPECT_EQ(again.relocation_count, pe.relocation_count) << c.name;
    EXPECT_EQ(again.sections.back().raw_offset % 0x200, 0u) << c.name;
    EXPECT_EQ(again.exports.size(), pe.exports.size()) << c.name;
    EXPECT_EQ(again.imports.size(), pe.imports.size()) << c.name;
    EXPECT_EQ(again.checksum, 0u) << c.name;  // none was kept
  }
}

TEST(GaugepaintResources, RefusesLayoutsItCannotRewrite) {
  const struct {
    const char* name;
    void (*damage)(testing_support::SyntheticDll&);
    const char* message;
  } cases[] = {
      // .reloc no longer the relocations: a section that cannot move.
      {"section_after", [](testing_support::SyntheticDll& d) { d.At32(SyntheticDll_kDirectory(5), 0); },
       "section .reloc follows the resources"},
      // The icon's data (its entry at 0x40f0) moved.
      {"data_among_tree", [](testing_support::SyntheticDll& d) { d.Rva32(0x40f0, 0x4010); },
       "resource data lies among the tree's tables"},
      {"shared_bytes", [](testing_support::SyntheticDll& d) { d.Rva32(0x40f0, 0x4150); },
       "two resources share bytes"},
      {"signed", [](testing_support::SyntheticDll& d) { d.At32(SyntheticDll_kDirectory(4), 0x5000); },
       "the module is signed"},
  };
  for (const auto& c : cases) {
    testing_support::SyntheticDll dll;
    c.damage(dll);
    const formats::PeFile pe = formats::ParsePe(dll.bytes(), "damaged.gau");
    try {
      gaugepaint::ReplaceResources(dll.bytes(), pe, {{Resource(pe, 101), Dib(64 + 0x1000)}});
      ADD_FAILURE() << c.name << ": rewritten";
    } catch (const formats::PeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// Random damage to the headers and the tree ends in a rewritten module that
// reads back or in a PeError, never a read or write outside the bytes (the
// native build runs this under AddressSanitizer).
TEST(GaugepaintResources, RandomDamageNeverEscapesTheBytes) {
  const Data whole = testing_support::SyntheticDll().bytes();
  std::mt19937 random(20261224);
  std::uniform_int_distribution<size_t> position(0, 0x200 * 4 + 0x110 - 1);  // to the first resource's data
  int rewritten = 0;
  for (int round = 0; round < 1000; ++round) {
    Data bytes = whole;
    for (int i = 0; i < 1 + round % 3; ++i) bytes[position(random)] = uint8_t(round % 2 ? random() : 0xFF);
    formats::PeFile pe;
    try {
      pe = formats::ParsePe(bytes, "random.gau");
    } catch (const formats::PeError&) {
      continue;
    }
    try {
      std::vector<gaugepaint::Replacement> replacements;
      for (size_t i = 0; i < pe.resources.size(); ++i)
        replacements.push_back({i, Dib(size_t(random() % 300), uint8_t(i))});
      formats::ParsePe(gaugepaint::ReplaceResources(bytes, pe, replacements), "rewritten.gau");
      ++rewritten;
    } catch (const formats::PeError&) {
    }
  }
  EXPECT_GT(rewritten, 0);
}

#if defined(_WIN32)

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Makes one pixel of an exported picture name another palette entry of the
// same colour, so the gauge draws as before; false when the picture has no
// two entries alike.  `changed` is the byte's offset in the bitmap (the file
// less its 14-byte header).
bool ChangeOnePixelKeepingItsColour(const fs::path& path, size_t& changed) {
  Bytes b = ReadAll(path);
  const uint32_t pixels = Le32(b, 10), header = Le32(b, 14), colours = Le32(b, 46) ? Le32(b, 46) : 256;
  auto colour = [&](uint32_t i) { return Le32(b, 14 + header + 4 * i) & 0xFFFFFF; };
  for (size_t at = pixels; at < b.size(); ++at)
    for (uint32_t j = 0; j < colours; ++j)
      if (j != b[at] && colour(j) == colour(b[at])) {
        b[at] = uint8_t(j);
        WriteAll(path, b);
        changed = at - 14;
        return true;
      }
  return false;
}

// The repainted module's first picture is the original's, pixel for pixel.
void ExpectDrawsAsBefore(const std::string& module, const std::string& repainted_path) {
  host::Host host;
  host::Module& original = host.Load(module);
  original.Start();
  const host::Image before = original.Render();
  host.Unload(original);
  host::Module& repainted = host.Load(repainted_path);
  repainted.Start();
  EXPECT_TRUE(repainted.Render().pixels == before.pixels) << repainted_path;
}

class Gaugepaint : public testing::Test {
 protected:
  testing_support::ScratchDirectory scratch_{"gaugepaint_"};
};

// Every module's pictures come out, one .bmp for each bitmap; put back
// unchanged they would repaint nothing, which is refused: no module is
// written.
TEST_F(Gaugepaint, ExportThenImportUnchangedIsRefusedForEveryModule) {
  for (const char* name : ostrel::kPackModules) {
    const std::string module = testing_support::ModulePath(name);
    const fs::path folder = fs::path("paint") / name, output = fs::path("out") / (std::string(name) + ".gau");
    const gaugepaint::Report exported = gaugepaint::Export(module, folder, false);
    EXPECT_TRUE(exported.warnings.empty()) << name << ": " << exported.warnings[0];
    EXPECT_TRUE(fs::is_regular_file(folder / "guide.png")) << name;
    const formats::PeFile pe = formats::ReadPeFile(module);
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(folder)) pictures += entry.path().extension() == ".bmp";
    EXPECT_EQ(pictures, pe.bitmaps.size()) << name;

    fs::create_directories("out");
    try {
      gaugepaint::Import(module, folder, output, false);
      ADD_FAILURE() << name << ": the unchanged pictures made a module";
    } catch (const cli::Error& e) {
      EXPECT_NE(std::string(e.what()).find("every picture is the module's own"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(output)) << name;
  }
}

// A paint folder and pictures named with letters outside ASCII (and
// outside the ANSI code page) are read as any other, in both builds.
TEST_F(Gaugepaint, PicturesInAFolderNamedOutsideAsciiAreRead) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  const fs::path folder = cli::Path("Bilder \xc3\x9c \xce\xa9");   // "Bilder Ü Ω"
  gaugepaint::Export(module, folder, false);
  fs::rename(folder / "102 needle.bmp", folder / cli::Path("102 Nadel \xc3\xa4\xce\xa9.bmp"));
  try {
    gaugepaint::Import(module, folder, "out.gau", false);
    ADD_FAILURE() << "the unchanged pictures made a module";
  } catch (const cli::Error& e) {
    EXPECT_NE(std::string(e.what()).find("every picture is the module's own"), std::string::npos) << e.what();
  }
}

// One pixel: that bitmap's data changes in that byte, the version resource
// says the module is repainted, and every other piece of the module (its
// sections, its other resources, its exports and imports) is as it was.
TEST_F(Gaugepaint, OnePixelChangedChangesOnlyThatBitmap) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  gaugepaint::Export(module, "paint", false);
  size_t changed = 0;
  ASSERT_TRUE(ChangeOnePixelKeepingItsColour("paint/102 needle.bmp", changed));
  fs::create_directories("out");
  gaugepaint::Import(module, "paint", "out/Pelk.Ostrel_MPH.gau", false);

  const formats::PeFile a = formats::ReadPeFile(module), b = formats::ReadPeFile("out/Pelk.Ostrel_MPH.gau");
  const Bytes old_bytes = ReadAll(module), new_bytes = ReadAll("out/Pelk.Ostrel_MPH.gau");
  auto data = [](const Bytes& bytes, const formats::PeResource& r) {
    return Bytes(bytes.begin() + long(r.data_offset), bytes.begin() + long(r.data_offset + r.data_size));
  };
  ASSERT_EQ(a.resources.size(), b.resources.size());
  for (size_t i = 0; i < a.resources.size(); ++i) {
    const Bytes before = data(old_bytes, a.resources[i]), after = data(new_bytes, b.resources[i]);
    if (a.resources[i].type == formats::kPeResourceVersion) continue;
    ASSERT_EQ(before.size(), after.size()) << "resource " << i;
    size_t differ = 0;
    for (size_t k = 0; k < before.size(); ++k) differ += before[k] != after[k];
    if (a.resources[i].id == 102u) {
      EXPECT_EQ(differ, 1u);
      EXPECT_NE(before[changed], after[changed]);
    } else {
      EXPECT_EQ(differ, 0u) << "resource " << i;
    }
  }
  ASSERT_TRUE(b.version.has_value());
  EXPECT_EQ(*b.version->String("FileDescription"), *a.version->String("FileDescription") + " (repainted)");
  EXPECT_NE(b.version->String("Comments"), nullptr);
  for (const char* key : {"OriginalFilename", "FileVersion", "ProductName", "ProductVersion", "LegalCopyright"})
    EXPECT_EQ(*b.version->String(key), *a.version->String(key)) << key;

  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (size_t i = 0; i < a.sections.size(); ++i) {
    const formats::PeSection &s = a.sections[i], &t = b.sections[i];
    if (s.name == ".rsrc") continue;
    EXPECT_EQ(Bytes(old_bytes.begin() + s.raw_offset, old_bytes.begin() + s.raw_offset + s.raw_size),
              Bytes(new_bytes.begin() + t.raw_offset, new_bytes.begin() + t.raw_offset + t.raw_size))
        << s.name;
  }
  EXPECT_EQ(b.export_name, a.export_name);
  EXPECT_EQ(b.exports.size(), a.exports.size());
  EXPECT_EQ(b.imports.size(), a.imports.size());
  EXPECT_EQ(b.relocation_count, a.relocation_count);
  // The checksum the linker wrote, and the one the rewrite wrote, are each
  // the file's own.
  const uint64_t checksum = a.optional_header_offset + formats::kPeOptCheckSum;
  EXPECT_EQ(a.checksum, formats::PeChecksum(old_bytes, checksum));
  EXPECT_EQ(b.checksum, formats::PeChecksum(new_bytes, checksum));
  EXPECT_NE(b.checksum, a.checksum);

  // The gauge draws as before: the pixel names a colour alike.
  ExpectDrawsAsBefore(module, "out/Pelk.Ostrel_MPH.gau");
}

// Rewrites an exported picture with a palette of only the colours its
// pixels use (index 0 kept first), as a paint program saving fewer colours
// does; the same picture, its bitmap shorter.
void KeepOnlyTheColoursUsed(const fs::path& path) {
  const Bytes b = ReadAll(path);
  const uint32_t pixels = Le32(b, 10), header = Le32(b, 14);
  std::vector<int> index(256, -1);
  index[0] = 0;
  Bytes palette(b.begin() + 14 + header, b.begin() + 14 + header + 4), rows(b.begin() + pixels, b.end());
  for (uint8_t& p : rows) {
    if (index[p] < 0) {
      index[p] = int(palette.size() / 4);
      palette.insert(palette.end(), b.begin() + 14 + header + 4 * p, b.begin() + 14 + header + 4 * p + 4);
    }
    p = uint8_t(index[p]);
  }
  Bytes dib(b.begin() + 14, b.begin() + 14 + header);
  const uint32_t colours = uint32_t(palette.size() / 4);
  for (int i = 0; i < 4; ++i) dib[32 + i] = uint8_t(colours >> (8 * i));
  dib.insert(dib.end(), palette.begin(), palette.end());
  dib.insert(dib.end(), rows.begin(), rows.end());
  WriteAll(path, formats::BmpFileBytes(dib));
}

// The dial's resources end 168 bytes into a page: a needle of 133 colours
// ends them a page sooner, so the relocations after them move down a page,
// and the module still loads and draws as before.
TEST_F(Gaugepaint, AShorterPaletteMovesTheSectionsAfterTheResources) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_Dial");
  gaugepaint::Export(module, "paint", false);
  KeepOnlyTheColoursUsed("paint/102 needle.bmp");
  gaugepaint::Import(module, "paint", "Pelk.Ostrel_Dial.gau", false);
  const formats::PeFile a = formats::ReadPeFile(module), b = formats::ReadPeFile("Pelk.Ostrel_Dial.gau");
  ASSERT_EQ(b.sections.back().name, ".reloc");
  EXPECT_EQ(b.sections.back().virtual_address, a.sections.back().virtual_address - 0x1000);
  EXPECT_EQ(b.size_of_image, a.size_of_image - 0x1000);
  EXPECT_EQ(b.directories[formats::kPeDirectoryBaseRelocation].rva, b.sections.back().virtual_address);
  EXPECT_EQ(b.relocation_count, a.relocation_count);
  EXPECT_EQ(b.checksum, formats::PeChecksum(ReadAll("Pelk.Ostrel_Dial.gau"), b.optional_header_offset + formats::kPeOptCheckSum));

  ExpectDrawsAsBefore(module, "Pelk.Ostrel_Dial.gau");
}

// What import writes of a picture's header is true, whatever the painter's
// program wrote there: the rows' byte count, the resolution of the module's
// own bitmap, no more important colours than the palette holds.  A picture
// whose pixels and palette are the module's is the module's, whatever its
// header says.
TEST_F(Gaugepaint, APicturesHeaderIsWrittenTrue) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  gaugepaint::Export(module, "paint", false);
  KeepOnlyTheColoursUsed("paint/102 needle.bmp");
  for (const char* picture : {"paint/101 face.bmp", "paint/102 needle.bmp"}) {
    Bytes b = ReadAll(picture);
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[14 + at + i] = uint8_t(v >> (8 * i));
    };
    put(20, 0), put(24, 1), put(28, 99999), put(36, 300);   // size 0, odd resolutions, 300 important
    WriteAll(picture, b);
  }
  gaugepaint::Import(module, "paint", "out.gau", false);
  const formats::PeFile a = formats::ReadPeFile(module), b = formats::ReadPeFile("out.gau");
  const Bytes old_bytes = ReadAll(module), new_bytes = ReadAll("out.gau");
  for (const uint32_t id : {101u, 102u}) {
    SCOPED_TRACE(id);
    const formats::PeResource &was = a.resources[Resource(a, id)], &is = b.resources[Resource(b, id)];
    const uint8_t* before = old_bytes.data() + was.data_offset;
    const uint8_t* header = new_bytes.data() + is.data_offset;
    const uint32_t width = formats::BmpLe32(header + 4), height = formats::BmpLe32(header + 8);
    const uint32_t colours = formats::BmpLe32(header + 32);
    EXPECT_EQ(formats::BmpLe32(header + 20), formats::BmpStride(width, 8) * height) << "the image size";
    EXPECT_EQ(formats::BmpLe32(header + 24), formats::BmpLe32(before + 24)) << "the resolution";
    EXPECT_EQ(formats::BmpLe32(header + 28), formats::BmpLe32(before + 28)) << "the resolution";
    EXPECT_EQ(is.data_size, 40 + 4 * colours + formats::BmpStride(width, 8) * height) << "the palette's entries";
    EXPECT_LE(formats::BmpLe32(header + 36), colours) << "important colours";
  }
  EXPECT_LT(formats::BmpLe32(new_bytes.data() + b.resources[Resource(b, 102)].data_offset + 32), 256u)
      << "the needle's shorter palette";
  const formats::PeResource &face_was = a.resources[Resource(a, 101)], &face = b.resources[Resource(b, 101)];
  EXPECT_TRUE(Bytes(old_bytes.begin() + long(face_was.data_offset),
                    old_bytes.begin() + long(face_was.data_offset + face_was.data_size)) ==
              Bytes(new_bytes.begin() + long(face.data_offset), new_bytes.begin() + long(face.data_offset + face.data_size)))
      << "the face, its header's fields aside, is the module's own";
}

// Upgrading: a paint folder exported from the previous release's gauge
// file (the same pictures, its version resource another release's) goes
// into the new release's gauge file in one import, which keeps the new
// release's version.
TEST_F(Gaugepaint, APaintFolderOfThePreviousReleaseGoesIntoTheNewModule) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  const gaugepaint::ModuleFile current = gaugepaint::ReadModule(module);
  ASSERT_GE(current.version, 0);
  std::vector<uint8_t> version = current.Data(size_t(current.version));
  for (const char* key : {"FileVersion", "ProductVersion"}) version = formats::SetVersionString(version, key, "1.1.0");
  fs::create_directories("previous");
  WriteAll("previous/Pelk.Ostrel_MPH.gau",
           gaugepaint::ReplaceResources(current.bytes, current.pe, {{size_t(current.version), version}}));
  ASSERT_EQ(*formats::ReadPeFile("previous/Pelk.Ostrel_MPH.gau").version->String("FileVersion"), "1.1.0");
  gaugepaint::Export("previous/Pelk.Ostrel_MPH.gau", "paint", false);
  size_t changed = 0;
  ASSERT_TRUE(ChangeOnePixelKeepingItsColour("paint/102 needle.bmp", changed));
  fs::create_directories("repainted");
  gaugepaint::Import(module, "paint", "repainted/Pelk.Ostrel_MPH.gau", false);
  const formats::PeFile a = formats::ReadPeFile(module), b = formats::ReadPeFile("repainted/Pelk.Ostrel_MPH.gau");
  EXPECT_EQ(*b.version->String("FileVersion"), *a.version->String("FileVersion"));
  EXPECT_EQ(*b.version->String("FileDescription"), *a.version->String("FileDescription") + " (repainted)");
  ExpectDrawsAsBefore(module, "repainted/Pelk.Ostrel_MPH.gau");
}

// A damaged module is refused with a message, or repainted as one that
// reads back; never a crash.  The damage falls on the headers and the
// resource tree, where every size and place comes from.
TEST_F(Gaugepaint, ADamagedModuleIsRefusedOrRepaintedNeverACrash) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  gaugepaint::Export(module, "paint", false);
  KeepOnlyTheColoursUsed("paint/102 needle.bmp");  // a rewrite of the section, not data in place
  const Bytes whole = ReadAll(module);
  const formats::PeFile pe = formats::ReadPeFile(module);
  const size_t tree_end = pe.sections[5].raw_offset + (pe.resource_tree_end - pe.sections[5].virtual_address);
  ASSERT_EQ(pe.sections[5].name, ".rsrc");
  std::mt19937 random(20261224);
  std::uniform_int_distribution<size_t> position(0, tree_end - 1);
  int refused = 0;
  for (int round = 0; round < 100; ++round) {
    Bytes bytes = whole;
    for (int i = 0; i < 1 + round % 3; ++i) bytes[position(random)] = uint8_t(round % 2 ? random() : 0xFF);
    WriteAll("damaged.gau", bytes);
    try {
      gaugepaint::Import("damaged.gau", "paint", "out.gau", true);
      EXPECT_NO_THROW(formats::ReadPeFile("out.gau")) << "round " << round;
    } catch (const cli::Error&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

// A picture for a 302 x 338 face: `bits` of 8 or 24, rows bottom-up unless
// `top_down`.
Bytes Picture(int width, int height, int bits, bool top_down = false) {
  const size_t stride = size_t(formats::BmpStride(uint32_t(width), uint32_t(bits)));
  const size_t colours = bits <= 8 ? size_t(1) << bits : 0;
  Bytes dib(40 + 4 * colours + stride * size_t(height), 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, uint32_t(width)), put(8, uint32_t(top_down ? -height : height));
  dib[12] = 1, dib[14] = uint8_t(bits);
  for (size_t i = 0; i < colours; ++i) put(40 + 4 * i, uint32_t(i * 0x010101));
  return formats::BmpFileBytes(dib);
}

TEST_F(Gaugepaint, RefusesPicturesItCannotTakeAndWritesNothing) {
  const std::string module = testing_support::ModulePath("Pelk.Ostrel_MPH");
  gaugepaint::Export(module, "paint", false);
  const Bytes face = ReadAll("paint/101 face.bmp");
  const std::string must = "bitmap 101 must be a 256-colour bitmap of 302 x 338 pixels";
  const struct {
    const char* name;
    std::string file;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"wrong_width", "101 face.bmp", Picture(300, 338, 8), "300 x 338 pixels; " + must},
      {"wrong_height", "101 face.bmp", Picture(302, 337, 8), "302 x 337 pixels; " + must},
      {"png", "101 face.png", face, "a PNG picture, which gaugepaint does not read: open it in Paint"},
      {"jpeg", "101 face.JPG", face, "a JPEG picture, which gaugepaint does not read"},
      {"gif", "101 face.gif", face, "a GIF picture, which gaugepaint does not read"},
      {"not_a_picture", "notes.txt", Bytes{'x'}, "not a picture gaugepaint reads"},
      {"24_bit", "101 face.bmp", Picture(302, 338, 24), "a 24-bit picture; " + must},
      {"16_colours", "101 face.bmp", Picture(302, 338, 4), "a 16-colour picture; " + must},
      {"top_down", "101 face.bmp", Picture(302, 338, 8, true), "from the top down; " + must},
      {"cut_short", "101 face.bmp", Bytes(face.begin(), face.end() - 1), "cut short"},
      {"not_a_bmp", "101 face.bmp", Bytes(100, 'x'), "not a BMP file"},
      {"compressed", "101 face.bmp", [&] { Bytes b = face; b[30] = 1; return b; }(), "compressed"},
      {"palette_longer_than_header_says", "101 face.bmp", [&] { Bytes b = face; b[46] = 200, b[47] = 0; return b; }(),
       "a palette longer than the header says"},
      {"no_such_bitmap", "999 face.bmp", face, "the module has no bitmap 999; name it as export did"},
      {"no_number", "face.bmp", face,
       "its name does not start with the number of a bitmap; name it as export did, \"<number> <role>.bmp\", with "
       "a number of the module's bitmaps (101, 102)"},
      {"only_the_guides", "guide.txt", Bytes{'x'}, "no picture of the module"},
  };
  for (const auto& c : cases) {
    const fs::path folder = fs::path("cases") / c.name;
    fs::create_directories(folder);
    WriteAll(folder / c.file, c.bytes);
    try {
      gaugepaint::Import(module, folder, "out.gau", false);
      ADD_FAILURE() << c.name << ": taken";
    } catch (const cli::Error& e) {
      const std::string message = e.what();
      const std::string named = c.file == "guide.txt" ? "cases" : c.file + ": ";   // the folder, for nothing in it
      EXPECT_NE(message.find(named), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      EXPECT_NE(message.find("nothing was written"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(fs::exists("out.gau")) << c.name;
  }
}

TEST_F(Gaugepaint, NeverWritesOverItsInputOrAnOutputUnlessTold) {
  fs::copy_file(testing_support::ModulePath("Pelk.Ostrel_MPH"), "Pelk.Ostrel_MPH.gau");
  const Bytes original = ReadAll("Pelk.Ostrel_MPH.gau");
  gaugepaint::Export("Pelk.Ostrel_MPH.gau", "paint", false);
  EXPECT_THROW(gaugepaint::Export("Pelk.Ostrel_MPH.gau", "paint", false), cli::Error);  // the paintings are there
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "Pelk.Ostrel_MPH.gau", true), cli::FileRefused);
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "paint/../Pelk.Ostrel_MPH.gau", true), cli::FileRefused);
  WriteAll("new.gau", {1, 2, 3});
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "new.gau", false), cli::Error);
  EXPECT_EQ(ReadAll("new.gau"), (Bytes{1, 2, 3}));
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "new.gau", true), cli::Error);  // nothing painted
  EXPECT_EQ(ReadAll("new.gau"), (Bytes{1, 2, 3}));
  size_t changed = 0;
  ASSERT_TRUE(ChangeOnePixelKeepingItsColour("paint/102 needle.bmp", changed));
  // The paintings are inputs too; an output that no save may replace is
  // refused as such, --force or not.
  const Bytes painting = ReadAll("paint/102 needle.bmp");
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "paint/102 needle.bmp", true), cli::FileRefused);
  EXPECT_TRUE(ReadAll("paint/102 needle.bmp") == painting);
  fs::create_directory("a folder.gau");
  EXPECT_THROW(gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "a folder.gau", false), cli::FileRefused);
  fs::create_directories("paint2/guide.txt");
  EXPECT_THROW(gaugepaint::Export("Pelk.Ostrel_MPH.gau", "paint2", true), cli::FileRefused);
  EXPECT_EQ(std::distance(fs::directory_iterator("paint2"), fs::directory_iterator()), 1) << "a picture was written";
  gaugepaint::Import("Pelk.Ostrel_MPH.gau", "paint", "new.gau", true);
  EXPECT_NO_THROW(formats::ReadPeFile("new.gau"));
  EXPECT_TRUE(ReadAll("Pelk.Ostrel_MPH.gau") == original);
}

// Every module repainted by one pixel is a module as the pack's own: this
// test program, run again against the repainted modules, passes the module
// file checks and every gauge's tests.  The tools' own suites (their
// command lines, files and sandboxes, this one's among them) are left out:
// what they check does not depend on which modules they are given.
TEST_F(Gaugepaint, EveryModuleRepaintedPassesTheModuleAndGaugeTests) {
  fs::create_directories("repainted");
  for (const char* name : ostrel::kPackModules) {
    const std::string module = testing_support::ModulePath(name);
    const fs::path folder = fs::path("paint") / name;
    gaugepaint::Export(module, folder, false);
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".bmp") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    size_t changed = 0;
    ASSERT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                            [&](const fs::path& p) { return ChangeOnePixelKeepingItsColour(p, changed); }))
        << name;
    const fs::path output = fs::path("repainted") / (std::string(name) + ".gau");
    gaugepaint::Import(module, folder, output, false);
    ASSERT_FALSE(ReadAll(output) == ReadAll(module)) << name;
  }
  fs::create_directories("run");
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const testing_support::ProgramResult run = testing_support::RunProgram(
      self, {"--gtest_brief=1",
             "--gtest_filter=-Gaugepaint*:GaugeviewCli*:SceneTargets*:Files*:Cli*:TurvaneCheck*:PanelConfig*:PanelEditor*"},
      {{"OSTREL_MODULE_DIR", (scratch_.path() / "repainted").string()}}, (scratch_.path() / "run").string());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << "out: " << run.out << "\nerr: " << run.err;
}

#endif  // _WIN32

}  // namespace gaugepaint_test
