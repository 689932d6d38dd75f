// The page's WebSockets and the hub that tells them the notices.
#include "gaugebench/sessions.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/role.hpp>

namespace bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// ---- the WebSockets -----------------------------------------------------------------

std::optional<Hub::Ticket> Hub::Admit() {
  // A few connections beyond the cap get their 503 after their request is
  // read, so that the client sees it; beyond those a connection is closed.
  constexpr size_t kRefusing = 8;
  if (counts_->open < limits_.connections) return std::optional<Ticket>(std::in_place, counts_, false);
  if (counts_->refusing < kRefusing) return std::optional<Ticket>(std::in_place, counts_, true);
  return std::nullopt;
}

void Hub::Keep(const std::shared_ptr<WebSocketSession>& socket) {
  sockets_.push_back(socket);
  socket->Send(notice());
}

void Hub::Forget(WebSocketSession* socket) {
  for (auto it = sockets_.begin(); it != sockets_.end(); ++it)
    if (it->lock().get() == socket || it->expired()) {
      sockets_.erase(it);
      return;
    }
}

void Hub::Broadcast(const std::string& notice) {
  for (auto it = sockets_.begin(); it != sockets_.end();) {
    if (auto s = it->lock()) {
      s->Send(notice);
      ++it;
    } else {
      it = sockets_.erase(it);
    }
  }
}

void Hub::Push() {
  for (const std::weak_ptr<WebSocketSession>& socket : sockets_)
    if (auto s = socket.lock()) s->Push();
}

void WebSocketSession::Accept(http::request<http::string_body> request) {
  // Pinged when quiet; a page that answers no ping for the idle time is
  // closed.
  websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeout.keep_alive_pings = true;
  ws_.set_option(timeout);
  ws_.read_message_max(4096);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->hub_.Keep(self);
    self->Push();
    self->Read();
  });
}

void WebSocketSession::Read() {
  // The page sends nothing the bench acts on; reading keeps the socket
  // answering pings and notices the close.
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) {
      self->hub_.Forget(self.get());
      return;
    }
    self->buffer_.consume(self->buffer_.size());
    self->Read();
  });
}

// Notices are states, not a history: while one is being written only the
// latest waiting one is kept.
void WebSocketSession::Send(std::string message) {
  if (busy_) {
    pending_ = std::move(message);
    has_pending_ = true;
    return;
  }
  writing_ = std::move(message);
  Write(true);
}

// Frames are not queued either: a page that is slow to take them gets,
// when it is ready, one message with everything that changed meanwhile.
void WebSocketSession::Push() {
  stale_ = true;
  if (!busy_) Next();
}

// What goes next once a message is written: the pictures first, so that a
// stream of notices never holds them back.
void WebSocketSession::Next() {
  if (stale_) {
    stale_ = false;
    std::string message = hub_.deltas(sent_);
    if (!message.empty()) {
      writing_ = std::move(message);
      Write(false);
      return;
    }
  }
  if (has_pending_) {
    has_pending_ = false;
    writing_ = std::move(pending_);
    Write(true);
  }
}

void WebSocketSession::Write(bool text) {
  busy_ = true;
  ws_.text(text);
  ws_.async_write(asio::buffer(writing_), [self = shared_from_this()](beast::error_code ec, size_t) {
    self->busy_ = false;
    if (!ec) self->Next();
  });
}

}  // namespace bench
