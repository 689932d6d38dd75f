// The panel editor's merge: the page's gauge edits put onto the panel file
// as it is on disk now, when another program changed it since the bench
// read it.  Three versions of the window's gauges: as read (the base), the
// page's (the bench's live layout) and the disk's.  A gauge is known by its
// module name (the second of a name by "NAME#2", and so on); a gauge only
// one side changed takes that side's values, a gauge both changed alike
// takes them, and one both changed differently is a conflict, settled by
// the user's choice for it: "mine" or "disk".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/panel_config.h"

namespace bench {

// A gauge line both sides changed: its line in each version (none where
// that version does not hold the gauge).
struct PanelMergeConflict {
  std::string                key;
  std::optional<std::string> read, mine, disk;
};

struct PanelMerge {
  // The merged list of gauges, against the disk's window (its sources index
  // the disk's gauges, so that a line that did not change keeps its bytes).
  std::vector<formats::PanelGaugeEdit> gauges;
  std::vector<PanelMergeConflict>      conflicts;   // every one, chosen or not
  std::vector<std::string>             unchosen;    // the keys of those without a choice
};

// `read` and `disk` are files with their windows; `mine` the window as the
// page's layout would write it, with its lines, as the writer tells it.  The order: the page's,
// where only the page reordered the gauges both hold; else the disk's, the
// page's new gauges after it.
PanelMerge MergePanelGauges(const formats::PanelFile& read_file, const formats::PanelWindow& read,
                            const formats::PanelWritten& mine,
                            const formats::PanelFile& disk_file, const formats::PanelWindow& disk,
                            const std::map<std::string, std::string>& choices);

}  // namespace bench
