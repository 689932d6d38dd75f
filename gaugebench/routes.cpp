#include "gaugebench/routes.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "gaugebench/assets.h"
#include "gaugebench/picture.h"
#include "gaugebench/views.h"

namespace bench {

namespace json = boost::json;

const Routes::Route Routes::kRoutes[] = {
    {"GET", "/", &Routes::Page},
    {"GET", "/assets/", &Routes::Asset},
    {"GET", "/background.png", &Routes::Background},
    {"GET", "/frame/", &Routes::Frame},                 // /frame/N.png
    {"GET", "/api/layout", &Routes::Layout},
    {"GET", "/api/state", &Routes::State},              // ?log=N: the log from entry N on
    {"GET", "/api/gauge/", &Routes::GaugeDetail},       // /api/gauge/N?layout=R
    {"GET", "/api/hit", &Routes::Hit},                  // ?x=X&y=Y&layout=R
    {"GET", "/api/table", &Routes::Table},
    {"POST", "/api/mouse", &Routes::Mouse},             // {"action", "x", "y", "layout": R}
    {"POST", "/api/set", &Routes::Set},
    {"POST", "/api/failure", &Routes::Failure},
    {"POST", "/api/climb", &Routes::Climb},
    {"POST", "/api/scene", &Routes::SceneAction},
    {"GET", "/api/record", &Routes::RecordState}, {"POST", "/api/record", &Routes::Record},   // record_routes.cpp
    {"POST", "/api/table", &Routes::SaveTable},         // {"text", "version": what the page read}
    {"POST", "/api/table/check", &Routes::CheckTable},  // {"text"}: warnings, nothing written
    {"GET", "/api/panel", &Routes::Panel},              // the panel editor (panel_routes.cpp)
    {"POST", "/api/panel/layout", &Routes::PanelLayout},
    {"POST", "/api/panel/save", &Routes::PanelSave},
    {"POST", "/api/panel/reload", &Routes::PanelReload},
    {"POST", "/api/panel/window", &Routes::PanelNewWindow},
};

Reply Json(const json::value& value) { return {200, "application/json", Serialize(value)}; }

namespace {

Reply Ok() { return Json(json::object{{"ok", true}}); }
Reply Fail(int status, const std::string& message) {
  return {status, "application/json", Serialize(json::object{{"error", message}})};
}

// The number a request names, finite and not absurd; anything else is refused.
double NumberField(const json::object& o, const char* name) {
  const json::value* v = o.if_contains(name);
  if (!v || !v->is_number()) throw BadRequest(std::string("\"") + name + "\" must be a number");
  double d = v->to_number<double>();
  // Exactly 1e9 still passes. Failure relies on this bound: a key that gets through fits in 32
  // bits.
  if (!std::isfinite(d) || std::fabs(d) > 1e9) throw BadRequest(std::string("\"") + name + "\" is out of range");
  return d;
}

// An empty string is accepted; only a missing field or one of another type is refused.
std::string StringField(const json::object& o, const char* name) {
  const json::value* v = o.if_contains(name);
  if (!v || !v->is_string()) throw BadRequest(std::string("\"") + name + "\" must be a string");
  return std::string(v->as_string());
}

// The parameters after the '?', taken literally: percent escapes are not decoded.
// "/api/hit?x=10&y=20" gives x as "10" and y as "20". A part without '=' is dropped, and a name
// given twice keeps its last value.
std::map<std::string, std::string> Query(std::string_view target) {
  std::map<std::string, std::string> q;
  size_t mark = target.find('?');
  if (mark == std::string_view::npos) return q;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    // Without a further '&', amp is npos and substr takes all that is left; the break below then
    // ends the loop.
    std::string_view pair = rest.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos) q[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return q;
}

double QueryNumber(const std::map<std::string, std::string>& q, const char* name) {
  auto it = q.find(name);
  if (it == q.end()) throw BadRequest(std::string("missing ") + name);
  char* end = nullptr;
  double d = std::strtod(it->second.c_str(), &end);
  // The whole text must be the number, so "12px" is refused at the 'p'. strtod also reads "inf"
  // and "nan", which the isfinite test turns away.
  if (it->second.empty() || *end || !std::isfinite(d)) throw BadRequest(std::string("bad ") + name);
  return d;
}

size_t GaugeIndex(const Bench& b, const std::string& text) {
  char* end = nullptr;
  unsigned long i = std::strtoul(text.c_str(), &end, 10);
  // The size test also catches a minus sign and overflow: strtoul turns "-1" and numbers too large
  // for it into ULONG_MAX, which is no gauge's index. "3x" fails because parsing stops at the 'x'.
  if (text.empty() || *end || i >= b.gauges().size()) throw BadRequest("no gauge " + text);
  return i;
}

// A request for a gauge (by its number, or by a point of the panel) may
// name the layout revision R the page made it by: once the layout has
// changed, that gauge may be gone or be another's, and the answer is only
// {"stale": true} with the revision now (an answer, not an error: the page
// drops it and lays out afresh).  A request naming no layout is taken as
// of the layout now.
std::optional<Reply> StaleLayout(const Bench& b, const std::string& target, const json::object* body) {
  uint64_t revision = 0;
  if (body) {
    if (!body->if_contains("layout")) return std::nullopt;
    double d = NumberField(*body, "layout");
    if (d < 0 || d != std::floor(d)) throw BadRequest("\"layout\" must be the layoutRevision the page read");
    revision = uint64_t(d);
  } else {
    auto q = Query(target);
    auto it = q.find("layout");
    if (it == q.end()) return std::nullopt;
    char* end = nullptr;
    revision = std::strtoull(it->second.c_str(), &end, 10);
    if (it->second.empty() || *end) throw BadRequest("bad layout");
  }
  if (revision == b.layout_revision()) return std::nullopt;
  return Json(json::object{{"stale", true}, {"layoutRevision", b.layout_revision()}});
}

bool Matches(const char* pattern, const std::string& path) {
  std::string_view p(pattern);
  // "/" ends in a slash too, but must match exactly: as a prefix it would take in every path.
  // "/assets/" matches "/assets/a.js" and also "/assets/" itself, which leaves the handler an
  // empty name.
  if (p.size() > 1 && p.back() == '/') return path.compare(0, p.size(), p) == 0;
  return path == p;
}

}  // namespace

Routes::Routes(Bench& bench, std::string host, std::string token)
    : bench_(bench), host_(std::move(host)), token_(std::move(token)) {}

// The refusals come in a fixed order: repeated header, host, method, token. A POST's body is
// parsed only after all four, and the route is looked up last, so a POST to an unknown path with a
// broken body gets 400 and not 404.
Reply Routes::Handle(const Request& request) {
  std::string path = request.target.substr(0, request.target.find('?'));
  Reply reply;
  // The first matching catch wins, so the one for std::exception has to stay last:
  // std::out_of_range derives from it, and a 404 would become a 500.
  try {
    const bool get = request.method == "GET" || request.method == "HEAD";
    // Declared outside the branch that fills it, because the Call given to the handler points into
    // it.
    json::value body;
    if (!request.repeated.empty()) {
      reply = Fail(400, "refused: the request gives its " + request.repeated + " header more than once");
    } else if (request.host != host_) {
      reply = Fail(403, "refused: this server answers only to " + host_);
    } else if (!get && request.method != "POST") {
      reply = Fail(405, "GET or POST only");
    } else if (!get && request.token != token_) {
      reply = Fail(403, "refused: a change needs the page's token");
    } else {
      if (!get) {
        boost::system::error_code ec;
        body = json::parse(request.body, ec);
        if (ec || !body.is_object()) throw BadRequest("the body must be a JSON object");
      }
      const Route* route = nullptr;
      for (const Route& r : kRoutes)
        if ((get ? "GET" : "POST") == std::string_view(r.method) && Matches(r.path, path)) {
          route = &r;
          break;
        }
      if (!route) throw std::out_of_range("no route");
      // Handlers behind POST rows use c.body without a null test. That holds because a POST gets
      // here only with an object, so such a handler must not be put behind a GET row.
      reply = (this->*route->handler)(Call{request, path, get ? nullptr : &body.as_object()});
    }
  } catch (const BadRequest& e) {
    reply = Fail(400, e.what());
  } catch (const std::out_of_range&) {
    reply = Fail(404, "not found: " + path);
  } catch (const std::exception& e) {
    reply = Fail(500, e.what());
  }
  // HEAD runs the same handler as GET and loses its body only here, so error replies are emptied
  // as well.
  if (request.method == "HEAD") reply.body.clear();
  return reply;
}

// ---- what the page reads ----------------------------------------------------------

// The page with its token, and the panel's size, so that the panel's place
// is laid out before anything else is fetched.
Reply Routes::Page(const Call&) {
  std::string page(assets::Find("index.html")->text);
  std::string title;
  // The title is text going into markup: the characters that could open a tag or an entity, or
  // close a double-quoted attribute, are written as entities.
  for (char c : bench_.panel_title()) {
    switch (c) {
      case '<': title += "&lt;"; break;
      case '>': title += "&gt;"; break;
      case '&': title += "&amp;"; break;
      case '"': title += "&quot;"; break;
      default: title += c;
    }
  }
  // The title goes in last, so a title that happens to contain "@TOKEN@" is shown as it stands and
  // not filled in.
  for (const auto& [mark, text] : {std::pair<std::string, std::string>{"@TOKEN@", token_},
                                   {"@WIDTH@", std::to_string(bench_.width())},
                                   {"@HEIGHT@", std::to_string(bench_.height())},
                                   {"@TITLE@", title}}) {
    // The search goes on behind the inserted text. A title containing "@TITLE@" would otherwise be
    // replaced without end.
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + text.size()))
      page.replace(at, mark.size(), text);
  }
  return {200, "text/html; charset=utf-8", page};
}

Reply Routes::Asset(const Call& c) {
  const assets::Asset* a = assets::Find(c.path.substr(8));
  if (!a) throw std::out_of_range("no such asset");
  return {200, a->type, std::string(a->text)};
}

// The background changes only when a new window is given its bitmap:
// encoded once for each, and every later load gets the same bytes.
Reply Routes::Background(const Call&) {
  // The empty test is for the first request: background_shown_ starts at 0, which alone could pass
  // for a match before anything is encoded.
  if (background_png_.empty() || background_shown_ != bench_.background_version()) {
    background_png_ = host::EncodePng(bench_.background());
    background_shown_ = bench_.background_version();
  }
  return {200, "image/png", background_png_};
}

Reply Routes::Frame(const Call& c) {
  const std::string& path = c.path;
  if (path.size() <= 11 || path.compare(path.size() - 4, 4, ".png") != 0) throw std::out_of_range("no frame");
  // "/frame/" is 7 characters and ".png" 4, so for "/frame/12.png", 13 long, the index is the 2
  // characters from position 7. The size test above refuses "/frame/.png", which is 11 long.
  size_t i = GaugeIndex(bench_, path.substr(7, path.size() - 11));
  const Gauge& g = bench_.gauges()[i];
  auto& cached = png_cache_[i];
  // A gauge is encoded again only when its version has moved on. An entry just made by the map has
  // version 0 and no bytes, hence the second test.
  if (cached.first != g.version || cached.second.empty()) cached = {g.version, host::EncodePng(g.picture)};
  return {200, "image/png", cached.second};
}

Reply Routes::Layout(const Call&) { return Json(LayoutView(bench_)); }

Reply Routes::State(const Call& c) {
  auto q = Query(c.request.target);
  // Without log, or with text that is no number, this is 0 and the reply holds the whole log still
  // kept.
  uint64_t since = q.count("log") ? std::strtoull(q["log"].c_str(), nullptr, 10) : 0;
  return Json(StateView(bench_, since));
}

Reply Routes::GaugeDetail(const Call& c) {
  if (auto stale = StaleLayout(bench_, c.request.target, nullptr)) return *stale;
  return Json(GaugeView(bench_, GaugeIndex(bench_, c.path.substr(11))));
}

Reply Routes::Hit(const Call& c) {
  if (auto stale = StaleLayout(bench_, c.request.target, nullptr)) return *stale;
  auto q = Query(c.request.target);
  return Json(HitView(bench_, bench_.HitTest(QueryNumber(q, "x"), QueryNumber(q, "y"))));
}

Reply Routes::Table(const Call&) { return Json(TableView(bench_)); }

// ---- changes ----------------------------------------------------------------------

Reply Routes::Mouse(const Call& c) {
  const json::object& o = *c.body;
  std::string action = StringField(o, "action");
  if (action == "release") {
    bench_.Release();
    return Ok();
  }
  if (action != "press" && action != "click") throw BadRequest("a mouse action is press, release or click");
  if (auto stale = StaleLayout(bench_, c.request.target, c.body)) return *stale;
  double x = NumberField(o, "x"), y = NumberField(o, "y");
  // A point on a gauge goes to the gauge's mouse areas, which may have
  // nothing there; a point off every gauge is a bad request.
  const Bench::Hit hit = bench_.Press(x, y);
  if (hit.gauge < 0) throw BadRequest("no gauge at that point");
  Reply reply = Json(HitView(bench_, hit));
  // A click (the page's keyboard) lets go at once: an area that repeats
  // while held sends its event once.
  if (action == "click") bench_.Release();
  return reply;
}

Reply Routes::Set(const Call& c) {
  bench_.SetControl(StringField(*c.body, "id"), NumberField(*c.body, "value"));
  return Ok();
}

Reply Routes::Failure(const Call& c) {
  const json::object& o = *c.body;
  double key = NumberField(o, "key");
  const json::value* active = o.if_contains("active");
  if (!active || !active->is_bool()) throw BadRequest("\"active\" must be true or false");
  if (key < 0 || key != std::floor(key)) throw BadRequest("a failure key is a whole number");
  // The cast loses nothing: the key is whole, not negative and at most 1e9, below the 4294967295 a
  // uint32_t holds.
  bench_.SetFailure(uint32_t(key), active->as_bool());
  return Ok();
}

Reply Routes::Climb(const Call& c) {
  const json::object& o = *c.body;
  // All three numbers are read before StartClimb runs, so a bad field leaves the bench as it was.
  bench_.StartClimb(NumberField(o, "from"), NumberField(o, "to"), NumberField(o, "step"));
  return Ok();
}

Reply Routes::SceneAction(const Call& c) {
  double index = NumberField(*c.body, "index");
  // Checked before the cast, since converting a negative double to an unsigned type is undefined.
  if (index < 0 || index != std::floor(index)) throw BadRequest("no such scene");
  bench_.RunScene(size_t(index), StringField(*c.body, "action"));
  return Ok();
}

// A save names the version of the file the page read: when the file has
// changed since (another page, another editor), nothing is written, and the
// answer says so (an outcome the page offers a choice for, not an error).
Reply Routes::SaveTable(const Call& c) {
  const std::string text = StringField(*c.body, "text");
  // The version is optional: a save without one overwrites whatever the file holds now.
  if (c.body->if_contains("version")) {
    const std::string read = StringField(*c.body, "version"), now = TableVersion(bench_.TableText());
    if (read != now)
      return Json(json::object{{"ok", false},
                               {"changed", true},
                               {"error", "turvane.cfg changed on disk since the page read it: not saved"},
                               {"version", now}});
  }
  bench_.WriteTable(text);
  return Ok();
}

Reply Routes::CheckTable(const Call& c) {
  return Json(json::object{{"warnings", WarningsView(bench_.CheckTableText(StringField(*c.body, "text")))}});
}

}  // namespace bench
