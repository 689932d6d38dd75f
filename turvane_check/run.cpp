// Argument handling, the printed results, and the flight profile written as
// CSV and drawn as a chart.
#include "turvane_check/run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/files.h"
#include "cli/options.h"
#include "ostrel/version.h"
#include "turvane_check/chart.h"
#include "turvane_check/checker.h"
#include "turvane_check/flight.h"

#if defined(_WIN32)
#define SEPARATOR "\\"
#else
#define SEPARATOR "/"
#endif

namespace turvane_check {
namespace {

// SEPARATOR has to be a string literal macro: the compiler joins adjacent literals into one, which
// a constant of pointer type could not take part in.
constexpr const char* kAbout =
    "Shows what the Turvane boost gauge loads from the table file TABLEFILE (its turvane.cfg) and warns about "
    "every line it reads otherwise than it looks. Without TABLEFILE: the simulator's own "
    "gauges" SEPARATOR "turvane.cfg (of the current folder when it holds the pack's modules, else of the one "
    "above this program).";

constexpr const char* kNotes =
    "The turvane.dat text shown is what the gauge writes on Windows, whatever\n"
    "system this runs on: its numbers rounded as the Windows C run-time rounds\n"
    "them, an exact tie at one decimal away from zero (20.25 is 20.3).\n"
    "\n"
    "Exit status: 0 no warnings, 1 warnings (on standard error), 2 the file\n"
    "cannot be read or is not a regular file (a missing file: the built-in\n"
    "table is shown), a --csv or --plot file is the table file or cannot be\n"
    "written, the report itself cannot be written, or the command line is wrong.\n";

struct Options {
  std::string file, csv, plot;
  // -1 means no --table was given. CheckFile gets it as it is, while the profile takes table 0
  // instead.
  int table = -1;
  bool quiet = false;
};

// ---- what it does in flight --------------------------------------------------------

struct Sample {
  double altitude, ambient;
  // Index k packs both choices: k / 2 is the stage and k % 2 the throttle, so k = 3 is the high
  // stage at 60 %. kSeriesNames, the colours and the CSV header follow the same order and must
  // change with it.
  int32_t word[4];   // low full, low part, high full, high part; -1: nothing written
};

const char* const kSeriesNames[4] = {"low stage, full throttle", "low stage, 60 % throttle",
                                     "high stage, full throttle", "high stage, 60 % throttle"};

// Gets the four words from separate ManifoldWord calls. Each starts from the gauge's initial
// state, so no result depends on the altitude or curve evaluated before it. The inputs not set
// here keep their FlightInputs defaults.
Sample Evaluate(const Columns& table, double altitude) {
  Sample s;
  s.altitude = altitude;
  s.ambient = StandardAmbientMb16(altitude);
  for (int k = 0; k < 4; ++k) {
    FlightInputs in;
    in.altitude_ft = altitude;
    in.ambient_mb16 = s.ambient;
    in.base_input = k % 2 == 0 ? kFullThrottle : kPartThrottle;
    s.word[k] = ManifoldWord(table, in, k / 2);
  }
  return s;
}

// 0 to the highest band below 65535, plus a margin, in whole thousands.
double TopOfProfile(const Columns& c) {
  double top = 0;
  // last_row is inclusive, hence <=. The kSlots test keeps the index inside the arrays whatever
  // last_row holds; the other loops over rows do the same.
  for (int i = 0; i <= c.last_row && i < kSlots; ++i)
    if (c.altitude[i] < 65535) top = std::max<double>(top, c.altitude[i]);
  // Without a usable altitude the profile is laid out as if the top were 20000 ft, which ends it
  // at 22000.
  if (top == 0) top = 20000;
  // The margin is a tenth of the top but at least 2000 ft, then rounded up: 25500 gives 28050 and
  // so 29000. A top of 60000 would give 66000, which the cap below brings to 65535.
  double end = std::ceil((top + std::max(2000.0, top / 10)) / 1000) * 1000;
  return std::min(end, 65535.0);
}

std::string Inches(int32_t word) {
  // A negative word becomes an empty CSV cell, distinct from a written zero, which prints as
  // 0.0000. A word of 12492 gives 12.1992.
  if (word < 0) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", word / 1024.0);
  return buf;
}

// Line ends as text files have them on this system.
#if defined(_WIN32)
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

// The path a file name of the command line names: the one conversion of
// names to paths.
std::filesystem::path PathOf(const std::string& name) { return cli::Path(name); }

// Beside the target, then renamed over it.
bool WriteFile(const std::string& path, const std::string& text, FILE* err) {
  // Only cli::Error becomes a message and false here; another exception passes up to Run, which
  // also ends with status 2.
  try {
    cli::SaveFile(PathOf(path), text);
    return true;
  } catch (const cli::Error& e) {
    cli::Print(err, "turvane-check: %s\n", e.what());
    return false;
  }
}

// An output that is the table file, by its identity, or by its name while
// there is no table file yet (the profile of the built-in table would
// otherwise become the table file).
void RefuseOutput(const std::string& output_name, const std::string& table_name) {
  // An empty name means the output was not asked for. A refusal is thrown as cli::FileRefused,
  // which RunChecked turns into a message and status 2.
  if (output_name.empty()) return;
  const std::filesystem::path output = PathOf(output_name), table = PathOf(table_name);
  cli::RefuseSameFile(output, {table});
  // With an error code, exists() does not throw but answers false on failure, so a table file that
  // cannot be examined is still compared by name.
  std::error_code error;
  if (!std::filesystem::exists(table, error) && cli::SameName(output, table))
    throw cli::FileRefused("the output " + cli::NativePath(output) + " is the table file " + cli::NativePath(table));
}

// `c`: the table as it loads into a freshly loaded module.
bool WriteProfile(const Options& o, const Columns& c, FILE* err) {
  const int table = o.table < 0 ? 0 : o.table;
  const double end = TopOfProfile(c);
  std::vector<double> edges;
  // Bands above the end of the profile, such as one at 65535 when the profile ends at 22000, get
  // neither samples nor a marker.
  for (int i = 0; i <= c.last_row && i < kSlots; ++i)
    if (c.altitude[i] <= end) edges.push_back(c.altitude[i]);
  bool ok = true;
  if (!o.csv.empty()) {
    std::vector<double> at;
    for (double a = 0; a <= end; a += 250) at.push_back(a);
    // The 250 ft grid would blur a change of band, so each edge is sampled at its own altitude and
    // one foot above: an edge at 8100 adds rows 8100 and 8101.
    for (double e : edges) { at.push_back(e); if (e + 1 <= end) at.push_back(e + 1); }
    // unique() drops only neighbouring equals, so the sort must come first. An edge at 8000 is
    // also a grid point and would otherwise give two rows. Exact comparison works because the
    // altitudes are whole numbers.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::string csv = "altitude_ft,ambient_mb16,ambient_inHg,low_full_inHg,low_part_inHg,high_full_inHg,high_part_inHg";
    csv += kLineEnd;
    for (double a : at) {
      Sample s = Evaluate(c, a);
      char buf[96];
      // 17 significant digits let the ambient value be read back as the same double. Dividing by
      // 16 gives millibars and 0.02953 turns them into inches: 16212 is 1013.25 mb, printed as
      // 29.9213.
      std::snprintf(buf, sizeof buf, "%.0f,%.17g,%.4f", a, s.ambient, s.ambient / 16 * 0.02953);
      csv += buf;
      for (int32_t w : s.word) csv += "," + Inches(w);
      csv += kLineEnd;
    }
    // WriteFile stands before && ok so that it always runs; the chart below is likewise still
    // attempted after the CSV has failed.
    ok = WriteFile(o.csv, csv, err) && ok;
  }
  if (!o.plot.empty()) {
    chart::Chart ch;
    // With no separator in the name, find_last_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is kept.
    std::string name = o.file.substr(o.file.find_last_of("/\\") + 1);
    ch.title = "Table " + std::to_string(table) + " of " + name + ": manifold pressure the gauge writes";
    ch.x_label = "altitude (ft), standard atmosphere";
    ch.y_label = "manifold pressure (inHg)";
    // One colour per stage; the flag k % 2 == 1 passed with each series tells the 60 % throttle
    // line from the full one.
    const char* colours[4] = {"#1f5fbf", "#1f5fbf", "#c0392b", "#c0392b"};
    for (int k = 0; k < 4; ++k) ch.series.push_back(chart::Series{kSeriesNames[k], colours[k], k % 2 == 1, {}});
    // Every foot is evaluated; a line gets a point where its value changes.
    Sample before = Evaluate(c, 0);
    for (int k = 0; k < 4; ++k)
      ch.series[k].points.push_back({0, before.word[k] < 0 ? NAN : before.word[k] / 1024.0});
    for (double a = 1; a <= end; ++a) {
      Sample s = Evaluate(c, a);
      for (int k = 0; k < 4; ++k) {
        // The last foot gets through even without a change, so that a level line reaches the end
        // of the chart.
        if (s.word[k] == before.word[k] && a < end) continue;
        auto y = [](int32_t w) { return w < 0 ? NAN : w / 1024.0; };
        // The foot before is added too, so a jump stays one foot wide instead of becoming a slope
        // from the last point. If the word goes from 12000 at 5000 ft to 12010 at 5001, both
        // points are stored. NAN stands for no word written; when both feet have none, which
        // happens only at the last foot, this point is left out.
        if (before.word[k] >= 0 || s.word[k] >= 0) ch.series[k].points.push_back({a - 1, y(before.word[k])});
        ch.series[k].points.push_back({a, y(s.word[k])});
      }
      // Updated at each foot, not only when a point is stored, because the comparison is with the
      // foot just below.
      before = s;
    }
    for (double e : edges) ch.markers.push_back({e, std::to_string(int(e)) + " ft"});
    ok = WriteFile(o.plot, chart::Svg(ch), err) && ok;
  }
  return ok;
}

// ---- the results -------------------------------------------------------------------

void PrintTable(const TableResult& t, FILE* out) {
  if (t.built_in)
    cli::Print(out, "no table file: the built-in table, lamp %s\n", t.lamp.c_str());
  else if (t.found)
    cli::Print(out, "table %d (header at line %zu): found, lamp %s\n", t.index, t.header_line, t.lamp.c_str());
  else {
    // Nothing of the file is loaded: no rows to show, one line.
    cli::Print(out, "table %d: not in the file, lamp %s\n", t.index, t.lamp.c_str());
    return;
  }
  cli::Print(out, "  row  altitude ft   low inHg  high inHg   (as stored; rows 0 to %d)\n", t.columns.last_row);
  for (int i = 0; i <= t.columns.last_row && i < kSlots; ++i)
    cli::Print(out, "  %3d  %11u  %9.4f  %9.4f\n", i, unsigned(t.columns.altitude[i]),
                 t.columns.low[i] / 1024.0, t.columns.high[i] / 1024.0);
  cli::Print(out, "  turvane.dat:\n");
  size_t start = 0;
  while (start < t.report.size()) {
    size_t nl = t.report.find('\n', start);
    // A last line without a line feed ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (nl == std::string::npos) nl = t.report.size();
    std::string line = t.report.substr(start, nl - start);
    // On Windows the report holds CR LF, as KeepReport stores it; the CR is dropped so the printed
    // line carries only its own line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    cli::Print(out, "    %s\n", line.c_str());
    start = nl + 1;
  }
}

void PrintWarning(const std::string& file, const Warning& w, FILE* err) {
  std::string where = file;
  if (w.line) where += ":" + std::to_string(w.line);
  if (w.line && w.column) where += ":" + std::to_string(w.column);
  std::string table = w.table >= 0 ? "table " + std::to_string(w.table) + ": " : "";
  cli::Print(err, "%s: warning: %s%s\n", where.c_str(), table.c_str(), w.text.c_str());
}

bool ParseTable(const char* text, int* table) {
  // Exactly one digit is accepted, so "10", "+1", " 1" and an empty value are all refused, and
  // *table is then left unchanged.
  if (std::strlen(text) != 1 || text[0] < '0' || text[0] > '9') return false;
  *table = text[0] - '0';
  return true;
}

int RunChecked(int argc, char** argv, FILE* out, FILE* err) {
  Options o;
  auto usage_error = [&](const std::string& message) {
    // The quoting hint is added only when the message does not already speak of double quotes, so
    // the advice is not given twice.
    const std::string hinted = message.find("double quotes") == std::string::npos
                                   ? message + cli::QuoteHint(cli::GivenArguments(), cli::GivenFolder())
                                   : message;
    cli::Print(err, "turvane-check: %s\nTry 'turvane-check --help'.\n", hinted.c_str());
    return 2;
  };
  cli::CommandLine line("turvane-check", {"[options] [TABLEFILE]"}, kAbout);
  // The handlers write into o by reference while Parse runs, so o's fields are settled only after
  // it returns.
  line.Option({"--table"}, "N", "check table N (0 to 9) only; default: every table in the file, and table 0 always",
              [&](const std::string& n) {
                // Thrown out of Parse and caught around it below, which makes it an ordinary usage
                // error with status 2.
                if (!ParseTable(n.c_str(), &o.table)) throw cli::UsageError("--table needs a table number, 0 to 9");
              })
      .Option({"--csv"}, "FILE",
              "write the manifold pressure the gauge gives against altitude, both stages, full and 60 % throttle, "
              "standard atmosphere (table 0, or the table of --table)",
              [&](const std::string& v) { o.csv = v; })
      .Option({"--plot"}, "FILE", "draw the same as an SVG chart", [&](const std::string& v) { o.plot = v; })
      .Switch({"--quiet", "-q"}, "print no results, only warnings and the exit status", [&] { o.quiet = true; })
      .Notes(kNotes, true);
  try {
    // A value from Parse means the command line has been dealt with in full, and it becomes the
    // exit status.
    if (std::optional<int> done = line.Parse(argc, argv, out)) return *done;
  } catch (const cli::UsageError& e) {
    return usage_error(e.what());
  }
  if (line.operands().size() > 1) return usage_error("one table file at a time");
  if (!line.operands().empty()) o.file = line.operands()[0];
  if (o.file.empty()) {
    // The simulator's own table file, when there is a simulator's folder.
    if (std::optional<std::filesystem::path> simulator = cli::SimulatorFolder())
      o.file = cli::NativePath(*simulator / "gauges" / "turvane.cfg");
    else
      return usage_error("no table file given");
  }
  {
    // Every file named in full in what is printed.
    std::error_code ignored;
    for (std::string* name : {&o.file, &o.csv, &o.plot})
      if (!name->empty()) *name = cli::NativePath(std::filesystem::absolute(cli::Path(*name), ignored));
  }
  try {
    // Both outputs are checked before the table file is read or anything is written, so a refusal
    // leaves all files as they were.
    RefuseOutput(o.csv, o.file);
    RefuseOutput(o.plot, o.file);
  } catch (const cli::FileRefused& e) {
    cli::Print(err, "turvane-check: %s\n", e.what());
    return 2;
  }
  // Two outputs on one file would leave only the chart, which is written second. The name test
  // covers files that do not exist yet, the identity test two names for one existing file.
  if (!o.csv.empty() && !o.plot.empty() &&
      (cli::SameName(PathOf(o.csv), PathOf(o.plot)) || cli::SameFile(PathOf(o.csv), PathOf(o.plot))))
    return usage_error("--csv and --plot name one file");

  FileCheck check = CheckFile(PathOf(o.file), o.table);
  if (check.state == FileState::kUnreadable) {
    cli::Print(err, "turvane-check: %s: %s\n", o.file.c_str(), check.error.c_str());
    return 2;
  }
  // A missing file does not stop the run: the built-in table is still shown and profiled, but the
  // status at the end is 2.
  if (check.state == FileState::kMissing)
    cli::Print(err, "turvane-check: %s: %s\n", o.file.c_str(), check.error.c_str());
  // Printed before the results and regardless of --quiet, which silences only what goes to out.
  for (const Warning& w : check.warnings) PrintWarning(o.file, w, err);
  if (!o.quiet) {
    cli::Print(out, "table file %s\n", o.file.c_str());
    for (const std::string& n : check.notes) cli::Print(out, "%s: note: %s\n", o.file.c_str(), n.c_str());
    for (const TableResult& t : check.tables) PrintTable(t, out);
  }
  bool written = true;
  if (!o.csv.empty() || !o.plot.empty()) {
    // The table of the profile loads into a fresh module, as the check has it.
    const int profiled = o.table < 0 ? 0 : o.table;
    for (const TableResult& t : check.tables) {
      // check.tables can hold several tables, but only the one asked for, or table 0, gets a
      // profile.
      if (t.index != profiled) continue;
      // Chosen on the panel, a table the file does not hold changes nothing
      // (the table in use stays): there is no profile of its own to show.
      if (!t.found && !t.built_in && t.index != 0)
        cli::Print(err, "turvane-check: table %d is not in the file: no profile is written\n", t.index);
      else
        written = WriteProfile(o, t.columns, err);
    }
  }
  // A missing table file or a failed output outranks warnings, so 1 means that the check itself
  // went through.
  if (check.state == FileState::kMissing || !written) return 2;
  return check.warnings.empty() ? 0 : 1;
}

}  // namespace

int Run(int argc, char** argv, FILE* out, FILE* err) {
  // Starts at 2 so that an exception, which skips the assignment, still ends in the failure
  // status.
  int status = 2;
  try {
    status = RunChecked(argc, argv, out, err);
  } catch (const std::exception& e) {
    cli::Print(err, "turvane-check: %s\n", e.what());
  } catch (...) {
    cli::Print(err, "turvane-check: unexpected failure\n");
  }
  return cli::OutputWritten("turvane-check", out, err, status, 2);
}

}  // namespace turvane_check
