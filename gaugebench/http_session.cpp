// An HTTP connection: requests read, answered through the routes.
#include "gaugebench/sessions.h"

namespace bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// ---- HTTP ---------------------------------------------------------------------------

namespace {

http::response<http::string_body> PlainError(http::status status, const std::string& message) {
  http::response<http::string_body> response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = message + "\n";
  response.prepare_payload();
  return response;
}

}  // namespace

void HttpSession::Read() {
  parser_.emplace();
  parser_->body_limit(kBodyLimit);
  parser_->header_limit(16 * 1024);
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
}

void HttpSession::OnRead(beast::error_code ec) {
  if (ec == http::error::body_limit) {
    Answer(PlainError(http::status::payload_too_large, "a request body of more than 128 KiB"), false);
    return;
  }
  if (ec) return;  // closed, or not HTTP: drop the connection
  HttpRequest request = parser_->release();
  if (websocket::is_upgrade(request)) {
    if (request.target().substr(0, 3) == "/ws" && SocketAllowed(request)) {
      auto socket = std::make_shared<WebSocketSession>(std::move(socket_), hub_);
      socket->Accept(std::move(request));
      return;
    }
    Answer(PlainError(http::status::forbidden, "refused"), false);
    return;
  }
  Request plain{std::string(request.method_string()), std::string(request.target()),
                std::string(request[http::field::host]), std::string(request["X-Bench-Token"]),
                std::move(request.body())};
  bool keep = request.keep_alive();
  Answer(Response(request, hub_.routes().Handle(plain)), keep);
}

// A WebSocket is not held to the same-origin rule: it must come from the
// page and carry the token.
bool HttpSession::SocketAllowed(const HttpRequest& r) const {
  const Routes& routes = hub_.routes();
  return r[http::field::host] == routes.host() && r[http::field::origin] == "http://" + routes.host() &&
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

void HttpSession::Answer(HttpResponse response, bool keep) {
  response.keep_alive(keep);
  response_ = std::make_shared<HttpResponse>(std::move(response));
  http::async_write(socket_, *response_, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
    if (ec || !keep) {
      beast::error_code ignored;
      self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    self->Read();
  });
}

}  // namespace bench
