// The connections: an HTTP session reads requests and answers them through
// the routes; a page's WebSocket, taken over from an HTTP session, carries
// the notices of new frames.  Every connection has a deadline for what it
// waits for, and the hub caps how many are open.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "gaugebench/routes.h"
#include "host/image.h"

namespace bench {

// The largest request head (request line and headers) the server reads.
constexpr size_t kHeaderLimit = 16 * 1024;

struct Limits {
  // How long a connection may take to send a whole request, counted from
  // when it is ready for one (so also how long it may sit idle), and to take
  // an answer.
  std::chrono::milliseconds timeout{10000};
  // Connections open at once; beyond them a new one is answered 503.
  size_t connections = 64;
};

class WebSocketSession;

// What the sessions share: the routes, the open WebSockets and the count of
// open connections.
class Hub {
 public:
  Hub(Routes& routes, const Limits& limits) : routes_(routes), limits_(limits) {}
  Routes& routes() { return routes_; }
  const Limits& limits() const { return limits_; }

  // Held by each open connection while it is open.  The counts outlive the
  // hub: connections still open when the server stops go with its
  // io_context, after the hub.
  struct Counts {
    size_t open = 0, refusing = 0;
  };
  class Ticket {
   public:
    Ticket(std::shared_ptr<Counts> counts, bool refusing) : counts_(std::move(counts)), refusing_(refusing) {
      ++(refusing ? counts_->refusing : counts_->open);
    }
    Ticket(Ticket&&) noexcept = default;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() {
      if (counts_) --(refusing_ ? counts_->refusing : counts_->open);
    }
    bool refusing() const { return refusing_; }

   private:
    std::shared_ptr<Counts> counts_;
    bool refusing_;
  };
  // A new connection's ticket: an ordinary one while there is room, else
  // one of the few that only answer 503; none when those are taken too.
  std::optional<Ticket> Admit();

  // A WebSocket that is open, told the latest notice at once.
  void Keep(const std::shared_ptr<WebSocketSession>& socket);
  void Forget(WebSocketSession* socket);
  void Broadcast(const std::string& notice);
  // A new frame: each page is sent what changed since what it holds, as
  // soon as it has taken the last message.
  void Push();
  // The notice a new WebSocket gets first.
  std::function<std::string()> notice;
  // The frame message for a page holding `sent` (FrameDeltas, picture.h).
  std::function<std::string(std::vector<host::Image>& sent)> deltas;

 private:
  Routes& routes_;
  Limits limits_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  std::vector<std::weak_ptr<WebSocketSession>> sockets_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, Hub& hub, Hub::Ticket ticket)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), hub_(hub), ticket_(std::move(ticket)) {}
  void Read();

 private:
  using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
  void OnRead(boost::beast::error_code ec);
  bool SocketAllowed(const HttpRequest& request) const;
  HttpResponse Response(const HttpRequest& request, Reply reply) const;
  void Answer(HttpResponse response, bool keep);
  // Closes the socket when the time is up, which ends what it waits for.
  void Deadline(std::chrono::milliseconds after);
  // After a last answer: what the client still sends is read and dropped,
  // for a moment, so that closing does not reset the answer away.
  void Drain();
  void DrainSome();

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  Hub& hub_;
  Hub::Ticket ticket_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<HttpResponse> response_;
  char scrap_[512];
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(boost::asio::ip::tcp::socket socket, Hub& hub, Hub::Ticket ticket)
      : ws_(std::move(socket)), hub_(hub), ticket_(std::move(ticket)) {}
  void Accept(boost::beast::http::request<boost::beast::http::string_body> request);
  void Send(std::string message);
  void Push();

 private:
  void Read();
  void Write(bool text);
  void Next();
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  Hub& hub_;
  Hub::Ticket ticket_;
  boost::beast::flat_buffer buffer_;
  std::string writing_, pending_;
  bool busy_ = false, has_pending_ = false;
  // The pictures as this page has them, and whether a frame came while a
  // message was being written.
  std::vector<host::Image> sent_;
  bool stale_ = false;
};

}  // namespace bench
