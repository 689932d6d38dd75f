// gaugepaint's entry point: its option table (which is its --help) and the
// two commands, export and import (gaugepaint/repaint.h), with what each
// printed.  24-bit pictures are refused: no colour quantiser with a licence
// that fits the pack's is at hand for both builds, and Paint saves 256
// colours.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"
#include "gaugepaint/repaint.h"

namespace {

// The pieces join into one string with nothing between them, so each needs its own trailing space
// or \n. What is said here of refusals has to agree with the checks Import makes.
constexpr const char* kAbout =
    "export writes the module's pictures into FOLDER as \"<number> <role>.bmp\" (256-colour bitmaps that "
    "Paint opens), guide.png (where the needles turn, the scale's calibration points, text boxes, icons and "
    "mouse areas, over the face) and guide.txt (what must stay).\n"
    "import writes NEW.gau: the module with each bitmap that has a picture in FOLDER (a .bmp named from the "
    "bitmap's number) replaced by it, marked repainted in its version resource. Each picture must be a "
    "256-colour bitmap of the old one's size: in Paint, File > Save as > BMP picture, \"Save as type\" "
    "\"256 Color Bitmap\". Any other file in FOLDER but the guides is refused, saying what to do, and so is "
    "a FOLDER that would repaint nothing; then nothing is written. Give NEW.gau the module's own name, in "
    "another folder.";

// The command line is checked in full before the module is touched: a bad one throws
// cli::UsageError, and only then do Export or Import run and hand back a Report to print.
int Main(int argc, char** argv) {
  std::string output;
  bool force = false;
  cli::CommandLine line("gaugepaint", {"export GAUGE.gau FOLDER [--force]", "import GAUGE.gau FOLDER -o NEW.gau [--force]"},
                        kAbout);
  // The handlers write into output and force, which are locals here. An output still empty after
  // parsing means that -o was not given.
  line.Option({"-o"}, "NEW.gau", "the module import writes (never GAUGE.gau itself)",
              [&](const std::string& v) { output = v; })
      .Switch({"--force"}, "replace files that are there already", [&] { force = true; })
      .BareShowsUsage();
  // A value means that parsing has settled the run, and it is the exit code; the operands count
  // only when there is none.
  if (std::optional<int> done = line.Parse(argc, argv)) return *done;
  const std::vector<std::string>& words = line.operands();
  if (words.empty()) throw cli::UsageError("no command given (export or import)");
  const std::string& command = words[0];
  if (command != "export" && command != "import") throw cli::UsageError("unknown command " + command);
  // The command is an operand too: "export A.gau pics" makes three words.
  if (words.size() != 3) throw cli::UsageError(command + " takes a module file and a folder");
  // Every file named in full in what is printed.
  const auto full = [](const std::filesystem::path& p) { return std::filesystem::absolute(p); };
  const std::filesystem::path module = full(cli::ModulePath(words[1])), folder = full(cli::Path(words[2]));
  gaugepaint::Report report;
  if (command == "export") {
    // Refused rather than ignored, so that nobody expects export to write a module.
    if (!output.empty()) throw cli::UsageError("export writes into its folder; -o is for import");
    report = gaugepaint::Export(module, folder, force);
  } else {
    if (output.empty()) throw cli::UsageError("import needs -o NEW.gau, the module to write");
    report = gaugepaint::Import(module, folder, full(cli::Path(output)), force);
  }
  for (const std::string& text : report.lines) cli::Print(stdout, "%s\n", text.c_str());
  // stdout may be buffered; flushing it first keeps the list of files ahead of the warnings when
  // both streams go to one place.
  std::fflush(stdout);
  for (const std::string& warning : report.warnings) cli::Print(stderr, "gaugepaint: %s\n", warning.c_str());
  return cli::kExitOk;
}

}  // namespace

// What Main throws passes through cli::Run, so Main itself returns only on success.
int Tool(int argc, char** argv) {
  return cli::Run("gaugepaint", [&] { return Main(argc, argv); });
}

OSTREL_TOOL_MAIN(Tool)
