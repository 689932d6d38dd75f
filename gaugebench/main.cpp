/*
** gaugebench -- the gauge modules live in a browser page: loaded into the
** stand-in host, run at the panel's frame rate, clicked and fed simulated
** data from the page.
**
**   gaugebench [--modules DIR] [--panel PANEL.CFG [--window NN]]
**              [--scene FILE]... [--set TOKEN=NUMBER]... [--set-int TOKEN=N]...
**              [--port N] [--fps N] [--repeat-frames N] [--timeout S] [--no-browser]
**
** Loads the gauges into one stand-in host and serves a page on
** http://127.0.0.1:PORT/ (PORT 8098 unless given; 0 picks a free one), which
** it opens in the default browser unless --no-browser is given.  The address
** goes to standard output as "gaugebench: serving http://127.0.0.1:PORT/".
** Ctrl-C (or closing the console) stops it.
**
** --modules DIR     where the module files are (.gau in the Windows build,
**                   .so natively); by default gauges/ of the simulator's
**                   folder (cli::SimulatorFolder), else the first of the
**                   program's folder, gauges/ beside it and the folder above
**                   that holds them.  A folder that does not exist or holds
**                   no module is a usage error.
**
** The bench runs with the simulator's folder current, as the simulator
** does, so that the boost gauge reads and the page edits the simulator's
** own gauges/turvane.cfg however the bench was started (a double-click
** starts it in tools/).  Paths given on the command line keep the meaning
** they had in the folder it was started in.
** --panel FILE      lay the gauges out as a window section of this panel
**                   configuration lays them out: its file= background bitmap
**                   (beside the configuration), size_mm=, and each
**                   gaugeNN=NAME,X,Y[,WIDTH] line; a gauge without a width is
**                   drawn its millimetres against size_mm wide.  Gauges not
**                   in DIR are listed on the page as missing.  Without
**                   --panel, all eight gauges of the pack stand side by side.
**                   The page's edit mode moves, sizes, adds, removes and
**                   reorders the window's gauges and saves them into FILE
**                   (the file before kept as FILE.bak).  A FILE that does not
**                   exist yet is an empty window to give a background
**                   bitmap, size_mm and title on the page; the first save
**                   writes it as a whole section.
** --window NN       the window section, [WindowNN]; 00 unless given.
** --scene FILE      a scene file (the gaugeview commands) the page can play
**                   step by step or run; may be given more than once.
** --set TOKEN=NUMBER, --set-int TOKEN=N
**                   a simulator variable's value before the gauges start (a
**                   float64, or a 32-bit integer such as the radio's BCD
**                   words); TOKEN and N decimal or 0x-hexadecimal.
** --fps N           panel frames a second, 18 unless given (1 to 60).
** --repeat-frames N frames between two repeats of a held mouse button (4).
** --timeout S       seconds a connection may take to send a whole request,
**                   or sit idle between two, and to take its answer; it is
**                   closed then (10 unless given, 1 to 3600).
**
** The page shows the panel as the host draws it, answers the mouse through
** the gauges' own mouse areas, and has a control for every simulator
** variable the loaded gauges read, the failure switches, the key-event log,
** the registered named variables, the scenes, a climb that sweeps the
** altitude and charts the manifold pressure the boost gauge writes, and the
** boost table file (gauges/turvane.cfg under the folder the bench was
** started in, which the boost gauge reads), to edit and reload.
**
** The server listens on 127.0.0.1 only and answers only requests whose Host
** header names that address and port, once.  Changes are POST requests
** carrying the page's token in one X-Bench-Token header (the WebSocket
** carries it in its address); the token is made afresh at every start and
** only the served page holds it.  At most 64 connections are open at once (a
** page takes a few); one beyond them is answered 503.  Request headers over
** 16 KiB are answered 431, bodies over 128 KiB 413.  The only files it
** writes are the boost table file above and, on a save from the edit mode,
** the --panel file and its .bak; the boost gauge itself writes its report
** beside the table file.  The page shows the
** table checker's warnings for that file: the checker runs the gauge's own
** reader on a copy, in a hidden folder it makes in the bench's folder and
** removes again at once.
**
** Exit status: 0 when stopped, 1 when the panel cannot be set up or the port
** cannot be opened, 2 for a usage error (--window without --panel among
** them).
*/
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

#include "cli/cli.h"
#include "gaugebench/bench.h"
#include "gaugebench/server.h"
#include "host/host.h"

namespace {

#if defined(_WIN32)
#define SEP "\\"
#define PANEL_FILE "panel.cfg"
#define HELP_OPTIONS "  -h, --help, /?, --version\n"
#else
#define SEP "/"
#define PANEL_FILE "panel.cfg"
#define HELP_OPTIONS "  --help, --version\n"
#endif

const std::string kUsage = std::string(
    "usage: gaugebench [--modules FOLDER] [--panel " PANEL_FILE " [--window NN]] [--scene FILE]...\n"
    "                  [--set TOKEN=NUMBER]... [--set-int TOKEN=N]...\n"
    "                  [--port N] [--fps N] [--repeat-frames N] [--timeout S] [--no-browser]\n"
    "Serves the gauges, live in the stand-in host, on http://127.0.0.1:PORT/.\n"
    "  --modules FOLDER   module folder (default: the simulator's gauges" SEP " folder:\n"
    "                     the current folder's when it holds the pack's modules,\n"
    "                     else the one above this program)\n"
    "  --panel FILE       lay out a panel configuration's window section\n"
    "  --window NN        which [WindowNN] of the --panel file (default 00)\n"
    "  --scene FILE       a scene file to play on the page (repeatable)\n"
    "  --set TOKEN=NUMBER, --set-int TOKEN=N\n"
    "                     a variable's value before the gauges start (repeatable)\n"
    "  --port N           port on 127.0.0.1 (default 8098; 0 picks a free one)\n"
    "  --fps N            panel frames a second (default 18)\n"
    "  --repeat-frames N  frames between repeats of a held button (default 4)\n"
    "  --timeout S        seconds a connection may take for a request or sit idle\n"
    "                     (default 10)\n"
    "  --no-browser       do not open the page in the default browser\n"
    HELP_OPTIONS
    "It runs in the simulator's folder and edits its gauges" SEP "turvane.cfg.\n") + cli::kExitCodes +
    "Exit status 0 also when stopped with Ctrl-C; 1 when the port cannot be opened.\n";

bool HasModules(const std::filesystem::path& dir) { return cli::HoldsPackModules(dir); }

// Whether dir holds any module file, the pack's or another.
bool HoldsAnyModule(const std::filesystem::path& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
    if (entry.path().extension() == host::kModuleSuffix) return true;
  return false;
}

// A path of the command line, absolute, in UTF-8.
std::string Absolute(const std::string& path) {
  std::error_code ignored;
  return cli::NativePath(std::filesystem::absolute(cli::Path(path), ignored));
}

void OpenBrowser(const std::string& url) {
#if defined(_WIN32)
  ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  std::string command = "xdg-open '" + url + "' >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) cli::Print(stderr, "gaugebench: could not open a browser; open %s\n", url.c_str());
#endif
}

// A number of the command line: out of range or not a number is a usage error.
int64_t Whole(const std::string& text, int64_t low, int64_t high, const std::string& what) {
  try {
    return cli::Integer(text, low, high, what);
  } catch (const cli::Error& e) {
    throw cli::UsageError(e.what());
  }
}

}  // namespace

int Main(int argc, char** argv) {
  return cli::Run("gaugebench", [&]() -> int {
    bench::Bench::Options options;
    std::string module_dir;
    int64_t port = 8098, fps = 18, timeout = 10;
    bool browser = true, window_given = false;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (cli::IsHelp(a)) return cli::PrintUsage(kUsage);
      if (cli::IsVersion(a)) return cli::PrintVersion("gaugebench");
      if (a == "--modules") module_dir = cli::OptionValue(argc, argv, i);
      else if (a == "--panel") options.panel_file = cli::OptionValue(argc, argv, i);
      else if (a == "--window") options.window = int(Whole(cli::OptionValue(argc, argv, i), 0, 99, a)), window_given = true;
      else if (a == "--scene") options.scenes.push_back(cli::OptionValue(argc, argv, i));
      else if (a == "--port") port = Whole(cli::OptionValue(argc, argv, i), 0, 65535, a);
      else if (a == "--fps") fps = Whole(cli::OptionValue(argc, argv, i), 1, 60, a);
      else if (a == "--repeat-frames") options.repeat_frames = int(Whole(cli::OptionValue(argc, argv, i), 1, 1000, a));
      else if (a == "--timeout") timeout = Whole(cli::OptionValue(argc, argv, i), 1, 3600, a);
      else if (a == "--no-browser") browser = false;
      else if (a == "--set" || a == "--set-int") {
        std::string v = cli::OptionValue(argc, argv, i);
        size_t eq = v.find('=');
        if (eq == std::string::npos) throw cli::UsageError(a + " takes TOKEN=VALUE, not " + v);
        bench::Bench::Options::StartValue start{uint32_t(Whole(v.substr(0, eq), 0, 0xffffffff, a + " token")), 0,
                                                a == "--set-int"};
        std::string value = v.substr(eq + 1);
        if (start.integer) {
          start.number = double(Whole(value, 0, 0xffffffff, a + " value"));
        } else {
          try {
            start.number = cli::Real(value, a + " value");
          } catch (const cli::Error& e) {
            throw cli::UsageError(e.what());
          }
          if (!std::isfinite(start.number)) throw cli::UsageError(a + " takes a finite number, not " + value);
        }
        options.start_values.push_back(start);
      } else {
        throw cli::UsageError("unknown option or argument " + a +
                              cli::QuoteHint(std::vector<std::string>(argv + i - 1, argv + argc)));
      }
    }
    if (window_given && options.panel_file.empty())
      throw cli::UsageError("--window chooses a window of the --panel file; give --panel too");
    namespace fs = std::filesystem;
    const std::optional<fs::path> simulator = cli::SimulatorFolder();
    if (module_dir.empty()) {
      if (simulator) {
        module_dir = cli::NativePath(*simulator / "gauges");
      } else {
        // Not in a simulator's folder: the program's own, or gauges/ beside it.
        const fs::path self = cli::ProgramFolder();
        module_dir = cli::NativePath(self);
        for (const fs::path& dir : {self, self.parent_path() / "gauges", self.parent_path()})
          if (HasModules(dir)) {
            module_dir = cli::NativePath(dir);
            break;
          }
      }
    } else {
      module_dir = Absolute(module_dir);
      std::error_code ignored;
      if (!fs::is_directory(cli::Path(module_dir), ignored))
        throw cli::UsageError("--modules " + module_dir + ": no such folder");
      if (!HoldsAnyModule(cli::Path(module_dir)))
        throw cli::UsageError("--modules " + module_dir + " holds no gauge module");
    }
    // The given files keep their meaning in the simulator's folder.
    if (!options.panel_file.empty()) options.panel_file = Absolute(options.panel_file);
    for (std::string& scene : options.scenes) scene = Absolute(scene);
    if (simulator) fs::current_path(*simulator);
    options.module_dir = module_dir;

    bench::Bench bench(options);
    bench::ServeOptions serve;
    serve.port = static_cast<unsigned short>(port);
    serve.fps = int(fps);
    serve.timeout = std::chrono::seconds(timeout);
    bench::Serve(bench, serve, [&](const std::string& url) {
      cli::Print(stdout, "gaugebench: serving %s\n", url.c_str());
      cli::Print(stdout, "gaugebench: gauges from %s, table file %s\n", module_dir.c_str(),
                 cli::NativePath(std::filesystem::absolute("gauges/turvane.cfg")).c_str());
      if (!bench.warning().empty()) cli::Print(stderr, "gaugebench: %s\n", bench.warning().c_str());
      for (const formats::PanelNote& n : bench.window().notes)
        cli::Print(stderr, "gaugebench: %s\n", cli::At(bench.panel_file().path, n.line, n.text).c_str());
      for (const formats::PanelCheck& c : bench.layout_checks())
        cli::Print(stderr, "gaugebench: %s\n", cli::At(bench.panel_file().path, c.line, c.text).c_str());
      for (const bench::Gauge& g : bench.gauges())
        if (!g.error.empty()) cli::Print(stderr, "gaugebench: %s: %s\n", g.name.c_str(), g.error.c_str());
      std::fflush(stdout);
      if (browser) OpenBrowser(url);
    });
    return cli::kExitOk;
  });
}

OSTREL_TOOL_MAIN(Main)
