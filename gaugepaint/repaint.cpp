/*
 * Export turns a module's bitmaps into .bmp files beside a guide, and Import puts painted ones
 * back into a copy of the module. Both start from ReadModule and address a bitmap by its number
 * towards the user and by its resource index towards the module. Both build their results in
 * memory and check the targets before the first file is saved, so that a refusal leaves no
 * half-done set behind. Import also rebuilds each painting's header and marks the version resource
 * before ReplaceResources makes the new module's bytes.
 */
#include "gaugepaint/repaint.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/files.h"
#include "gaugepaint/guide.h"
#include "gaugepaint/module_file.h"
#include "gaugepaint/resources.h"
#include "formats/bmp_file.h"
#include "host/host.h"

namespace gaugepaint {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGuidePicture = "guide.png";
constexpr const char* kGuideText = "guide.txt";
// The leading space belongs to the suffix: Import appends it as it stands and looks for it whole.
constexpr const char* kRepainted = " (repainted)";

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// What a picture must be, and how Paint saves it so.
std::string MustBe(const ModuleFile::Bitmap& b) {
  return "bitmap " + std::to_string(b.number) + " must be a 256-colour bitmap of " + Size(b.width, b.height) +
         " pixels: in Paint, File > Save as > BMP picture, with \"Save as type\" set to \"256 Color Bitmap\"";
}

// The number a picture's file name starts with, or -1.
int LeadingNumber(const std::string& name) {
  // "101 face.bmp" gives 101 and "face.bmp" gives -1. More than five digits also give -1, which
  // keeps std::stoi within int.
  size_t digits = 0;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  if (digits == 0 || digits > 5) return -1;
  return std::stoi(name.substr(0, digits));
}

// A file name's extension in small letters.
std::string Extension(const fs::path& path) {
  std::string ext = cli::NativePath(path.extension());
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a picture of another kind than BMP is, and what to do with it.
std::string OtherPicture(const std::string& ext) {
  // Called only for .png, .gif, .jpg and .jpeg, so the last branch stands for both JPEG spellings.
  const char* kind = ext == ".png" ? "a PNG picture" : ext == ".gif" ? "a GIF picture" : "a JPEG picture";
  return std::string(kind) + ", which gaugepaint does not read: open it in Paint, File > Save as > BMP picture, "
         "\"Save as type\" \"256 Color Bitmap\", under the same name ending in .bmp, then move this file out "
         "of the folder";
}

// The numbers of the module's bitmaps, for a message: "101, 102".
std::string Numbers(const ModuleFile& module) {
  std::string out;
  for (const ModuleFile::Bitmap& b : module.bitmaps) out += (out.empty() ? "" : ", ") + std::to_string(b.number);
  return out;
}

// The bitmap as the module keeps it: the painter's pixels and palette, and a
// header of true values (never a field the painter's program got wrong):
// the size, 8 bits, uncompressed, the rows' true byte count, the
// resolution the module's own bitmap gives, the palette's entries as the
// count of colours used and of important ones.
std::vector<uint8_t> TrueHeader(const formats::BmpFile& bmp, const std::vector<uint8_t>& original) {
  // Works on a copy of the painter's bitmap and overwrites fields at their fixed offsets in the
  // 40-byte BITMAPINFOHEADER; palette and pixels after it stay as they are. The caller has already
  // made sure of 8 bits, bottom-up rows and a matching size.
  std::vector<uint8_t> dib = bmp.dib;
  auto put = [&](size_t at, uint32_t v) {
    // Lowest byte first, as the format stores numbers: 256 becomes 0, 1, 0, 0.
    for (int i = 0; i < 4; ++i) dib[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 40);
  put(4, uint32_t(bmp.width));
  put(8, uint32_t(bmp.height));
  // Two 16-bit fields: one plane, then 8 bits per pixel.
  dib[12] = 1, dib[13] = 0, dib[14] = 8, dib[15] = 0;
  put(16, 0);
  // BMP rows are padded to a multiple of four bytes, so a picture 101 pixels wide and 10 high
  // counts 104 * 10 = 1040 bytes, not 1010.
  put(20, uint32_t(formats::BmpStride(uint32_t(bmp.width), 8) * uint32_t(bmp.height)));
  // Offsets 24 and 28 hold the horizontal and vertical resolution. An original shorter than this
  // header has none to give, so zero is written.
  for (size_t at : {size_t(24), size_t(28)}) put(at, original.size() >= 40 ? formats::BmpLe32(original.data() + at) : 0);
  put(32, bmp.colours);
  put(36, bmp.colours);
  return dib;
}

// The view borrows the vector's memory, so the vector must outlive the call it is passed to.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// Works in three passes: every bitmap is converted in memory, every target is checked, then the
// files are written. A bitmap that cannot be converted therefore stops the command before even the
// folder is made.
Report Export(const fs::path& module_path, const fs::path& folder, bool force) {
  Report report;
  const ModuleFile module = ReadModule(module_path);
  if (module.bitmaps.empty()) throw cli::Error(module.name + ": the module holds no bitmaps");

  // The gauge itself, for the roles of its pictures and the guide: only a
  // module this build's host loads (the Windows build loads the .gau files).
  host::Host host;
  // Points at what host.Load returns, so host must live until DrawGuide has run near the end.
  host::Module* gauge = nullptr;
  std::string no_guide;
  try {
    gauge = &host.Load(module.name);
    gauge->Start();
  } catch (const host::HostError& e) {
    // A module the host cannot load or start still exports its bitmaps: with gauge null they are
    // all named "picture", the notes go without the gauge, and this message becomes the warning
    // about the missing guide.
    no_guide = e.what();
    gauge = nullptr;
  }
  const std::map<int, std::string> roles = gauge ? Roles(*gauge) : std::map<int, std::string>{};

  struct Output {
    fs::path path;
    std::vector<uint8_t> bytes;
  };
  std::vector<Output> outputs;
  std::vector<PictureFile> pictures;
  for (const ModuleFile::Bitmap& b : module.bitmaps) {
    auto role = roles.find(b.number);
    const std::string name = std::to_string(b.number) + " " + (role == roles.end() ? "picture" : role->second) + ".bmp";
    std::vector<uint8_t> file = formats::BmpFileBytes(module.Data(b.resource));
    if (file.empty())
      throw cli::Error(module.name + ": bitmap " + std::to_string(b.number) +
                       " is not an uncompressed bitmap of 1, 4, 8 or 24 bits, which gaugepaint writes");
    outputs.push_back({folder / name, std::move(file)});
    pictures.push_back({b.number, name, b.width, b.height});
  }
  const std::string notes = Notes(cli::NativePath(module_path.filename()), gauge, pictures);
  outputs.push_back({folder / kGuideText, std::vector<uint8_t>(notes.begin(), notes.end())});

  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw cli::Error("cannot make the folder " + cli::NativePath(folder) + ": " + error.message());
  std::vector<fs::path> all;
  for (const Output& o : outputs) all.push_back(o.path);
  // Listed only when it will be written, so an older guide.png does not block an export that makes
  // none.
  if (gauge) all.push_back(folder / kGuidePicture);
  for (const fs::path& p : all) {
    cli::RefuseSameFile(p, {module_path});
    cli::RefuseUnsavable(p);
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file that is there.
    if (!force && fs::exists(fs::symlink_status(p)))
      throw cli::Error(cli::NativePath(p) + " is there already (it may hold your painting); --force replaces it");
  }
  for (const Output& o : outputs) {
    cli::SaveFile(o.path, AsText(o.bytes));
    report.lines.push_back(cli::NativePath(o.path));
  }
  if (gauge) {
    const fs::path target = folder / kGuidePicture;
    cli::SaveFile(target, host::EncodePng(DrawGuide(*gauge)));
    report.lines.push_back(cli::NativePath(target));
  } else {
    report.warnings.push_back("no guide picture: " + no_guide);
  }
  return report;
}

// Gathers the files, checks them all while collecting refusals, then builds the new module in
// memory and saves it last. Any throw before SaveFile leaves the output untouched.
Report Import(const fs::path& module_path, const fs::path& folder, const fs::path& output, bool force) {
  Report report;
  cli::RefuseSameFile(output, {module_path});
  const ModuleFile module = ReadModule(module_path);

  std::error_code error;
  if (!fs::is_directory(folder, error)) throw cli::Error(cli::NativePath(folder) + ": no such folder");
  std::vector<fs::path> files;
  // The error_code forms do not throw: a failure ends the loop and is reported just after it, so a
  // partly read folder is never taken for a whole one.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (!it->is_directory(kind)) files.push_back(it->path());
  }
  if (error) throw cli::Error(cli::NativePath(folder) + ": " + error.message());
  // Directory order is unspecified; sorting fixes the order of the refusals and which of two
  // pictures for one bitmap counts as the first.
  std::sort(files.begin(), files.end());
  // The paintings are inputs too: the new module never goes over one.
  for (const fs::path& file : files) cli::RefuseSameFile(output, {file});
  cli::RefuseUnsavable(output);
  if (!force && fs::exists(fs::symlink_status(output)))
    throw cli::Error(cli::NativePath(output) + " is there already; --force replaces it");

  // Every file is checked before anything is written; every refusal is
  // told, with what to do.  The guides export wrote, and the files Explorer
  // keeps in a folder of pictures, are left alone.
  std::vector<std::string> refused;
  std::vector<Replacement> replacements;
  // Holds each number a file has claimed, while replacements holds only pictures that differ from
  // the module's. The messages and the report at the end need both.
  std::map<int, fs::path> taken;
  const std::string bitmap_names = "name it as export did, \"<number> <role>.bmp\", with a number of the module's "
                                   "bitmaps (" + Numbers(module) + ")";
  for (const fs::path& path : files) {
    const std::string name = cli::NativePath(path);
    const std::string file = Lower(cli::NativePath(path.filename()));
    // Compared in small letters, and before the extension is looked at, or guide.png would be
    // refused as a PNG picture.
    if (file == kGuidePicture || file == kGuideText || file == "thumbs.db" || file == "desktop.ini") continue;
    const std::string ext = Extension(path);
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif") {
      refused.push_back(name + ": " + OtherPicture(ext));
      continue;
    }
    if (ext != ".bmp") {
      refused.push_back(name + ": not a picture gaugepaint reads (a .bmp named from a bitmap's number); move it "
                        "out of the folder");
      continue;
    }
    const int number = LeadingNumber(cli::NativePath(path.filename()));
    auto b = std::find_if(module.bitmaps.begin(), module.bitmaps.end(),
                          [&](const ModuleFile::Bitmap& m) { return m.number == number; });
    if (b == module.bitmaps.end()) {
      refused.push_back(name + ": " + (number < 0 ? "its name does not start with the number of a bitmap"
                                                  : "the module has no bitmap " + std::to_string(number)) +
                        "; " + bitmap_names);
      continue;
    }
    // The first file in sorted order claims the number, even if its picture is refused further
    // down: with "101 a.bmp" and "101 b.bmp", the second is refused and the message names the
    // first.
    if (!taken.emplace(number, path).second) {
      refused.push_back(name + ": bitmap " + std::to_string(number) + " has a picture already, " +
                        cli::NativePath(taken[number]));
      continue;
    }
    formats::BmpFile bmp;
    std::string message = formats::ReadBmpFile(path, bmp);
    if (message.empty()) {
      // 4 bits read as "16-colour" (1 << 4); 24 bits are named apart, since a count of colours
      // would say little there.
      if (bmp.bit_count != 8)
        message = name + ": a " + (bmp.bit_count == 24 ? std::string("24-bit") : std::to_string(1 << bmp.bit_count) + "-colour") +
                  " picture";
      else if (bmp.top_down)
        message = name + ": its rows run from the top down";
      else if (bmp.width != b->width || bmp.height != b->height)
        message = name + ": " + Size(bmp.width, bmp.height) + " pixels";
    }
    if (!message.empty()) {
      refused.push_back(message + "; " + MustBe(*b));
      continue;
    }
    host::Bitmap decoded;
    // A trial only: the decoded pixels are not used, but a bitmap the host's decoder rejects must
    // not get into a module.
    if (std::string bad = host::DecodeDib(bmp.dib.data(), bmp.dib.size(), decoded); !bad.empty()) {
      refused.push_back(name + ": " + bad + "; " + MustBe(*b));
      continue;
    }
    std::vector<uint8_t> dib = TrueHeader(bmp, module.Data(b->resource));
    // Compared after the header is rebuilt, so fields TrueHeader sets cannot make a picture count
    // as repainted merely because Paint filled them in differently.
    if (dib != module.Data(b->resource)) replacements.push_back({b->resource, std::move(dib)});
  }
  if (!refused.empty()) {
    std::string all;
    for (const std::string& r : refused) all += (all.empty() ? "" : "\n") + r;
    throw cli::Error(all + "\nnothing was written");
  }

  // A folder that repaints nothing makes no module: the paintings were not
  // saved where import reads them, or not yet.
  if (replacements.empty())
    throw cli::Error(cli::NativePath(folder) + ": " +
                     (taken.empty() ? std::string("no picture of the module (") + bitmap_names + ")"
                                    : std::string("every picture is the module's own; paint one and save it, then "
                                                  "import again")) +
                     "\nnothing was written");
  std::vector<uint8_t> bytes = module.bytes;
  {
    try {
      // Added only after the check for an empty list, so the version text alone never makes a
      // module. A module without a version resource is written unmarked.
      if (module.version >= 0) {
        // Properties > Details shows the description; Comments says more.
        std::vector<uint8_t> version = module.Data(size_t(module.version));
        const formats::PeVersionInfo info = formats::ParseVersionInfo(version, module.name);
        std::string description = info.String("FileDescription") ? *info.String("FileDescription") : "";
        // Keeps a second import from adding the suffix twice. The length test comes first because
        // the subtraction would wrap for a shorter text; "Altimeter (repainted)" has 21
        // characters, the suffix 12, so the comparison starts at 9.
        if (description.size() < std::string(kRepainted).size() ||
            description.compare(description.size() - std::string(kRepainted).size(), std::string::npos, kRepainted) != 0)
          description += kRepainted;
        version = formats::SetVersionString(version, "FileDescription", description, module.name);
        version = formats::SetVersionString(version, "Comments",
                                         "Repainted with gaugepaint: its pictures are not the pack's own.", module.name);
        replacements.push_back({size_t(module.version), std::move(version)});
      }
      // All replacements go in at once, because their indexes and the offsets in module.pe
      // describe the original bytes.
      bytes = ReplaceResources(module.bytes, module.pe, replacements);
    } catch (const formats::PeError& e) {
      throw cli::Error(std::string(e.what()) + "\nnothing was written");
    }
  }
  cli::SaveFile(output, AsText(bytes));
  for (const ModuleFile::Bitmap& b : module.bitmaps) {
    // Matched by resource index, so the version resource's entry is not mistaken for a bitmap. A
    // bitmap with a picture that changed nothing is "unchanged"; one without a picture is "kept".
    const bool replaced = std::any_of(replacements.begin(), replacements.end(),
                                      [&](const Replacement& r) { return r.index == b.resource; });
    report.lines.push_back("bitmap " + std::to_string(b.number) + ": " +
                           (replaced ? "repainted" : taken.count(b.number) ? "unchanged" : "kept"));
  }
  report.lines.push_back(cli::NativePath(output));
  return report;
}

}  // namespace gaugepaint
