/*
 * Keeps a tool's options in one table that serves both to take a command line and to write the
 * help text. Option and Switch add entries to the same list, which Usage prints in the order they
 * were added and Parse searches for a match, so the table has to be filled before either is
 * called. Parse first records the arguments and the current folder in two file-wide variables,
 * then either returns an exit status or returns nullopt and leaves the operands for the tool.
 */
#include "cli/options.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "cli/cli.h"
#include "ostrel/version.h"

namespace cli {
namespace {

constexpr size_t kWidth = 79;        // a console window's line, less the last column
constexpr size_t kHelpColumn = 22;   // where an option's help starts

std::vector<std::string> given_arguments;
std::filesystem::path given_folder;

// text in lines of at most kWidth, each after `indent` spaces, the first
// after `first` (already written, of `first_width` columns); '\n' in text
// starts a new line.
std::string Wrap(const std::string& text, size_t indent, size_t first_width) {
  std::string out;
  size_t column = first_width;
  std::istringstream lines(text);
  bool first_line = true;
  for (std::string line; std::getline(lines, line);) {
    if (!first_line) out += "\n" + std::string(indent, ' '), column = indent;
    first_line = false;
    // Splitting at white space turns a run of blanks into one space, so columns lined up by hand
    // in the text are lost.
    std::istringstream words(line);
    bool line_start = true;
    for (std::string word; words >> word;) {
      // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and stays,
      // one of 9 moves down. A word too long for a line is not split and runs past the width.
      if (!line_start && column + 1 + word.size() > kWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        line_start = true;
      }
      if (!line_start) out += ' ', ++column;
      out += word;
      column += word.size();
      line_start = false;
    }
  }
  return out;
}

}  // namespace

CommandLine::CommandLine(std::string tool, std::vector<std::string> forms, std::string about)
    : tool_(std::move(tool)), about_(std::move(about)), forms_(std::move(forms)) {
  // Uses the member, since the parameter has been moved from.
  NameTool(tool_);
}

CommandLine& CommandLine::Option(std::vector<std::string> names, std::string value, std::string help,
                                 std::function<void(const std::string&)> take) {
  entries_.push_back({std::move(names), std::move(value), std::move(help), std::move(take)});
  return *this;
}

CommandLine& CommandLine::Switch(std::vector<std::string> names, std::string help, std::function<void()> take) {
  // The empty value name marks a switch: Parse then looks for no value and Usage shows none.
  return Option(std::move(names), "", std::move(help), [take = std::move(take)](const std::string&) { take(); });
}

CommandLine& CommandLine::Notes(std::string text, bool own_exit_codes) {
  notes_ = std::move(text);
  own_exit_codes_ = own_exit_codes;
  return *this;
}

CommandLine& CommandLine::BareShowsUsage() {
  bare_shows_usage_ = true;
  return *this;
}

std::string CommandLine::Usage() const {
  std::string out;
  for (size_t i = 0; i < forms_.size(); ++i)
    out += (i == 0 ? "usage: " : "       ") + tool_ + (forms_[i].empty() ? "" : " " + forms_[i]) + "\n";
  if (!about_.empty()) out += Wrap(about_, 0, 0) + "\n";
  out += "\nOptions:\n";
  // A copy, so that the built-in options come last and stay out of the table Parse searches; their
  // null take is never called.
  std::vector<Entry> all = entries_;
#if defined(_WIN32)
  all.push_back({{"-h", "--help", "/?"}, "", "this text", nullptr});
#else
  all.push_back({{"-h", "--help"}, "", "this text", nullptr});
#endif
  all.push_back({{"--version"}, "", "the gauge pack's version", nullptr});
  for (const Entry& e : all) {
    std::string label = "  ";
    for (size_t i = 0; i < e.names.size(); ++i) label += (i ? ", " : "") + e.names[i];
    if (!e.value.empty()) label += " " + e.value;
    out += label;
    // At least two spaces part label and help: a label of 20 columns shares its line with the
    // help, one of 21 does not.
    if (label.size() + 2 > kHelpColumn) {
      out += "\n" + std::string(kHelpColumn, ' ');
    } else {
      out += std::string(kHelpColumn - label.size(), ' ');
    }
    out += Wrap(e.help, kHelpColumn, kHelpColumn) + "\n";
  }
  if (!notes_.empty()) out += "\n" + notes_;
  if (!own_exit_codes_) out += "\n" + std::string(kExitCodes);
  return out;
}

std::optional<int> CommandLine::Parse(int argc, char** argv, std::FILE* out) {
  SetGivenArguments(argc, argv);
  operands_.clear();
  if (argc <= 1 && bare_shows_usage_) {
    Write(out, Usage());
    return int(kExitUsage);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options act as they are met, so those before --help have already been taken when it ends the
    // parse.
    if (IsHelp(a)) {
      Write(out, Usage());
      return int(kExitOk);
    }
    if (IsVersion(a)) {
      Print(out, "%s (Ostrel gauge pack) %s\n", tool_.c_str(), OSTREL_VERSION);
      return int(kExitOk);
    }
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return std::find(e.names.begin(), e.names.end(), a) != e.names.end();
    });
    if (entry == entries_.end()) {
      if (IsOption(a)) throw UsageError("unknown option " + a);
      operands_.push_back(a);
      continue;
    }
    const std::string value = entry->value.empty() ? "" : OptionValue(argc, argv, i);
    try {
      entry->take(value);
    } catch (const Error& e) {
      throw UsageError(e.what());
    }
  }
  return std::nullopt;
}

const std::vector<std::string>& GivenArguments() { return given_arguments; }
const std::filesystem::path& GivenFolder() { return given_folder; }

void SetGivenArguments(int argc, char** argv) {
  std::error_code error;
  // With the error code, a failure gives an empty path instead of an exception.
  given_folder = std::filesystem::current_path(error);
  given_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

}  // namespace cli
