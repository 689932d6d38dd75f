// The user's text files kept byte for byte (formats/text_file.h), on files
// as Notepad and other editors write them: each is shown right, saved
// unchanged as the same bytes, and saved with an edit as the same bytes but
// the lines edited.
#include "formats/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_file_test {

using formats::TextEncoding;
using formats::TextFile;

struct RealFile {
  const char* name;
  std::string bytes;        // as the editor wrote it
  TextEncoding encoding;
  std::string shown;        // UTF-8, as the page shows it
  std::string edit;         // the shown text after an edit
  std::string saved;        // what the edit saves
};

// A file is shown by its name: GoogleTest would print the record's bytes,
// the padding between its fields among them, which nothing has written.
void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }

// "réglées à la main" in each encoding: é is E9 in Windows-1252, C3 A9 in UTF-8.
const RealFile kFiles[] = {
    {"ansi_accents_crlf",
     "// r\xE9gl\xE9" "es \xE0 la main\r\n[maptable0]\r\nalt0=2000,9.0,0.0\r\n",
     TextEncoding::kWindows1252,
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n[maptable0]\nalt0=2000,9.0,0.0\n",
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n[maptable0]\nalt0=2000,4.5,0.0\n// \xE2\x82\xAC \xC3\xBC\n",
     "// r\xE9gl\xE9" "es \xE0 la main\r\n[maptable0]\r\nalt0=2000,4.5,0.0\r\n// \x80 \xFC\r\n"},
    {"utf8_lf",
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n[maptable0]\nalt0=2000,9.0,0.0\n",
     TextEncoding::kUtf8,
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n[maptable0]\nalt0=2000,9.0,0.0\n",
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n// \xCE\xA9\n[maptable0]\nalt0=2000,9.0,0.0\n",
     "// r\xC3\xA9gl\xC3\xA9" "es \xC3\xA0 la main\n// \xCE\xA9\n[maptable0]\nalt0=2000,9.0,0.0\n"},
    {"utf8_mark_crlf",
     "\xEF\xBB\xBF// r\xC3\xA9gl\xC3\xA9" "es\r\n[maptable0]\r\nalt0=2000,9.0,0.0\r\n",
     TextEncoding::kUtf8WithMark,
     "// r\xC3\xA9gl\xC3\xA9" "es\n[maptable0]\nalt0=2000,9.0,0.0\n",
     "[maptable0]\nalt0=2000,9.0,0.0\n",
     "\xEF\xBB\xBF[maptable0]\r\nalt0=2000,9.0,0.0\r\n"},
    // Ends of every kind, the usual one CR LF; an edited line takes it, the
    // others keep theirs; no line end after the last line stays so.
    {"mixed_ends",
     "[maptable0]\r\nalt0=2000,9.0,0.0\nalt1=5000,12.2,0.0\ralt2=10000,17.5,0.0\r\n// end",
     TextEncoding::kWindows1252,
     "[maptable0]\nalt0=2000,9.0,0.0\nalt1=5000,12.2,0.0\nalt2=10000,17.5,0.0\n// end",
     "[maptable0]\nalt0=2000,9.5,0.0\nalt1=5000,12.2,0.0\nalt2=10000,17.5,0.0\n// end",
     "[maptable0]\r\nalt0=2000,9.5,0.0\r\nalt1=5000,12.2,0.0\ralt2=10000,17.5,0.0\r\n// end"},
    // A line added after a last line without an end: that line gets the
    // file's usual end (LF here), the new last line none.
    {"lf_no_final_newline",
     "[maptable0]\nalt0=2000,9.0,0.0",
     TextEncoding::kWindows1252,
     "[maptable0]\nalt0=2000,9.0,0.0",
     "[maptable0]\nalt0=2000,9.0,0.0\nalt1=5000,12.2,0.0",
     "[maptable0]\nalt0=2000,9.0,0.0\nalt1=5000,12.2,0.0"},
    // Plain ASCII: a letter typed into it is written as the simulator reads it.
    {"ascii_crlf",
     "[Window Titles]\r\nWindow00=Main panel\r\n",
     TextEncoding::kWindows1252,
     "[Window Titles]\nWindow00=Main panel\n",
     "[Window Titles]\nWindow00=Tableau r\xC3\xA9gl\xC3\xA9\n",
     "[Window Titles]\r\nWindow00=Tableau r\xE9gl\xE9\r\n"},
    // Windows-1252's unassigned bytes and its letters past Latin-1 survive.
    {"ansi_every_high_byte",
     "a\x81\x8D\x8F\x90\x9D\r\n\x80\x8C\x9F\xFF\r\n",
     TextEncoding::kWindows1252,
     "a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\n\xE2\x82\xAC\xC5\x92\xC5\xB8\xC3\xBF\n",
     "b\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\n\xE2\x82\xAC\xC5\x92\xC5\xB8\xC3\xBF\n",
     "b\x81\x8D\x8F\x90\x9D\r\n\x80\x8C\x9F\xFF\r\n"},
    // No file yet: its lines get CR LF.
    {"new_file", "", TextEncoding::kWindows1252, "", "[maptable0]\nalt0=2000,9.0,0.0\n",
     "[maptable0]\r\nalt0=2000,9.0,0.0\r\n"},
};

class RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, AreShownRightAndSavedWithOnlyTheEditedLinesWritten) {
  const RealFile& f = GetParam();
  const TextFile file = TextFile::Read(f.bytes);
  EXPECT_EQ(file.encoding(), f.encoding);
  EXPECT_EQ(file.Shown(), f.shown);
  EXPECT_EQ(file.Edited(file.Shown()), f.bytes) << "unchanged, the same bytes";
  EXPECT_EQ(file.Edited(f.edit), f.saved);
  // A page's text area may send CR LF back: the same save.
  std::string crlf;
  for (char c : f.edit) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(file.Edited(crlf), f.saved);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<RealFile>& info) { return std::string(info.param.name); });

// Lines removed, added and left: every line left keeps its bytes and its
// own end, however far the edit moved it.
TEST(TextFile, ASaveWritesOnlyTheLinesTheUserChanged) {
  const std::string bytes = "one\r\ntwo\nthree\rfour\r\nfive\nsix\r\n";
  const TextFile file = TextFile::Read(bytes);
  EXPECT_EQ(file.usual_end(), "\r\n");
  EXPECT_EQ(file.Edited("zero\none\nthree\nfour\nFIVE\nsix\nseven\n"),
            "zero\r\none\r\nthree\rfour\r\nFIVE\r\nsix\r\nseven\r\n");
  EXPECT_EQ(file.Edited("six\n"), "six\r\n");
  EXPECT_EQ(file.Edited(""), "");
}

// What the file's encoding cannot hold is refused with its place, in lines
// and characters of the edit; a UTF-8 file holds everything.
TEST(TextFile, ACharacterTheEncodingCannotHoldIsRefusedWithItsPlace) {
  const TextFile ansi = TextFile::Read("// r\xE9gl\xE9" "es\r\nalt0=2000,9.0,0.0\r\n");
  try {
    ansi.Edited("// r\xC3\xA9gl\xC3\xA9" "es\nalt0=\xC3\xA9\xCE\xA9,9.0\n");
    ADD_FAILURE() << "saved";
  } catch (const formats::TextError& e) {
    EXPECT_EQ(e.line, 2u);
    EXPECT_EQ(e.column, 7u);
    EXPECT_EQ(std::string(e.what()),
              "line 2, column 7: '\xCE\xA9' cannot be written in this file's encoding, Windows-1252 (ANSI): "
              "nothing was saved");
  }
  EXPECT_THROW(ansi.Edited("\xFF\n"), formats::TextError);   // not UTF-8 at all
  const TextFile utf8 = TextFile::Read("\xEF\xBB\xBF" "alt0=2000,9.0,0.0\n");
  EXPECT_EQ(utf8.Edited("\xCE\xA9\n"), "\xEF\xBB\xBF\xCE\xA9\n");
}

TEST(TextFile, APieceIsShownInItsFilesEncoding) {
  const std::string panel = "[Window Titles]\r\nWindow00=Tableau r\xE9gl\xE9\r\n";
  EXPECT_EQ(formats::DecodeText("Tableau r\xE9gl\xE9", formats::EncodingOf(panel)), "Tableau r\xC3\xA9gl\xC3\xA9");
  EXPECT_EQ(formats::DecodeText("\xC3\xA9", formats::EncodingOf("\xC3\xA9\n")), "\xC3\xA9");
}

}  // namespace text_file_test
