// The connections: an HTTP session reads requests and answers them through
// the routes; a page's WebSocket, taken over from an HTTP session, carries
// the notices of new frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "gaugebench/routes.h"

namespace bench {

class WebSocketSession;

// What the sessions share: the routes and the open WebSockets.
class Hub {
 public:
  explicit Hub(Routes& routes) : routes_(routes) {}
  Routes& routes() { return routes_; }
  // A WebSocket that is open, told the latest notice at once.
  void Keep(const std::shared_ptr<WebSocketSession>& socket);
  void Forget(WebSocketSession* socket);
  void Broadcast(const std::string& notice);
  // The notice a new WebSocket gets first.
  std::function<std::string()> notice;

 private:
  Routes& routes_;
  std::vector<std::weak_ptr<WebSocketSession>> sockets_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, Hub& hub) : socket_(std::move(socket)), hub_(hub) {}
  void Read();

 private:
  using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
  void OnRead(boost::beast::error_code ec);
  bool SocketAllowed(const HttpRequest& request) const;
  HttpResponse Response(const HttpRequest& request, Reply reply) const;
  void Answer(HttpResponse response, bool keep);

  boost::asio::ip::tcp::socket socket_;
  Hub& hub_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<HttpResponse> response_;
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(boost::asio::ip::tcp::socket socket, Hub& hub) : ws_(std::move(socket)), hub_(hub) {}
  void Accept(boost::beast::http::request<boost::beast::http::string_body> request);
  void Send(std::string message);

 private:
  void Read();
  void Write();
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  Hub& hub_;
  boost::beast::flat_buffer buffer_;
  std::string writing_, pending_;
  bool busy_ = false, has_pending_ = false;
};

}  // namespace bench
