// The bench's HTTP answers, as a table of method, path and handler.  The
// sessions (sessions.h) hand requests in as plain values, so that nothing
// here depends on how they came over the wire.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <boost/json.hpp>

#include "gaugebench/bench.h"

namespace bench {

// The largest request body the server reads (a table file of 64 KiB, as
// JSON text, fits well).
constexpr size_t kBodyLimit = 128 * 1024;

struct Request {
  std::string method;    // "GET", "HEAD", "POST", ...
  std::string target;    // the path and the query
  std::string host;      // the Host header
  std::string token;     // the X-Bench-Token header
  std::string body;
  std::string repeated;  // a header the request gives more than once, "" if none
};

struct Reply {
  int         status = 200;
  std::string type = "application/json";
  std::string body;
};

// An answer of 200 with `value` as its JSON text.
Reply Json(const boost::json::value& value);

class Routes {
 public:
  // host: "127.0.0.1:PORT", the only Host header answered; token: what a
  // change must carry.
  Routes(Bench& bench, std::string host, std::string token);

  Reply Handle(const Request& request);

  const std::string& host() const { return host_; }
  const std::string& token() const { return token_; }

 private:
  struct Call {
    const Request&             request;
    std::string                path;    // the target without its query
    const boost::json::object* body;    // a POST's body, else nullptr
  };
  struct Route {
    const char* method;                 // "GET" (HEAD too) or "POST"
    const char* path;                   // exact, or a prefix when it ends in '/'
    Reply (Routes::*handler)(const Call&);
  };
  static const Route kRoutes[];

  Reply Page(const Call&);
  Reply Asset(const Call&);
  Reply Background(const Call&);
  Reply Frame(const Call&);
  Reply Layout(const Call&);
  Reply State(const Call&);
  Reply GaugeDetail(const Call&);
  Reply Hit(const Call&);
  Reply Table(const Call&);
  Reply Mouse(const Call&);
  Reply Set(const Call&);
  Reply Failure(const Call&);
  Reply Climb(const Call&);
  Reply SceneAction(const Call&);
  Reply SaveTable(const Call&);
  Reply CheckTable(const Call&);
  // record_routes.cpp: a session recorded as a scene.
  Reply RecordState(const Call&);
  Reply Record(const Call&);
  std::string recorded_;   // the last scene recorded
  // panel_routes.cpp: the panel editor.
  Reply Panel(const Call&);
  Reply PanelLayout(const Call&);
  Reply PanelSave(const Call&);
  Reply PanelReload(const Call&);
  Reply PanelNewWindow(const Call&);

  Bench&      bench_;
  std::string host_, token_;
  // Encoded pictures by gauge, with the picture version they show.
  std::map<size_t, std::pair<uint64_t, std::string>> png_cache_;
  std::string background_png_;
  uint64_t    background_shown_ = 0;   // the bench's background version it shows
};

}  // namespace bench
