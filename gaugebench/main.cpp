// gaugebench's entry point: its option table (which is its --help), where
// the modules and the simulator's folder are, and the start of the server
// (gaugebench/server.h) on the bench (gaugebench/bench.h).  The bench runs
// with the simulator's folder current, as the simulator does, so that the
// boost gauge reads and the page edits the simulator's own
// gauges/turvane.cfg however the bench was started (a double-click starts it
// in tools/); paths given on the command line keep the meaning they had in
// the folder it was started in.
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
#include "cli/options.h"
#include "gaugebench/bench.h"
#include "gaugebench/server.h"
#include "host/host.h"

namespace {

#if defined(_WIN32)
// A macro rather than a constant, because it is pasted between string literals that the compiler
// joins into one.
#define SEP "\\"
#else
#define SEP "/"
#endif

// The pieces join without a break, so each must bring its own space where a line ends between
// words.
constexpr const char* kAbout =
    "Serves the gauges, live in the stand-in host, on a page at http://127.0.0.1:PORT/, which it opens in the "
    "default browser; Ctrl-C (or closing its window) stops it. It runs in the simulator's folder, whose "
    "gauges" SEP "turvane.cfg the boost gauge reads and the page edits.";

// Unlike kAbout, this text carries its own line breaks. The exit statuses it lists have to stay in
// step with what Main returns and throws.
constexpr const char* kNotes =
    "The only files it writes are the table file, when a table is saved on the\n"
    "page, and with --panel that file and its .bak, when a layout is saved; the\n"
    "boost gauge itself writes gauges" SEP "turvane.dat beside the table file each time\n"
    "it loads a table.\n"
    "\n"
    "Exit status: 0 stopped (Ctrl-C, or its window closed); 1 the panel cannot be set\n"
    "up or the port cannot be opened; 2 the command line is wrong (--window without\n"
    "--panel, a module folder that is not there or holds no gauge, among others).\n";

// Used for folders that Main guesses; one named with --modules has to pass only the looser
// HoldsAnyModule.
bool HasModules(const std::filesystem::path& dir) { return cli::HoldsPackModules(dir); }

// Whether dir holds any module file, the pack's or another.
bool HoldsAnyModule(const std::filesystem::path& dir) {
  // With an error code, a folder that cannot be opened gives an empty iteration instead of an
  // exception, so the answer is false.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
    if (entry.path().extension() == host::kModuleSuffix) return true;
  return false;
}

// A path of the command line, absolute, in UTF-8.
std::string Absolute(const std::string& path) {
  std::error_code ignored;
  // Resolved against the current folder, so this must be called before Main moves to the
  // simulator's folder.
  return cli::NativePath(std::filesystem::absolute(cli::Path(path), ignored));
}

void OpenBrowser(const std::string& url) {
#if defined(_WIN32)
  ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  // The trailing & lets std::system return without waiting for the browser, and the redirection
  // keeps its output off the console.
  std::string command = "xdg-open '" + url + "' >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) cli::Print(stderr, "gaugebench: could not open a browser; open %s\n", url.c_str());
#endif
}

}  // namespace

// The order matters: parse the options, make the given paths absolute, change to the simulator's
// folder, and only then build the bench and serve it. Mistakes found on the way leave as
// exceptions through cli::Run.
int Main(int argc, char** argv) {
  return cli::Run("gaugebench", [&]() -> int {
    bench::Bench::Options options;
    std::string module_dir;
    int64_t port = 8098, fps = 18, timeout = 10;
    // window_given is needed because 0 is both the default window and one that can be asked for,
    // so the number alone does not tell whether --window was given.
    bool browser = true, window_given = false;
    auto start_value = [&](const char* option, bool integer) {
      // option is captured by value because it is a parameter of the outer lambda, which has
      // returned by the time the parser calls this one. options outlives the parsing, so a
      // reference will do.
      return [&options, option, integer](const std::string& v) {
        const std::string name = option;
        // Splits at the first equals sign: "0x4a=1200" gives the token 0x4a and the value 1200.
        const size_t eq = v.find('=');
        if (eq == std::string::npos) throw cli::UsageError(name + " takes TOKEN=VALUE, not " + v);
        bench::Bench::Options::StartValue start{uint32_t(cli::Integer(v.substr(0, eq), 0, 0xffffffff, name + " token")),
                                                0, integer};
        const std::string value = v.substr(eq + 1);
        // A double holds every integer up to 0xffffffff exactly, so one field serves both options;
        // the integer flag keeps them apart.
        start.number = integer ? double(cli::Integer(value, 0, 0xffffffff, name + " value"))
                               : cli::Real(value, name + " value");
        if (!std::isfinite(start.number)) throw cli::UsageError(name + " takes a finite number, not " + value);
        // A repeated token is appended, not replaced, so the values stay in command-line order.
        options.start_values.push_back(start);
      };
    };
    cli::CommandLine line("gaugebench", {"[options]"}, kAbout);
    // These handlers only fill the locals above and run during Parse; checks that involve two
    // options have to wait until it is done.
    line.Option({"--modules"}, "FOLDER",
                "the module folder (default: the simulator's gauges" SEP " folder: the current folder's when it "
                "holds the pack's modules, else the one above this program)",
                [&](const std::string& v) { module_dir = v; })
        .Option({"--panel"}, "FILE",
                "lay the gauges out as this panel.cfg's window section does (its background, size_mm and gauge "
                "lines), to edit and save on the page; a file that does not exist yet is a new window, "
                "written by the first save",
                [&](const std::string& v) { options.panel_file = v; })
        .Option({"--window"}, "NN", "which [WindowNN] of the --panel file (default 00)",
                [&](const std::string& v) {
                  // 0 to 99 is what the two digits of [WindowNN] can hold.
                  options.window = int(cli::Integer(v, 0, 99, "--window"));
                  window_given = true;
                })
        .Option({"--scene"}, "FILE", "a scene file to play on the page (may be given more than once)",
                [&](const std::string& v) { options.scenes.push_back(v); })
        .Option({"--set"}, "TOKEN=NUMBER",
                "a simulator variable's value (a float64) before the gauges start (may be given more than once)",
                start_value("--set", false))
        .Option({"--set-int"}, "TOKEN=N",
                "the same for a 32-bit integer variable, such as the radio's BCD words (TOKEN and N decimal or "
                "0x hexadecimal)",
                start_value("--set-int", true))
        .Option({"--port"}, "N",
                "the port on 127.0.0.1 (default 8098; 0 picks a free one); if another bench has it, give "
                "another",
                [&](const std::string& v) { port = cli::Integer(v, 0, 65535, "--port"); })
        .Option({"--fps"}, "N", "panel frames a second, 1 to 60 (default 18)",
                [&](const std::string& v) { fps = cli::Integer(v, 1, 60, "--fps"); })
        .Option({"--repeat-frames"}, "N", "frames between two repeats of a held mouse button (default 4)",
                [&](const std::string& v) { options.repeat_frames = int(cli::Integer(v, 1, 1000, "--repeat-frames")); })
        .Option({"--timeout"}, "S",
                "seconds a connection may take to send a request, or sit idle, before it is closed, 1 to 3600 "
                "(default 10)",
                [&](const std::string& v) { timeout = cli::Integer(v, 1, 3600, "--timeout"); })
        .Switch({"--no-browser"}, "do not open the page in the default browser", [&] { browser = false; })
        .Notes(kNotes, true);
    // A value means the run is over with that exit status, before any folder is looked at.
    if (std::optional<int> done = line.Parse(argc, argv)) return *done;
    if (!line.operands().empty()) throw cli::UsageError("unknown argument " + line.operands().front());
    // Checked after parsing so that --window may come before or after --panel.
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
        // The fallback when none of the folders tried below holds the pack's modules.
        module_dir = cli::NativePath(self);
        // The first match wins: for a program in X/tools the order is X/tools, X/gauges, X.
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
      // Any module will do here, so gauges that DescribeGauge does not know can be loaded from a
      // folder given by hand.
      if (!HoldsAnyModule(cli::Path(module_dir)))
        throw cli::UsageError("--modules " + module_dir + " holds no gauge module");
    }
    // The given files keep their meaning in the simulator's folder.
    if (!options.panel_file.empty()) {
      // Made absolute first, so that even a bare file name has a parent folder to check below.
      options.panel_file = Absolute(options.panel_file);
      // A file that does not exist is a new one; a folder that does not, a mistake.
      const fs::path folder = cli::Path(options.panel_file).parent_path();
      std::error_code ignored;
      if (!fs::is_directory(folder, ignored))
        throw cli::FileRefused("--panel " + options.panel_file + ": no such folder " + cli::NativePath(folder));
    }
    for (std::string& scene : options.scenes) scene = Absolute(scene);
    // Must follow every Absolute call, or relative arguments would be looked up in the simulator's
    // folder, and must precede the bench, whose gauges/turvane.cfg is relative to the current
    // folder. Without a simulator's folder the starting one stays current.
    if (simulator) fs::current_path(*simulator);
    options.module_dir = module_dir;

    bench::Bench bench(options);
    bench::ServeOptions serve;
    // The option's limit of 65535 means the cast loses nothing.
    serve.port = static_cast<unsigned short>(port);
    serve.fps = int(fps);
    serve.timeout = std::chrono::seconds(timeout);
    // The address comes from Serve because with --port 0 the port is not known here. Start-up
    // messages wait for this call too: the serving lines go to stdout, warnings to stderr.
    bench::Serve(bench, serve, [&](const std::string& url) {
      cli::Print(stdout, "gaugebench: serving %s\n", url.c_str());
      cli::Print(stdout, "gaugebench: gauges from %s, table file %s\n", module_dir.c_str(),
                 cli::NativePath(std::filesystem::absolute("gauges/turvane.cfg")).c_str());
      if (!bench.warning().empty()) cli::Print(stderr, "gaugebench: %s\n", bench.warning().c_str());
      for (const formats::PanelNote& n : bench.window().notes)
        cli::Print(stderr, "gaugebench: %s\n", cli::At(bench.panel_file().path, n.line, n.text).c_str());
      for (const formats::PanelCheck& c : bench.layout_checks())
        cli::Print(stderr, "gaugebench: %s\n", cli::At(bench.panel_file().path, c.line, c.text).c_str());
      // A gauge with an error does not stop the bench; it is reported here and Compose shows just
      // the panel background in its place.
      for (const bench::Gauge& g : bench.gauges())
        if (!g.error.empty())
          cli::Print(stderr, "gaugebench: %s: %s\n", bench.ShownText(g.name).c_str(), g.error.c_str());
      // Stdout sent to a file or pipe is usually buffered in full, and the lines above would
      // otherwise sit there while the server runs.
      std::fflush(stdout);
      if (browser) OpenBrowser(url);
    });
    return cli::kExitOk;
  });
}

OSTREL_TOOL_MAIN(Main)
