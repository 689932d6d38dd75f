// The .bmp reader and writer (formats/bmp_file.h) and the host's bitmap decoder
// on hostile input.
#include "formats/bmp_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/image.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/special_files.h"

namespace bmp_file_test {

using Bytes = std::vector<uint8_t>;

// Stores the low `size` bytes of v from offset `at`, lowest byte first, as .bmp fields are laid
// out: Put(b, 10, 70, 4) writes 46 00 00 00 in hex. It never grows b, so at + size must not exceed
// b.size().
void Put(Bytes& b, size_t at, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A .bmp file as a writer lays it out: the file header, a header of
// `header` bytes, the palette, the rows bottom row first (rows as given,
// top row first, each padded to four bytes).
struct BmpLayout {
  // Height is not derived from the rows: a case that changes one must change the other, unless the
  // mismatch is what it tests.
  int32_t width = 3, height = 2;
  uint16_t bits = 8;
  uint32_t header = 40, compression = 0;
  // Four colours, so the pixel values 0 to 3 in the rows are the valid ones and 4 is the first one
  // past the palette.
  std::vector<uint32_t> palette = {0x000000, 0x010101, 0xF0E0D0, 0x00C800};  // 0xRRGGBB
  std::vector<Bytes> rows = {{0, 1, 2}, {3, 2, 1}};
};

// Builds a consistent file from the layout; the header fields it does not set stay 0. A row must
// not be longer than the stride, since the copy at the end has no bounds check.
Bytes MakeBmp(const BmpLayout& s) {
  const size_t stride = size_t(formats::BmpStride(uint32_t(s.width), s.bits));
  // By default 14 + 40 + 4 * 4 = 70, and two rows of stride 4 make a file of 78 bytes.
  const size_t pixels_at = 14 + s.header + 4 * s.palette.size();
  Bytes b(pixels_at + stride * s.rows.size(), 0);
  b[0] = 'B', b[1] = 'M';
  Put(b, 2, uint32_t(b.size()), 4);
  Put(b, 10, uint32_t(pixels_at), 4);
  Put(b, 14, s.header, 4);
  Put(b, 18, uint32_t(s.width), 4);
  Put(b, 22, uint32_t(s.height), 4);
  Put(b, 26, 1, 2);
  Put(b, 28, s.bits, 2);
  Put(b, 30, s.compression, 4);
  Put(b, 34, uint32_t(stride * s.rows.size()), 4);
  Put(b, 46, uint32_t(s.palette.size()), 4);
  // Three bytes of each four-byte entry are written, blue first, and the fourth stays 0: 0xF0E0D0
  // becomes D0 E0 F0 00.
  for (size_t i = 0; i < s.palette.size(); ++i) Put(b, 14 + s.header + 4 * i, s.palette[i], 3);
  // Row 0 lands last: with two rows of stride 4 it starts at 70 + 4 = 74, and row 1 at 70. The
  // padding is already 0.
  for (size_t r = 0; r < s.rows.size(); ++r)
    std::copy(s.rows[r].begin(), s.rows[r].end(), b.begin() + long(pixels_at + stride * (s.rows.size() - 1 - r)));
  return b;
}

// Returns the parser's message; an empty string means the file was accepted.
std::string Parse(const Bytes& b, formats::BmpFile& out) { return formats::ParseBmp(b.data(), b.size(), out); }

TEST(BmpFile, ReadsA256ColourBitmapAndWritesTheSameFileBack) {
  const Bytes file = MakeBmp({});
  formats::BmpFile bmp;
  ASSERT_EQ(Parse(file, bmp), "");
  EXPECT_EQ(std::make_tuple(bmp.width, bmp.height, bmp.bit_count, bmp.colours, bmp.top_down),
            std::make_tuple(3, 2, 8, 4u, false));
  // The dib is the file without its 14-byte file header, which BmpFileBytes must rebuild to the
  // same bytes.
  EXPECT_EQ(bmp.dib, Bytes(file.begin() + 14, file.end()));
  EXPECT_EQ(formats::BmpFileBytes(bmp.dib), file);

  host::Bitmap decoded;
  ASSERT_EQ(host::DecodeDib(bmp.dib.data(), bmp.dib.size(), decoded), "");
  EXPECT_EQ(decoded.image.at(2, 0), (host::Rgb{0xF0, 0xE0, 0xD0}));  // top row comes last in the file
  EXPECT_EQ(decoded.image.at(0, 1), (host::Rgb{0x00, 0xC8, 0x00}));
}

TEST(BmpFile, ANewerHeaderIsCutToTheBitmapInfoHeader) {
  BmpLayout layout;
  // Only the first 40 header bytes get values; the other 84 stay 0, and the palette moves to 14 +
  // 124 = 138.
  layout.header = 124;
  const Bytes file = MakeBmp(layout);
  formats::BmpFile bmp;
  ASSERT_EQ(Parse(file, bmp), "");
  // Header, four palette entries and two padded rows: 40 + 16 + 8 = 64 bytes, with the 84 extra
  // header bytes gone.
  ASSERT_EQ(bmp.dib.size(), 40 + 4 * 4 + 2 * 4u);
  EXPECT_EQ(bmp.dib[0], 40);
  EXPECT_EQ(Bytes(bmp.dib.begin() + 40, bmp.dib.end()), Bytes(file.begin() + 14 + 124, file.end()));
}

// One refusal case. The unused function pointer is null, and message need only occur somewhere in
// the parser's answer.
struct Hostile {
  const char* name;
  void (*layout)(BmpLayout&);  // a file written so, or
  void (*file)(Bytes&);    // a file changed so
  const char* message;
};

// A layout change goes through MakeBmp, so offsets and sizes still agree; a file change makes one
// field contradict the rest. For example, a count of 3 colours ends the palette at 54 + 12 = 66, 4
// bytes before the pixels at 70, and a pixel offset of 60 falls inside the palette.
const Hostile kHostile[] = {
    {"not_a_bmp", nullptr, [](Bytes& f) { f.assign({'G', 'I', 'F', '8', '9', 'a'}); }, "not a BMP file"},
    {"text", nullptr, [](Bytes& f) { f.assign(40, 'x'); }, "not a BMP file"},
    {"file_header_only", nullptr, [](Bytes& f) { f.resize(14); }, "cut short"},
    {"header_cut", nullptr, [](Bytes& f) { f.resize(30); }, "cut short"},
    {"rows_cut", nullptr, [](Bytes& f) { f.pop_back(); }, "cut short"},
    {"os2_header", nullptr, [](Bytes& f) { Put(f, 14, 12, 4); }, "OS/2"},
    {"unknown_header", nullptr, [](Bytes& f) { Put(f, 14, 64, 4); }, "no bitmap header"},
    {"run_length", [](BmpLayout& s) { s.compression = 1; }, nullptr, "run-length compressed"},
    {"bit_fields_32", [](BmpLayout& s) { s.bits = 32, s.compression = 3, s.palette.clear(), s.rows = {Bytes(12), Bytes(12)}; }, nullptr,
     "a 32-bit bitmap"},
    {"16_bit", [](BmpLayout& s) { s.bits = 16, s.palette.clear(), s.rows = {Bytes(6), Bytes(6)}; }, nullptr, "a 16-bit bitmap"},
    {"zero_width", nullptr, [](Bytes& f) { Put(f, 18, 0, 4); }, "a size of 0 x 2"},
    {"height_int_min", nullptr, [](Bytes& f) { Put(f, 22, 0x80000000u, 4); }, "a size of"},
    {"wider_than_cap", nullptr, [](Bytes& f) { Put(f, 18, 20000, 4); }, "more than the 16384 a side"},
    // Rows the file does not hold: the cap answers before any size of data.
    {"more_pixels_than_cap", nullptr, [](Bytes& f) { Put(f, 18, 5000, 4), Put(f, 22, 5000, 4); }, "16777216 in all"},
    {"palette_beyond_8_bits", nullptr, [](Bytes& f) { Put(f, 46, 300, 4); }, "longer than 8 bits a pixel can name"},
    {"palette_longer_than_header_says", nullptr, [](Bytes& f) { Put(f, 46, 3, 4); },
     "4 bytes between the palette of 3 colours the header gives and the pixels"},
    {"pixels_inside_palette", nullptr, [](Bytes& f) { Put(f, 10, 60, 4); }, "inside the headers and the palette"},
    {"pixel_past_palette", [](BmpLayout& s) { s.rows[0][1] = 4; }, nullptr, "the pixel at 1, 0 names colour 4 of a palette of 4"},
    {"image_size_too_small", nullptr, [](Bytes& f) { Put(f, 34, 4, 4); }, "fewer than"},
    {"24_bit_with_palette", [](BmpLayout& s) { s.bits = 24, s.rows = {Bytes(9), Bytes(9)}; }, nullptr, "24-bit bitmap with a palette"},
    {"two_planes", nullptr, [](Bytes& f) { Put(f, 26, 2, 2); }, "2 colour planes"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Hostile& h, std::ostream* out) { *out << h.name; }

class BmpFileHostile : public testing::TestWithParam<Hostile> {};

TEST_P(BmpFileHostile, IsRefusedSayingWhy) {
  BmpLayout layout;
  // The order matters: layout changes shape what MakeBmp writes, while file changes patch the
  // finished bytes.
  if (GetParam().layout) GetParam().layout(layout);
  Bytes file = MakeBmp(layout);
  if (GetParam().file) GetParam().file(file);
  formats::BmpFile bmp;
  const std::string message = Parse(file, bmp);
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
  // A refusal must leave no partial bitmap behind.
  EXPECT_TRUE(bmp.dib.empty());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BmpFileHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST(BmpFile, EveryTruncationIsRefused) {
  const Bytes whole = MakeBmp({});
  // Tries lengths 0 to 77, so the cut falls in each header, in the palette and in the rows.
  for (size_t length = 0; length < whole.size(); ++length) {
    formats::BmpFile bmp;
    EXPECT_NE(Parse(Bytes(whole.begin(), whole.begin() + long(length)), bmp), "") << length;
  }
}

// Every name and kind of file is answered as every tool's reader answers it
// (cli/files.h), in both builds alike: names outside ASCII reach the file,
// and what is not a regular file is named as what it is, never waited on.
TEST(BmpFile, ReadsOnlyRegularFilesAndNamesTheFile) {
  // Declared before everything that uses a relative name: "cut.bmp", "zero.bmp" and "gauges" are
  // looked up in this directory.
  testing_support::ScratchDirectory scratch("bmp_file_");
  const Bytes file = MakeBmp({});
  const std::filesystem::path folder = cli::Path("Bilder \xc3\x9c \xce\xa9");   // "Bilder Ü Ω"
  std::filesystem::create_directory(folder);
  const std::filesystem::path face = folder / cli::Path("101 Gesicht \xc3\xa4.bmp");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // file is read. Binary mode keeps line-feed bytes unchanged on Windows.
  std::ofstream(face, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  formats::BmpFile bmp;
  EXPECT_EQ(formats::ReadBmpFile(face, bmp), "");
  EXPECT_EQ(bmp.width, 3);
  // Twenty bytes hold the file header and only 6 bytes of the bitmap header.
  std::ofstream("cut.bmp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 20);
  // rfind with position 0 matches only at the start, so the message must begin with the file's
  // name.
  EXPECT_EQ(formats::ReadBmpFile("cut.bmp", bmp).rfind("cut.bmp: cut short", 0), 0u);

  testing_support::SpecialFile pipe(testing_support::SpecialFile::kNamedPipe);
  testing_support::SpecialFile loop(testing_support::SpecialFile::kLinkLoop);
  // /dev/zero never reaches an end, so a reader that went on to end of file would not return.
  testing_support::TestLink zero("/dev/zero", "zero.bmp");
  // Without these files the cases below would not test the kinds of file they name.
  ASSERT_TRUE(pipe.made() && loop.made() && zero.made());
  struct Case { std::filesystem::path path; std::string message; };
  const Case cases[] = {
      {folder / cli::Path("102 \xce\xa9.bmp"), cli::NativePath(folder) + (cli::NativePath("/") + "102 \xce\xa9.bmp: no such file")},
      {"gauges", "gauges: is a folder, not a file"},
      {pipe.path(), cli::NativePath(pipe.path()) + ": is a named pipe, not a file"},
      {"zero.bmp", "zero.bmp: is a device, not a file"},
      {loop.path(), cli::NativePath(loop.path()) + ": a loop of links, not a file"},
  };
  for (const Case& c : cases) {
    formats::BmpFile none;
    // The whole message is compared, not a part of it as in the hostile cases.
    EXPECT_EQ(formats::ReadBmpFile(c.path, none), c.message);
    EXPECT_TRUE(none.dib.empty());
  }
}

// The decoder of the modules' own bitmaps: sizes beyond the caps, or beyond
// the bytes given, are refused before a picture is made.
TEST(DecodeDib, RefusesSizesBeyondItsCapsAndItsBytes) {
  const Bytes file = MakeBmp({});
  // Without the file header, offsets are 14 lower than in the file: width at 4, height at 8,
  // colour count at 32.
  const Bytes dib(file.begin() + 14, file.end());
  // Each case overwrites one 32-bit field. "tall" asks for 3000 rows of 4 bytes, 12000 in all,
  // where the dib holds 8; 257 colours is one more than 8 bits can name.
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"huge_square", 4, 16384, "implausible size"},  // 16384 a side: over the pixel cap
      {"negative_width", 4, uint32_t(-3), "implausible size"},
      {"tall", 8, 3000, "pixel data is cut short"},
      {"palette_beyond_8_bits", 32, 257, "palette longer"},
      {"header_past_end", 0, 4000, "not a BITMAPINFOHEADER"},
  };
  for (const auto& c : cases) {
    Bytes bad = dib;
    // The one case that needs two fields: the height is set here, the width by the common line
    // below.
    if (std::string(c.name) == "huge_square") Put(bad, 8, 16384, 4);
    Put(bad, c.at, c.value, 4);
    host::Bitmap bitmap;
    const std::string message = host::DecodeDib(bad.data(), bad.size(), bitmap);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

}  // namespace bmp_file_test
