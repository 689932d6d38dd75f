// An HTTP connection: requests read, answered through the routes.
#include "gaugebench/sessions.h"

#include <algorithm>

#include <boost/asio/buffer.hpp>

namespace bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// ---- HTTP ---------------------------------------------------------------------------

namespace {

// For answers that do not go through the routes. The body must be set before prepare_payload,
// which derives Content-Length from it; 11 is HTTP/1.1.
http::response<http::string_body> PlainError(http::status status, const std::string& message) {
  http::response<http::string_body> response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = message + "\n";
  response.prepare_payload();
  return response;
}

}  // namespace

// A Beast parser takes one message, so each request gets a fresh one, while buffer_ stays because
// it may already hold the start of the next request.
void HttpSession::Read() {
  parser_.emplace();
  parser_->body_limit(kBodyLimit);
  parser_->header_limit(kHeaderLimit);
  // A connection being refused gets at most two seconds to send its request: a 10 s timeout
  // becomes 2 s, a 1 s timeout stays 1 s.
  Deadline(ticket_.refusing() ? std::min(hub_.limits().timeout, std::chrono::milliseconds(2000))
                              : hub_.limits().timeout);
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
}

void HttpSession::OnRead(beast::error_code ec) {
  // The parser stopped mid-message, so there is no request to release, and the unread rest rules
  // out keeping the connection.
  if (ec == http::error::body_limit) {
    Answer(PlainError(http::status::payload_too_large, "a request body of more than 128 KiB"), false);
    return;
  }
  if (ec == http::error::header_limit) {
    Answer(PlainError(http::status::request_header_fields_too_large, "request headers of more than 16 KiB"), false);
    return;
  }
  // With no new operation started, the last shared pointer to the session goes, and its socket
  // with it.
  if (ec) return;  // closed, timed out, or not HTTP: drop the connection
  HttpRequest request = parser_->release();
  if (ticket_.refusing()) {
    Answer(PlainError(http::status::service_unavailable, "too many connections open; try again"), false);
    return;
  }
  if (websocket::is_upgrade(request)) {
    if (request.target().substr(0, 3) == "/ws" && SocketAllowed(request)) {
      // The deadline acts on socket_, so it is cancelled before the socket moves away. The ticket
      // moves along, and this session starts nothing more.
      timer_.cancel();
      auto socket = std::make_shared<WebSocketSession>(std::move(socket_), hub_, std::move(ticket_));
      socket->Accept(std::move(request));
      return;
    }
    Answer(PlainError(http::status::forbidden, "refused"), false);
    return;
  }
  Request plain{std::string(request.method_string()), std::string(request.target()),
                std::string(request[http::field::host]), std::string(request["X-Bench-Token"]),
                std::move(request.body()), ""};
  // The first of two Host or token headers is not taken for the request's
  // word: it is refused.
  if (request.count(http::field::host) > 1) plain.repeated = "Host";
  else if (request.count("X-Bench-Token") > 1) plain.repeated = "X-Bench-Token";
  bool keep = request.keep_alive();
  Answer(Response(request, hub_.routes().Handle(plain)), keep);
}

// A WebSocket is not held to the same-origin rule: it must come from the
// page and carry the token.
bool HttpSession::SocketAllowed(const HttpRequest& r) const {
  // operator[] yields only the first of repeated headers, hence the counts. The target must match
  // whole: "/wsx" passes the prefix test in OnRead but fails here.
  const Routes& routes = hub_.routes();
  return r.count(http::field::host) == 1 && r[http::field::host] == routes.host() &&
         r.count(http::field::origin) == 1 && r[http::field::origin] == "http://" + routes.host() &&
         r.target() == "/ws?token=" + routes.token();
}

HttpSession::HttpResponse HttpSession::Response(const HttpRequest& request, Reply reply) const {
  HttpResponse response{http::status(reply.status), request.version()};
  response.set(http::field::content_type, reply.type);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy",
               "default-src 'self'; connect-src 'self' ws://" + hub_.routes().host() +
                   "; img-src 'self' blob:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
  response.body() = std::move(reply.body);
  response.prepare_payload();
  return response;
}

// async_write only refers to the message, so response_ keeps it alive until the write ends. The
// new deadline covers the write.
void HttpSession::Answer(HttpResponse response, bool keep) {
  response.keep_alive(keep);
  response_ = std::make_shared<HttpResponse>(std::move(response));
  Deadline(hub_.limits().timeout);
  http::async_write(socket_, *response_, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
    if (ec) return;
    if (keep) self->Read();
    else self->Drain();
  });
}

// Setting the expiry cancels the previous wait, so one deadline holds at a time. The weak pointer
// keeps the timer from prolonging the session; closing the socket makes its pending operation
// fail, which ends the chain.
void HttpSession::Deadline(std::chrono::milliseconds after) {
  timer_.expires_after(after);
  timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
    if (ec) return;  // cancelled or moved on
    if (auto self = weak.lock()) {
      beast::error_code ignored;
      self->socket_.close(ignored);
    }
  });
}

// Closing with unread input can reset the connection and lose the answer, for instance while an
// oversized body is still arriving. So only the sending side is shut, and input is discarded under
// one deadline of at most a second, which DrainSome does not renew.
void HttpSession::Drain() {
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  Deadline(std::min(hub_.limits().timeout, std::chrono::milliseconds(1000)));
  DrainSome();
}

// Repeats until the client closes or the deadline does; scrap_ is overwritten each time.
void HttpSession::DrainSome() {
  socket_.async_read_some(asio::buffer(scrap_), [self = shared_from_this()](beast::error_code ec, size_t) {
    if (!ec) self->DrainSome();
  });
}

}  // namespace bench
