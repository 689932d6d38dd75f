/*
** gaugebench -- the gauge modules live in a browser page: loaded into the
** stand-in host, run at the panel's frame rate, clicked and fed simulated
** data from the page.
**
**   gaugebench [--modules DIR] [--panel PANEL.CFG [--window NN]]
**              [--scene FILE]... [--set TOKEN=NUMBER]... [--set-int TOKEN=N]...
**              [--port N] [--fps N] [--repeat-frames N] [--no-browser]
**
** Loads the gauges into one stand-in host and serves a page on
** http://127.0.0.1:PORT/ (PORT 8098 unless given; 0 picks a free one), which
** it opens in the default browser unless --no-browser is given.  The address
** goes to standard output as "gaugebench: serving http://127.0.0.1:PORT/".
** Ctrl-C (or closing the console) stops it.
**
** --modules DIR     where the module files are (.gau in the Windows build,
**                   .so natively); by default the first of the program's
**                   folder, gauges/ beside it (the release's layout) and the
**                   folder above that holds them.
** --panel FILE      lay the gauges out as a window section of this panel
**                   configuration lays them out: its file= background bitmap
**                   (beside the configuration), size_mm=, and each
**                   gaugeNN=NAME,X,Y[,WIDTH] line; a gauge without a width is
**                   drawn its millimetres against size_mm wide.  Gauges not
**                   in DIR are listed on the page as missing.  Without
**                   --panel, all eight gauges of the pack stand side by side.
** --window NN       the window section, [WindowNN]; 00 unless given.
** --scene FILE      a scene file (the gaugeview commands) the page can play
**                   step by step or run; may be given more than once.
** --set TOKEN=NUMBER, --set-int TOKEN=N
**                   a simulator variable's value before the gauges start (a
**                   float64, or a 32-bit integer such as the radio's BCD
**                   words); TOKEN and N decimal or 0x-hexadecimal.
** --fps N           panel frames a second, 18 unless given (1 to 60).
** --repeat-frames N frames between two repeats of a held mouse button (4).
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
** header names that address and port.  Changes are POST requests carrying
** the page's token in the X-Bench-Token header (the WebSocket carries it in
** its address); the token is made afresh at every start and only the served
** page holds it.  The only file it writes is the boost table file above;
** the boost gauge itself writes its report beside it.  The page shows the
** table checker's warnings for that file: the checker runs the gauge's own
** reader on a copy, in a hidden folder it makes in the bench's folder and
** removes again at once.
**
** Exit status: 0 when stopped, 1 when the panel cannot be set up or the port
** cannot be opened, 2 for a usage error.
*/
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <boost/json/src.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

#include "cli/cli.h"
#include "gaugebench/assets.h"
#include "gaugebench/bench.h"
#include "ostrel/version.h"
#include "turvane_check/checker.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = asio::ip::tcp;

constexpr size_t kBodyLimit = 128 * 1024;

// The pictures go out as PNG files whose image data is stored, not
// compressed.  On the loopback the larger files cost nothing, where
// compressing a gauge's frame took longer than a frame period (under the
// sanitizers several), and requests and frames all run on the server's one
// thread: while it compressed, the panel's clock fell behind.
void PutBig32(std::string& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  const uint32_t* t = table.data();
  uint32_t c = 0xffffffffu;
  for (const uint8_t* end = p + n; p != end; ++p) c = t[(c ^ *p) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t Adler32(const uint8_t* p, size_t n) {
  uint32_t a = 1, b = 0;
  while (n > 0) {
    // 5,552 bytes at most between reductions keep b within 32 bits.
    size_t run = std::min<size_t>(n, 5552);
    n -= run;
    for (const uint8_t* end = p + run; p != end; ++p) {
      a += *p;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

// Appends a chunk: its length, then its type and data, then their CRC.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, uint32_t(data.size()));
  size_t from = out.size();
  out.append(type, 4);
  out += data;
  PutBig32(out, Crc32(reinterpret_cast<const uint8_t*>(out.data()) + from, out.size() - from));
}

std::string Png(const host::Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  // Each row: filter type 0 (none), then the row's RGB bytes.
  const size_t w = size_t(image.width), h = size_t(image.height), row = w * 3 + 1;
  if (image.pixels.size() != w * h) return {};
  std::vector<uint8_t> raw(row * h);
  const host::Rgb* pixel = image.pixels.data();
  for (size_t y = 0; y < h; ++y) {
    uint8_t* q = raw.data() + y * row;
    *q++ = 0;
    for (size_t x = 0; x < w; ++x, ++pixel) {
      *q++ = pixel->r;
      *q++ = pixel->g;
      *q++ = pixel->b;
    }
  }
  // A zlib stream of stored deflate blocks (at most 65,535 bytes each),
  // closed by the Adler-32 of the raw bytes.
  std::string z("\x78\x01", 2);
  z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  for (size_t at = 0; at < raw.size();) {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const char block[5] = {char(at + n == raw.size() ? 1 : 0),  // the last block says so
                           char(n), char(n >> 8), char(~n), char(~n >> 8)};
    z.append(block, 5);
    z.append(reinterpret_cast<const char*>(raw.data()) + at, n);
    at += n;
  }
  PutBig32(z, Adler32(raw.data(), raw.size()));

  std::string out("\x89PNG\r\n\x1a\n", 8);
  out.reserve(z.size() + 64);
  std::string header;
  PutBig32(header, uint32_t(w));
  PutBig32(header, uint32_t(h));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", "");
  return out;
}

// The table checker's word on the boost table file.  It runs the gauge's own
// reader in a scratch folder it makes inside the bench's folder, and makes
// that folder the current directory while it reads; that is safe here
// because frames and requests all run on the server's one thread, so no
// gauge reads the real gauges/ folder meanwhile.
std::vector<bench::TableWarning> CheckTable(const std::string& path, const std::string& scratch_parent) {
  turvane_check::FileCheck check = turvane_check::CheckFile(path, -1, scratch_parent);
  std::vector<bench::TableWarning> out;
  if (check.state != turvane_check::FileState::kRead) out.push_back({-1, 0, 0, check.error});
  for (const turvane_check::Warning& w : check.warnings) out.push_back({w.table, w.line, w.column, w.text});
  return out;
}

std::string NewToken() {
  std::random_device random;
  std::string token;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += digits[random() % 16];
  return token;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// ---- what the page reads ---------------------------------------------------------

const char* KindName(bench::ControlKind k) {
  switch (k) {
    case bench::ControlKind::kNumber: return "number";
    case bench::ControlKind::kSwitch: return "switch";
    case bench::ControlKind::kFrequency: return "frequency";
    case bench::ControlKind::kEngineWord: return "engine";
  }
  return "";
}

json::object Layout(bench::Bench& b) {
  json::array gauges;
  for (const bench::Gauge& g : b.gauges()) {
    gauges.push_back(json::object{{"name", g.name},
                                  {"x", g.px},
                                  {"y", g.py},
                                  {"width", g.pw},
                                  {"height", g.ph},
                                  {"scale", g.scale},
                                  {"missing", g.missing}});
  }
  json::array groups;
  for (const bench::ControlGroup& group : b.groups()) {
    json::array controls;
    for (const bench::Control& c : group.controls)
      controls.push_back(json::object{{"id", c.id},       {"kind", KindName(c.kind)}, {"token", Hex(c.token)},
                                      {"label", c.label}, {"unit", c.unit},           {"min", c.min},
                                      {"max", c.max},     {"step", c.step},           {"readOnly", c.read_only}});
    groups.push_back(json::object{{"gauge", group.gauge}, {"title", group.title}, {"controls", controls}});
  }
  json::array failures;
  for (uint32_t key : b.failure_keys()) {
    json::array names;
    for (const bench::Gauge& g : b.gauges()) {
      if (!g.module || !g.module->installed()) continue;
      bool lists = false;
      for (const host::Element* e : g.module->elements())
        for (const frame::FailureRecord* f = e->record->failures; f && f->key; ++f) lists = lists || f->key == key;
      if (lists) names.push_back(json::string(g.name));
    }
    failures.push_back(json::object{{"key", key}, {"gauges", names}});
  }
  json::array scenes;
  for (const bench::Scene& s : b.scenes()) scenes.push_back(json::string(s.name));
  return json::object{{"title", b.panel_title()}, {"warning", b.warning()}, {"width", b.width()},
                      {"height", b.height()},
                      {"gauges", gauges},         {"groups", groups},        {"failures", failures},
                      {"scenes", scenes},         {"version", OSTREL_VERSION}};
}

json::object State(bench::Bench& b, uint64_t log_since) {
  json::array gauges;
  for (const bench::Gauge& g : b.gauges())
    gauges.push_back(json::object{{"version", g.version}, {"error", g.error}});
  json::object values;
  for (const bench::ControlGroup& group : b.groups())
    for (const bench::Control& c : group.controls) values[c.id] = b.ControlValue(c);
  json::array log;
  uint64_t first = b.log_total() - b.log().size();
  for (size_t i = 0; i < b.log().size(); ++i) {
    if (first + i < log_since) continue;
    const bench::LoggedEvent& e = b.log()[i];
    log.push_back(json::object{{"n", first + i},
                               {"time", e.seconds},
                               {"frame", e.frame},
                               {"event", Hex(e.event)},
                               {"argument", e.argument},
                               {"name", bench::Bench::EventName(e.event)},
                               {"fromArea", e.from_area},
                               {"gauge", e.gauge}});
  }
  json::object failures;
  for (uint32_t key : b.failure_keys()) failures[std::to_string(key)] = b.FailureActive(key);
  json::object named;
  for (const auto& [name, text] : b.NamedVariables()) named[name] = text;
  json::array climb;
  for (const bench::ClimbPoint& p : b.climb())
    climb.push_back(json::object{{"altitude", p.altitude}, {"word", p.word}, {"written", p.written}});
  json::array scenes;
  for (const bench::Scene& s : b.scenes())
    scenes.push_back(json::object{{"name", s.name},
                                  {"next", s.next},
                                  {"length", s.commands.size()},
                                  {"running", s.running},
                                  {"gauge", s.current_gauge},
                                  {"caption", s.caption},
                                  {"error", s.error},
                                  {"line", s.next < s.commands.size() ? s.commands[s.next].line : 0}});
  return json::object{{"frame", b.frame()},     {"revision", b.revision()}, {"gauges", gauges},
                      {"values", values},       {"log", log},               {"logTotal", b.log_total()},
                      {"failures", failures},   {"named", named},           {"climb", climb},
                      {"climbing", b.climbing()}, {"scenes", scenes}};
}

json::object GaugeDetail(bench::Bench& b, size_t index) {
  const bench::Gauge& g = b.gauges().at(index);
  json::array elements;
  json::array areas;
  if (g.module && g.module->installed()) {
    static const char* kKinds[] = {"static image", "needle", "string", "?", "icon"};
    for (const host::Element* e : g.module->elements()) {
      json::object o{{"kind", kKinds[e->kind() <= 4 ? int(e->kind()) : 3]},
                     {"bitmap", e->record->bitmap},
                     {"hidden", e->hidden()}};
      if (e->kind() == frame::kNeedle) {
        o["value"] = e->value;
        o["target"] = e->target;
        o["direction"] = e->direction;
      } else if (e->kind() == frame::kIcon) {
        o["icon"] = e->icon_index;
      } else if (e->kind() == frame::kString) {
        o["text"] = e->text;
      }
      elements.push_back(o);
    }
    for (const host::Area& a : g.module->areas())
      areas.push_back(json::object{{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height},
                                   {"cursor", a.record->cursor}, {"help", Hex(a.record->help)}});
  }
  return json::object{{"name", g.name},         {"path", g.path},   {"error", g.error}, {"missing", g.missing},
                      {"gaugeName", g.module ? g.module->gauge_name() : ""},
                      {"elements", elements},   {"areas", areas}};
}

// ---- the server --------------------------------------------------------------------

class Server;

class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(tcp::socket socket, Server& server) : ws_(std::move(socket)), server_(server) {}
  void Accept(http::request<http::string_body> request);
  void Send(std::string message);

 private:
  void Read();
  void Write();
  websocket::stream<tcp::socket> ws_;
  Server& server_;
  beast::flat_buffer buffer_;
  std::string writing_, pending_;
  bool busy_ = false, has_pending_ = false;
};

class Server {
 public:
  Server(asio::io_context& io, bench::Bench& bench, unsigned short port, int fps)
      : io_(io), bench_(bench), acceptor_(io), timer_(io), token_(NewToken()),
        period_(std::chrono::microseconds(1000000 / fps)) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(false));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }

  unsigned short port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& host() const { return host_; }
  bench::Bench& bench() { return bench_; }

  void Run() {
    Accept();
    next_ = std::chrono::steady_clock::now();
    Tick();
  }

  void Forget(Socket* s) {
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it)
      if (it->lock().get() == s || it->expired()) {
        sockets_.erase(it);
        return;
      }
  }
  void Keep(const std::shared_ptr<Socket>& s) {
    sockets_.push_back(s);
    s->Send(Notice());
  }

  http::response<http::string_body> Handle(const http::request<http::string_body>& request);

 private:
  void Accept();
  void Tick() {
    bench_.Step();
    Broadcast();
    next_ += period_;
    auto now = std::chrono::steady_clock::now();
    if (next_ < now - period_ * 4) next_ = now;  // fell behind: do not race to catch up
    timer_.expires_at(next_);
    timer_.async_wait([this](beast::error_code ec) {
      if (!ec) Tick();
    });
  }
  // What the page needs to know to fetch: each gauge's picture version and
  // the state revision.
  std::string Notice() {
    json::array versions;
    for (const bench::Gauge& g : bench_.gauges()) versions.push_back(g.version);
    return json::serialize(json::object{{"frame", bench_.frame()},
                                        {"revision", bench_.revision()},
                                        {"versions", versions}});
  }
  void Broadcast() {
    uint64_t sum = bench_.revision();
    for (const bench::Gauge& g : bench_.gauges()) sum = sum * 31 + g.version;
    if (sum == last_sum_) return;
    last_sum_ = sum;
    std::string notice = Notice();
    for (auto it = sockets_.begin(); it != sockets_.end();) {
      if (auto s = it->lock()) {
        s->Send(notice);
        ++it;
      } else {
        it = sockets_.erase(it);
      }
    }
  }

  asio::io_context& io_;
  bench::Bench& bench_;
  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::string token_, host_;
  unsigned short port_ = 0;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_;
  std::vector<std::weak_ptr<Socket>> sockets_;
  uint64_t last_sum_ = 0;
  std::map<size_t, std::pair<uint64_t, std::string>> png_cache_;
  std::string background_png_;
  friend class Session;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : socket_(std::move(socket)), server_(server) {}
  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(16 * 1024);
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      Answer(Error(http::status::payload_too_large, "a request body of more than 128 KiB"), false);
      return;
    }
    if (ec) return;  // closed, or not HTTP: drop the connection
    http::request<http::string_body> request = parser_->release();
    if (websocket::is_upgrade(request)) {
      if (request.target().substr(0, 3) == "/ws" && Allowed(request, true)) {
        auto socket = std::make_shared<Socket>(std::move(socket_), server_);
        socket->Accept(std::move(request));
        return;
      }
      Answer(Error(http::status::forbidden, "refused"), false);
      return;
    }
    bool keep = request.keep_alive();
    Answer(server_.Handle(request), keep);
  }

  bool Allowed(const http::request<http::string_body>& r, bool socket) {
    if (r[http::field::host] != server_.host()) return false;
    if (!socket) return true;
    // A WebSocket is not held to the same-origin rule: it must come from
    // the page and carry the token.
    std::string target(r.target());
    return r[http::field::origin] == "http://" + server_.host() &&
           target == "/ws?token=" + server_.token();
  }

  http::response<http::string_body> Error(http::status status, const std::string& message) {
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = message + "\n";
    response.prepare_payload();
    return response;
  }

  void Answer(http::response<http::string_body> response, bool keep) {
    response.keep_alive(keep);
    response_ = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(socket_, *response_, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
      if (ec || !keep) {
        beast::error_code ignored;
        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->Read();
    });
  }

  tcp::socket socket_;
  Server& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<http::response<http::string_body>> response_;
};

void Server::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), *this)->Read();
    Accept();
  });
}

void Socket::Accept(http::request<http::string_body> request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(4096);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->server_.Keep(self);
    self->Read();
  });
}

void Socket::Read() {
  // The page sends nothing the bench acts on; reading keeps the socket
  // answering pings and notices the close.
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) {
      self->server_.Forget(self.get());
      return;
    }
    self->buffer_.consume(self->buffer_.size());
    self->Read();
  });
}

// Notices are states, not a history: while one is being written only the
// latest waiting one is kept.
void Socket::Send(std::string message) {
  if (busy_) {
    pending_ = std::move(message);
    has_pending_ = true;
    return;
  }
  writing_ = std::move(message);
  Write();
}

void Socket::Write() {
  busy_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(writing_), [self = shared_from_this()](beast::error_code ec, size_t) {
    self->busy_ = false;
    if (ec) return;
    if (self->has_pending_) {
      self->has_pending_ = false;
      self->writing_ = std::move(self->pending_);
      self->Write();
    }
  });
}

// ---- requests ------------------------------------------------------------------------

struct Reply {
  http::status status = http::status::ok;
  std::string type = "application/json";
  std::string body;
};

Reply Json(const json::value& v) { return {http::status::ok, "application/json", json::serialize(v)}; }
Reply Fail(http::status s, const std::string& message) {
  return {s, "application/json", json::serialize(json::object{{"error", message}})};
}

// The number a request names, finite and not absurd; anything else is refused.
double NumberField(const json::object& o, const char* name) {
  const json::value* v = o.if_contains(name);
  if (!v || !v->is_number()) throw bench::BadRequest(std::string("\"") + name + "\" must be a number");
  double d = v->to_number<double>();
  if (!std::isfinite(d) || std::fabs(d) > 1e9) throw bench::BadRequest(std::string("\"") + name + "\" is out of range");
  return d;
}

std::string StringField(const json::object& o, const char* name) {
  const json::value* v = o.if_contains(name);
  if (!v || !v->is_string()) throw bench::BadRequest(std::string("\"") + name + "\" must be a string");
  return std::string(v->as_string());
}

std::map<std::string, std::string> Query(std::string_view target) {
  std::map<std::string, std::string> q;
  size_t mark = target.find('?');
  if (mark == std::string_view::npos) return q;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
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
  if (it == q.end()) throw bench::BadRequest(std::string("missing ") + name);
  char* end = nullptr;
  double d = std::strtod(it->second.c_str(), &end);
  if (it->second.empty() || *end || !std::isfinite(d)) throw bench::BadRequest(std::string("bad ") + name);
  return d;
}

size_t GaugeIndex(bench::Bench& b, const std::string& text) {
  char* end = nullptr;
  unsigned long i = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || i >= b.gauges().size()) throw bench::BadRequest("no gauge " + text);
  return i;
}

json::object HitJson(const bench::Bench::Hit& h, bench::Bench& b) {
  return json::object{{"gauge", h.gauge},
                      {"name", h.gauge >= 0 ? b.gauges()[h.gauge].name : ""},
                      {"area", h.area},
                      {"cursor", h.cursor},
                      {"help", h.help ? Hex(h.help) : ""}};
}

http::response<http::string_body> Server::Handle(const http::request<http::string_body>& request) {
  Reply reply;
  std::string target(request.target());
  std::string path = target.substr(0, target.find('?'));
  try {
    if (request[http::field::host] != host_) {
      reply = Fail(http::status::forbidden, "refused: this server answers only to " + host_);
    } else if (request.method() == http::verb::get || request.method() == http::verb::head) {
      if (path == "/") {
        std::string page(assets::Find("index.html")->text);
        size_t at = page.find("@TOKEN@");
        if (at != std::string::npos) page.replace(at, 7, token_);
        reply = {http::status::ok, "text/html; charset=utf-8", page};
      } else if (path.rfind("/assets/", 0) == 0) {
        const assets::Asset* a = assets::Find(path.substr(8));
        if (!a) throw std::out_of_range("no such asset");
        reply = {http::status::ok, a->type, std::string(a->text)};
      } else if (path == "/background.png") {
        // The background never changes: encoded at the first page load,
        // and every later load gets the same bytes.
        if (background_png_.empty()) background_png_ = Png(bench_.background());
        reply = {http::status::ok, "image/png", background_png_};
      } else if (path.rfind("/frame/", 0) == 0 && path.size() > 11 && path.substr(path.size() - 4) == ".png") {
        size_t i = GaugeIndex(bench_, path.substr(7, path.size() - 11));
        const bench::Gauge& g = bench_.gauges()[i];
        auto& cached = png_cache_[i];
        if (cached.first != g.version || cached.second.empty()) cached = {g.version, Png(g.picture)};
        reply = {http::status::ok, "image/png", cached.second};
      } else if (path == "/api/layout") {
        reply = Json(Layout(bench_));
      } else if (path == "/api/state") {
        auto q = Query(target);
        uint64_t since = q.count("log") ? std::strtoull(q["log"].c_str(), nullptr, 10) : 0;
        reply = Json(State(bench_, since));
      } else if (path.rfind("/api/gauge/", 0) == 0) {
        reply = Json(GaugeDetail(bench_, GaugeIndex(bench_, path.substr(11))));
      } else if (path == "/api/hit") {
        auto q = Query(target);
        reply = Json(HitJson(bench_.HitTest(QueryNumber(q, "x"), QueryNumber(q, "y")), bench_));
      } else if (path == "/api/table") {
        json::array warnings;
        for (const bench::TableWarning& w : bench_.TableWarnings())
          warnings.push_back(json::object{{"table", w.table}, {"line", w.line}, {"column", w.column},
                                          {"text", w.text}});
        reply = Json(json::object{{"text", bench_.TableText()}, {"report", bench_.TableReport()},
                                  {"warnings", warnings}});
      } else {
        reply = Fail(http::status::not_found, "not found: " + path);
      }
    } else if (request.method() == http::verb::post) {
      if (request["X-Bench-Token"] != token_) {
        reply = Fail(http::status::forbidden, "refused: a change needs the page's token");
      } else {
        beast::error_code ec;
        json::value body = json::parse(request.body(), ec);
        if (ec || !body.is_object()) throw bench::BadRequest("the body must be a JSON object");
        const json::object& o = body.as_object();
        if (path == "/api/mouse") {
          std::string action = StringField(o, "action");
          if (action == "release") {
            bench_.Release();
            reply = Json(json::object{{"ok", true}});
          } else if (action == "press") {
            double x = NumberField(o, "x"), y = NumberField(o, "y");
            // A point on a gauge goes to the gauge's mouse areas, which may
            // have nothing there; a point off every gauge is a bad request.
            if (bench_.HitTest(x, y).gauge < 0) throw bench::BadRequest("no gauge at that point");
            reply = Json(HitJson(bench_.Press(x, y), bench_));
          } else {
            throw bench::BadRequest("a mouse action is press or release");
          }
        } else if (path == "/api/set") {
          bench_.SetControl(StringField(o, "id"), NumberField(o, "value"));
          reply = Json(json::object{{"ok", true}});
        } else if (path == "/api/failure") {
          double key = NumberField(o, "key");
          const json::value* active = o.if_contains("active");
          if (!active || !active->is_bool()) throw bench::BadRequest("\"active\" must be true or false");
          if (key < 0 || key != std::floor(key)) throw bench::BadRequest("a failure key is a whole number");
          bench_.SetFailure(uint32_t(key), active->as_bool());
          reply = Json(json::object{{"ok", true}});
        } else if (path == "/api/climb") {
          bench_.StartClimb(NumberField(o, "from"), NumberField(o, "to"), NumberField(o, "step"));
          reply = Json(json::object{{"ok", true}});
        } else if (path == "/api/scene") {
          double index = NumberField(o, "index");
          if (index < 0 || index != std::floor(index)) throw bench::BadRequest("no such scene");
          bench_.RunScene(size_t(index), StringField(o, "action"));
          reply = Json(json::object{{"ok", true}});
        } else if (path == "/api/table") {
          bench_.WriteTable(StringField(o, "text"));
          reply = Json(json::object{{"ok", true}});
        } else {
          reply = Fail(http::status::not_found, "not found: " + path);
        }
      }
    } else {
      reply = Fail(http::status::method_not_allowed, "GET or POST only");
    }
  } catch (const bench::BadRequest& e) {
    reply = Fail(http::status::bad_request, e.what());
  } catch (const std::out_of_range&) {
    reply = Fail(http::status::not_found, "not found: " + path);
  } catch (const std::exception& e) {
    reply = Fail(http::status::internal_server_error, e.what());
  }
  http::response<http::string_body> response{reply.status, request.version()};
  response.set(http::field::content_type, reply.type);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy",
               "default-src 'self'; connect-src 'self' ws://" + host_ + "; img-src 'self' blob:; "
               "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
  if (request.method() != http::verb::head) response.body() = std::move(reply.body);
  response.prepare_payload();
  return response;
}

// ---- the command line ---------------------------------------------------------------

const std::string kUsage = std::string(
    "usage: gaugebench [--modules DIR] [--panel PANEL.CFG [--window NN]] [--scene FILE]...\n"
    "                  [--set TOKEN=NUMBER]... [--set-int TOKEN=N]...\n"
    "                  [--port N] [--fps N] [--repeat-frames N] [--no-browser]\n"
    "Serves the gauges, live in the stand-in host, on http://127.0.0.1:PORT/.\n"
    "  --modules DIR      module folder (default: the program's, ../gauges or ..)\n"
    "  --panel FILE       lay out a panel configuration's window section\n"
    "  --window NN        which [WindowNN] (default 00)\n"
    "  --scene FILE       a scene file to play on the page (repeatable)\n"
    "  --set TOKEN=NUMBER, --set-int TOKEN=N\n"
    "                     a variable's value before the gauges start (repeatable)\n"
    "  --port N           port on 127.0.0.1 (default 8098; 0 picks a free one)\n"
    "  --fps N            panel frames a second (default 18)\n"
    "  --repeat-frames N  frames between repeats of a held button (default 4)\n"
    "  --no-browser       do not open the page in the default browser\n"
    "  --help, --version\n") + cli::kExitCodes;

bool HasModules(const std::filesystem::path& dir) {
  std::error_code ec;
#if defined(_WIN32)
  return std::filesystem::exists(dir / "Pelk.Ostrel_MPH.gau", ec);
#else
  return std::filesystem::exists(dir / "Pelk.Ostrel_MPH.so", ec);
#endif
}

void OpenBrowser(const std::string& url) {
#if defined(_WIN32)
  ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
  std::string command = "xdg-open '" + url + "' >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "gaugebench: could not open a browser; open %s\n", url.c_str());
#endif
}

}  // namespace

// A number of the command line: out of range or not a number is a usage error.
int64_t Whole(const std::string& text, int64_t low, int64_t high, const std::string& what) {
  try {
    return cli::Integer(text, low, high, what);
  } catch (const cli::Error& e) {
    throw cli::UsageError(e.what());
  }
}

int main(int argc, char** argv) {
  return cli::Run("gaugebench", [&]() -> int {
    bench::Bench::Options options;
    std::string module_dir;
    int64_t port = 8098, fps = 18;
    bool browser = true;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (cli::IsHelp(a)) return cli::PrintUsage(kUsage);
      if (cli::IsVersion(a)) return cli::PrintVersion("gaugebench");
      if (a == "--modules") module_dir = cli::OptionValue(argc, argv, i);
      else if (a == "--panel") options.panel_file = cli::OptionValue(argc, argv, i);
      else if (a == "--window") options.window = int(Whole(cli::OptionValue(argc, argv, i), 0, 99, a));
      else if (a == "--scene") options.scenes.push_back(cli::OptionValue(argc, argv, i));
      else if (a == "--port") port = Whole(cli::OptionValue(argc, argv, i), 0, 65535, a);
      else if (a == "--fps") fps = Whole(cli::OptionValue(argc, argv, i), 1, 60, a);
      else if (a == "--repeat-frames") options.repeat_frames = int(Whole(cli::OptionValue(argc, argv, i), 1, 1000, a));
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
        throw cli::UsageError("unknown option or argument " + a);
      }
    }
    if (module_dir.empty()) {
      // The release puts the tools in tools/ beside gauges/.
      std::error_code ec;
      std::filesystem::path self = std::filesystem::absolute(argv[0], ec).parent_path();
      module_dir = self.string();
      for (const std::filesystem::path& dir : {self, self.parent_path() / "gauges", self.parent_path()})
        if (HasModules(dir)) {
          module_dir = dir.string();
          break;
        }
    }
    options.module_dir = module_dir;

    bench::Bench bench(options);
    bench.table_checker = CheckTable;
    asio::io_context io;
    std::unique_ptr<Server> server;
    try {
      server = std::make_unique<Server>(io, bench, static_cast<unsigned short>(port), int(fps));
    } catch (const boost::system::system_error& e) {
      throw cli::Error("cannot serve on 127.0.0.1:" + std::to_string(port) + ": " + e.code().message());
    }
    std::string url = "http://" + server->host() + "/";
    std::printf("gaugebench: serving %s\n", url.c_str());
    if (!bench.warning().empty()) std::fprintf(stderr, "gaugebench: %s\n", bench.warning().c_str());
    for (const bench::Gauge& g : bench.gauges())
      if (!g.error.empty()) std::fprintf(stderr, "gaugebench: %s: %s\n", g.name.c_str(), g.error.c_str());
    std::fflush(stdout);
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) { io.stop(); });
    server->Run();
    if (browser) OpenBrowser(url);
    io.run();
    return cli::kExitOk;
  });
}
