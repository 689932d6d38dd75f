// A small PE32 DLL made in memory, byte by byte, for the tests of the PE
// reader and of what rewrites a module's resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A small PE32 DLL laid out by hand: five sections of 0x200 bytes each, at
// RVA 0x1000 * (n + 1) and file offset 0x200 * (n + 1).
//   .text   code; export ordinal 3 (no name) points here
//   .rdata  export directory; "Linkage" (ordinal 2) points here
//   .data   import directory; "ImportTable" (ordinal 1) points here
//   .rsrc   bitmaps "LOGO" (core header), 101, 102 (top-down), an icon
//   .reloc  one block of two entries
class SyntheticDll {
 public:
  static constexpr std::uint32_t kPe = 0x40;
  static constexpr std::uint32_t kCoff = kPe + 4;
  static constexpr std::uint32_t kOptional = kCoff + 20;
  static constexpr std::uint32_t kSectionTable = kOptional + 0xe0;
  static constexpr std::uint32_t kSize = 0xc00;

  SyntheticDll() : bytes_(kSize) {
    Headers();
    Exports();
    Imports();
    Resources();
    Relocations();
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

  // File offset of an RVA inside one of the sections.
  static std::uint32_t Offset(std::uint32_t rva) {
    return 0x200 * (rva / 0x1000) + rva % 0x1000;
  }

  void At16(std::uint32_t offset, std::uint16_t v) {
    bytes_.at(offset) = static_cast<std::uint8_t>(v);
    bytes_.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  void At32(std::uint32_t offset, std::uint32_t v) {
    At16(offset, static_cast<std::uint16_t>(v));
    At16(offset + 2, static_cast<std::uint16_t>(v >> 16));
  }
  void Rva16(std::uint32_t rva, std::uint16_t v) { At16(Offset(rva), v); }
  void Rva32(std::uint32_t rva, std::uint32_t v) { At32(Offset(rva), v); }
  void RvaText(std::uint32_t rva, const std::string& text) {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      bytes_.at(Offset(rva) + i) = static_cast<std::uint8_t>(i < text.size() ? text[i] : 0);
    }
  }

 private:
  void Headers() {
    bytes_[0] = 'M';
    bytes_[1] = 'Z';
    At32(0x3c, kPe);
    At32(kPe, 0x00004550);
    At16(kCoff, 0x014c);
    At16(kCoff + 2, 5);
    At32(kCoff + 4, 0x35a1b2c3);
    At16(kCoff + 16, 0xe0);
    At16(kCoff + 18, 0x2102);  // DLL, 32-bit machine, executable image

    At16(kOptional, 0x10b);
    bytes_[kOptional + 2] = 2;
    bytes_[kOptional + 3] = 40;
    At32(kOptional + 16, 0x1000);      // entry point
    At32(kOptional + 28, 0x10000000);  // image base
    At32(kOptional + 32, 0x1000);
    At32(kOptional + 36, 0x200);
    At16(kOptional + 40, 4);  // OS version 4.0
    At16(kOptional + 42, 0);
    At16(kOptional + 48, 5);  // subsystem version 5.1
    At16(kOptional + 50, 1);
    At32(kOptional + 56, 0x6000);
    At32(kOptional + 60, 0x200);  // size of headers
    At16(kOptional + 68, 2);
    At32(kOptional + 92, 16);
    const std::uint32_t directories[][2] = {
        {0x2000, 0x130}, {0x3000, 0x3c}, {0x4000, 0x1c0}, {0, 0}, {0, 0}, {0x5000, 12}};
    for (std::uint32_t i = 0; i < 6; ++i) {
      At32(kOptional + 96 + 8 * i, directories[i][0]);
      At32(kOptional + 100 + 8 * i, directories[i][1]);
    }

    const char* names[] = {".text", ".rdata", ".data", ".rsrc", ".reloc"};
    const std::uint32_t flags[] = {0x60000020, 0x40000040, 0xc0000040, 0x40000040,
                                   0x42000040};
    for (std::uint32_t i = 0; i < 5; ++i) {
      const std::uint32_t at = kSectionTable + 40 * i;
      for (std::size_t c = 0; names[i][c]; ++c) bytes_[at + c] = names[i][c];
      At32(at + 8, 0x200);
      At32(at + 12, 0x1000 * (i + 1));
      At32(at + 16, 0x200);
      At32(at + 20, 0x200 * (i + 1));
      At32(at + 36, flags[i]);
    }
    bytes_[Offset(0x1000)] = 0xc3;  // ret
  }

  void Exports() {
    Rva32(0x2000 + 12, 0x2100);  // name
    Rva32(0x2000 + 16, 1);       // ordinal base
    Rva32(0x2000 + 20, 3);       // functions
    Rva32(0x2000 + 24, 2);       // names
    Rva32(0x2000 + 28, 0x2040);
    Rva32(0x2000 + 32, 0x2050);
    Rva32(0x2000 + 36, 0x2060);
    Rva32(0x2040, 0x3100);
    Rva32(0x2044, 0x2180);
    Rva32(0x2048, 0x1000);
    Rva32(0x2050, 0x2110);
    Rva32(0x2054, 0x2120);
    Rva16(0x2060, 0);
    Rva16(0x2062, 1);
    RvaText(0x2100, "Synth.gau");
    RvaText(0x2110, "ImportTable");
    RvaText(0x2120, "Linkage");
  }

  void Imports() {
    // KERNEL32.dll through its lookup table, USER32.dll through its address
    // table alone.
    Rva32(0x3000, 0x3040);
    Rva32(0x3000 + 12, 0x3080);
    Rva32(0x3000 + 16, 0x3060);
    Rva32(0x3014 + 12, 0x3090);
    Rva32(0x3014 + 16, 0x3070);
    Rva32(0x3040, 0x30a0);
    Rva32(0x3044, 0x80000011);  // ordinal 17
    Rva32(0x3060, 0x30a0);
    Rva32(0x3064, 0x80000011);
    Rva32(0x3070, 0x30b4);
    RvaText(0x3080, "KERNEL32.dll");
    RvaText(0x3090, "USER32.dll");
    Rva16(0x30a0, 7);
    RvaText(0x30a2, "GetTickCount");
    Rva16(0x30b4, 9);
    RvaText(0x30b6, "MessageBoxA");
  }

  void Resources() {
    constexpr std::uint32_t r = 0x4000;
    constexpr std::uint32_t kSub = 0x80000000;
    Directory(r + 0x000, 0, 2);
    Entry(r + 0x010, 2, kSub | 0x020);
    Entry(r + 0x018, 3, kSub | 0x048);
    Directory(r + 0x020, 1, 2);
    Entry(r + 0x030, kSub | 0x100, kSub | 0x060);  // "LOGO"
    Entry(r + 0x038, 101, kSub | 0x078);
    Entry(r + 0x040, 102, kSub | 0x090);
    Directory(r + 0x048, 0, 1);
    Entry(r + 0x058, 1, kSub | 0x0a8);
    const std::uint32_t languages[] = {0x060, 0x078, 0x090, 0x0a8};
    for (std::uint32_t i = 0; i < 4; ++i) {
      Directory(r + languages[i], 0, 1);
      Entry(r + languages[i] + 16, 0x409, 0x0c0 + 16 * i);
    }
    const std::uint32_t data[][2] = {{0x110, 48}, {0x140, 64}, {0x180, 48}, {0x1b0, 16}};
    for (std::uint32_t i = 0; i < 4; ++i) {
      Rva32(r + 0x0c0 + 16 * i, r + data[i][0]);
      Rva32(r + 0x0c4 + 16 * i, data[i][1]);
    }
    Rva16(r + 0x100, 4);
    for (int i = 0; i < 4; ++i) Rva16(r + 0x102 + 2 * i, static_cast<std::uint16_t>("LOGO"[i]));

    Rva32(r + 0x110, 12);  // BITMAPCOREHEADER 4 x 3, 24 bits
    Rva16(r + 0x114, 4);
    Rva16(r + 0x116, 3);
    Rva16(r + 0x118, 1);
    Rva16(r + 0x11a, 24);
    Bitmap(r + 0x140, 30, 20, 256);
    Bitmap(r + 0x180, 7, -5, 0);
  }

  void Relocations() {
    Rva32(0x5000, 0x1000);
    Rva32(0x5004, 12);
    Rva16(0x5008, 0x3004);
  }

  void Directory(std::uint32_t rva, std::uint16_t named, std::uint16_t ids) {
    Rva16(rva + 12, named);
    Rva16(rva + 14, ids);
  }
  void Entry(std::uint32_t rva, std::uint32_t key, std::uint32_t target) {
    Rva32(rva, key);
    Rva32(rva + 4, target);
  }
  void Bitmap(std::uint32_t rva, std::int32_t width, std::int32_t height,
              std::uint32_t colours) {
    Rva32(rva, 40);
    Rva32(rva + 4, static_cast<std::uint32_t>(width));
    Rva32(rva + 8, static_cast<std::uint32_t>(height));
    Rva16(rva + 12, 1);
    Rva16(rva + 14, 8);
    Rva32(rva + 32, colours);
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace testing_support
