// The boost table file as the bench shows, checks and saves it: see bench.h.
#include <filesystem>
#include <string>

#include "cli/files.h"
#include "formats/text_file.h"
#include "gaugebench/bench.h"

namespace bench {
namespace {

constexpr size_t kTableLimit = 64 * 1024;
constexpr const char* kTableFile = "gauges/turvane.cfg";
constexpr const char* kReportFile = "gauges/turvane.dat";

// The bytes of a file, by the rules of every file a tool reads; none when
// it is not there.
std::string ReadFile(const std::filesystem::path& path, size_t limit) {
  try {
    return cli::ReadRegularFile(path, limit);
  } catch (const cli::UnopenedFile& e) {
    if (e.kind == cli::NotOpened::kMissing) return "";
    throw;
  }
}

// The file's bytes with the page's text in place of its own: only the lines
// the user changed written anew (formats/text_file.h).
std::string Edited(const std::string& bytes, const std::string& text) {
  return formats::TextFile::Read(bytes).Edited(text);
}

}  // namespace

std::string Bench::TableText() const { return ReadFile(home_ / kTableFile, kTableLimit); }
std::string Bench::TableReport() const { return ReadFile(home_ / kReportFile, kTableLimit); }

std::string Bench::TablePath() const { return cli::NativePath(home_ / kTableFile); }

bool Bench::TableExists() const {
  std::error_code ignored;
  return std::filesystem::exists(home_ / kTableFile, ignored);
}

std::string Bench::TableHint() const {
  std::error_code table_error, report_error;
  const auto table = std::filesystem::last_write_time(home_ / kTableFile, table_error);
  const auto report = std::filesystem::last_write_time(home_ / kReportFile, report_error);
  if (table_error || report_error || table <= report) return "";
  return cli::NativePath(home_ / kTableFile) +
         " changed after the gauge last read it (its report, turvane.dat, is older): the gauge reads the file "
         "only when the panel starts and when a table is chosen with the screw. Save and reload the gauge to "
         "load it now.";
}

namespace {

std::vector<TableWarning> Warnings(const turvane_check::FileCheck& check) {
  std::vector<TableWarning> out;
  if (check.state != turvane_check::FileState::kRead) out.push_back({-1, 0, 0, check.error});
  out.insert(out.end(), check.warnings.begin(), check.warnings.end());
  return out;
}

}  // namespace

// The checker reads the file itself, in memory, and writes nothing.
std::vector<TableWarning> Bench::TableWarnings() const {
  return Warnings(turvane_check::CheckFile(home_ / kTableFile));
}

// The text as a save would write it, so that lines and columns are the file's.
std::vector<TableWarning> Bench::CheckTableText(const std::string& text) const {
  if (text.size() > kTableLimit) throw BadRequest("a table file of more than 64 KiB");
  try {
    return Warnings(turvane_check::CheckText(Edited(TableText(), text)));
  } catch (const formats::TextError& e) {
    return {{-1, e.line, e.column, e.what()}};
  }
}

void Bench::WriteTable(const std::string& text) {
  int boost = BoostGauge();
  if (boost < 0) throw BadRequest("the boost gauge is not on this panel");
  if (text.size() > kTableLimit) throw BadRequest("a table file of more than 64 KiB");
  if (text.find('\0') != std::string::npos) throw BadRequest("a table file holds text, not NUL bytes");
  std::string bytes;
  try {
    bytes = Edited(TableText(), text);
  } catch (const formats::TextError& e) {
    throw BadRequest(e.what());
  }
  std::error_code error;
  std::filesystem::create_directories(home_ / "gauges", error);
  // Beside and renamed over: the old table stays whole until the new one is;
  // the first save of the run keeps the file as it was in turvane.cfg.bak.
  saves_.Save(home_ / kTableFile, bytes);
  // The gauge reads table 0 at every initialisation.
  Gauge& g = gauges_[boost];
  Guard(g, [&] { g.module->Initialize(); });
  recorder.Note(frame_, g.name, {"initialize   # the boost table saved and loaded: send gauges/turvane.cfg with this"});
  ++revision_;
}


}  // namespace bench
