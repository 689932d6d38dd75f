/*
** gaugepaint -- repaint a gauge: take its pictures out of the module, with a
** guide to what must stay, and put the painted ones back into a copy.
**
**   gaugepaint export GAUGE.gau FOLDER [--force]
**       Writes every bitmap of the module into FOLDER (made when missing) as
**       "<number> <role>.bmp", a 256-colour bitmap Paint opens and saves
**       ("101 face.bmp", "102 needle.bmp"); guide.png, the face twice as
**       large with the needles' pivots, the calibration points and their
**       values, the text boxes, icons and mouse areas (with their help
**       numbers) drawn over it; and guide.txt, which says what must stay:
**       each picture's size, black (0, 0, 0) see-through and (1, 1, 1) an
**       opaque black, where each needle turns.  A file already in FOLDER is
**       replaced only with --force.
**   gaugepaint import GAUGE.gau FOLDER -o NEW.gau [--force]
**       Writes NEW.gau: GAUGE.gau with every bitmap that has a picture in
**       FOLDER (a .bmp whose name starts with the bitmap's number) replaced
**       by it, and nothing else changed; when a picture changed, the
**       version resource's description ends in "(repainted)".  A picture
**       must be a 256-colour bitmap of the size of the one it replaces; any
**       other is refused, saying what it must be, and then nothing is
**       written.  GAUGE.gau is never changed; NEW.gau must be another file,
**       and one already there is replaced only with --force.  Keep the
**       module's file name (put NEW.gau in another folder): panels name
**       gauges by it.
**   gaugepaint --help | -h | /? (Windows) | --version
**
** 24-bit pictures are refused: no colour quantiser with a licence that
** fits the pack's is at hand for both builds, and Paint saves 256 colours.
**
** Exit status: 0 done; 1 a file, module or picture failed (the message on
** standard error names it, and nothing is written); 2 the command line is
** wrong, or a file given is no regular file or an output is an input.
*/
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gaugepaint/repaint.h"

namespace {

std::string Usage() {
  return "usage: gaugepaint export GAUGE.gau FOLDER [--force]\n"
         "       gaugepaint import GAUGE.gau FOLDER -o NEW.gau [--force]\n"
         "       gaugepaint --help | --version\n"
         "\n"
         "export  writes the module's pictures into FOLDER as \"<number> <role>.bmp\"\n"
         "        (256-colour bitmaps that Paint opens), guide.png (where the needles\n"
         "        turn, the scale's calibration points, text boxes, icons and mouse\n"
         "        areas, over the face) and guide.txt (what must stay).\n"
         "import  writes NEW.gau: the module with each bitmap that has a picture in\n"
         "        FOLDER (a .bmp named from the bitmap's number) replaced by it,\n"
         "        marked repainted in its version resource.  Each picture must be a\n"
         "        256-colour bitmap of the old one's size: in Paint, File > Save as >\n"
         "        BMP picture, \"Save as type\" \"256 Color Bitmap\".  24-bit pictures\n"
         "        are refused.  Give NEW.gau the module's own name, in another folder.\n"
         "  -o NEW.gau      the module to write (never GAUGE.gau itself)\n"
         "  --force         replace files that are there already\n"
#if defined(_WIN32)
         "  -h, --help, /?  this text\n"
#else
         "  -h, --help      this text\n"
#endif
         "  --version       the gauge pack's version\n"
         "\n" +
         std::string(cli::kExitCodes);
}

int Main(int argc, char** argv) {
  std::vector<std::string> words;
  std::string output;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (cli::IsHelp(a)) return cli::PrintUsage(Usage());
    if (cli::IsVersion(a)) return cli::PrintVersion("gaugepaint");
    if (a == "-o") output = cli::OptionValue(argc, argv, i);
    else if (a == "--force") force = true;
    else if (cli::IsOption(a)) throw cli::UsageError("unknown option " + a);
    else words.push_back(a);
  }
  if (words.empty()) throw cli::UsageError("no command given (export or import)");
  const std::string& command = words[0];
  if (command != "export" && command != "import") throw cli::UsageError("unknown command " + command);
  if (words.size() != 3) throw cli::UsageError(command + " takes a module file and a folder");
  gaugepaint::Report report;
  if (command == "export") {
    if (!output.empty()) throw cli::UsageError("export writes into its folder; -o is for import");
    report = gaugepaint::Export(cli::Path(words[1]), cli::Path(words[2]), force);
  } else {
    if (output.empty()) throw cli::UsageError("import needs -o NEW.gau, the module to write");
    report = gaugepaint::Import(cli::Path(words[1]), cli::Path(words[2]), cli::Path(output), force);
  }
  for (const std::string& line : report.lines) cli::Print(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
  for (const std::string& warning : report.warnings) cli::Print(stderr, "gaugepaint: %s\n", warning.c_str());
  return cli::kExitOk;
}

}  // namespace

int Tool(int argc, char** argv) {
  return cli::Run("gaugepaint", [&] { return Main(argc, argv); });
}

OSTREL_TOOL_MAIN(Tool)
