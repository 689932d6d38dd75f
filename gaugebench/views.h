// What the page reads: the bench's model as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "gaugebench/bench.h"

namespace bench {

using host::Hex;   // "0x3d"

// What stays while the bench runs: the panel, its gauges, the controls, the
// failure keys and the scenes' names.
boost::json::object LayoutView(const Bench& bench);
// The panel's layout checks, and what its file's reader kept unread, by line.
boost::json::array LayoutChecksView(const Bench& bench);
boost::json::array PanelNotesView(const Bench& bench);
// What changes: pictures' versions, values, the log since entry `log_since`,
// failures, named variables, the climb and the scenes' places.
boost::json::object StateView(Bench& bench, uint64_t log_since);
// One gauge's elements and mouse areas.
boost::json::object GaugeView(const Bench& bench, size_t index);
// What lies under a point of the panel.
boost::json::object HitView(const Bench& bench, const Bench::Hit& hit);
// The boost table file, its version, the gauge's report and the checker's
// warnings.
boost::json::object TableView(const Bench& bench);
boost::json::array WarningsView(const std::vector<TableWarning>& warnings);
// What tells one text of the table file from another: its length and CRC-32.
std::string TableVersion(const std::string& text);
// What the bench sends of a view: JSON, in UTF-8 whatever its strings were
// made of.  A string that is not UTF-8 (bytes of a user's ANSI file that
// reached a message) is read as Windows-1252, as the editors read such files.
std::string Serialize(const boost::json::value& view);
// The notice the WebSocket carries several times a second (the pictures go
// as frame messages of their own): the frame, the state's revision and each
// gauge's needle values.
boost::json::object NoticeView(const Bench& bench);

}  // namespace bench
