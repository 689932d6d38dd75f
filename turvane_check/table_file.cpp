/*
 * Opens the table file through cli::OpenRegularFile and turns each kind of failure it throws into
 * an Opened state, with a phrase for the user where the file is refused.
 */
#include "turvane_check/table_file.h"

namespace turvane_check {

TableFile::Opened TableFile::Open(const std::filesystem::path& path, std::string* why) {
  try {
    // A throw comes before emplace runs, so file_ is left as it was.
    file_.emplace(cli::OpenRegularFile(path));
    return Opened::kOpen;
  } catch (const cli::NotOpened& e) {
    // The checker's own words for what it does not read.
    switch (e.kind) {
      case cli::NotOpened::kMissing: return Opened::kMissing;
      // Returns here to avoid the "not a table file" ending.
      case cli::NotOpened::kCannotOpen: *why = "cannot be opened: " + e.reason; return Opened::kRefused;
      case cli::NotOpened::kFolder: *why = "is a directory"; break;
      case cli::NotOpened::kNamedPipe: *why = "is a named pipe"; break;
      case cli::NotOpened::kDevice: *why = "is a device"; break;
      case cli::NotOpened::kSocket: *why = "is a socket"; break;
      case cli::NotOpened::kLinkLoop: *why = "is a loop of links"; break;
      case cli::NotOpened::kNotAFile: *why = "is not a file"; break;
    }
    *why += ", not a table file";
    return Opened::kRefused;
  }
}

}  // namespace turvane_check
