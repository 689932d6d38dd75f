#include "gaugebench/server.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <random>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "cli/cli.h"
#include "gaugebench/picture.h"
#include "gaugebench/sessions.h"
#include "gaugebench/views.h"

namespace bench {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string NewToken() {
  std::random_device random;
  std::string token;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += digits[random() % 16];
  return token;
}

class Server {
 public:
  Server(asio::io_context& io, Bench& bench, const ServeOptions& options)
      : bench_(bench), acceptor_(io), timer_(io), backoff_(io), period_(std::chrono::microseconds(1000000 / options.fps)) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
    acceptor_.open(endpoint.protocol());
#if defined(_WIN32)
    // Windows lets a listening port be taken again at once anyway; this
    // keeps any other program from binding it beside the bench.
    BOOL exclusive = TRUE;
    ::setsockopt(acceptor_.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
#else
    // The connections a stopped bench leaves waiting out their close would
    // keep its successor off the port for a minute.
    acceptor_.set_option(asio::socket_base::reuse_address(true));
#endif
    acceptor_.bind(endpoint);
    acceptor_.listen();
    routes_ = std::make_unique<Routes>(bench, "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()),
                                       NewToken());
    hub_ = std::make_unique<Hub>(*routes_, Limits{options.timeout, options.connections});
    hub_->notice = [this] { return Notice(); };
    hub_->deltas = [this](std::vector<host::Image>& sent) {
      std::vector<const host::Image*> now;
      for (const Gauge& g : bench_.gauges()) now.push_back(&g.picture);
      return FrameDeltas(bench_.frame(), now, sent);
    };
  }

  const std::string& host() const { return routes_->host(); }

  void Run() {
    Accept();
    next_ = std::chrono::steady_clock::now();
    Tick();
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors (or memory): the connection waits in the
        // queue while the open ones time out; trying again at once would
        // only spin.
        backoff_.expires_after(std::chrono::milliseconds(100));
        backoff_.async_wait([this](boost::system::error_code wait) {
          if (!wait) Accept();
        });
        return;
      }
      if (std::optional<Hub::Ticket> ticket = hub_->Admit())
        std::make_shared<HttpSession>(std::move(socket), *hub_, std::move(*ticket))->Read();
      Accept();
    });
  }

  void Tick() {
    bench_.Step();
    // A change of state is told within a tenth of a second; the frame
    // counter and the needles, which move at every frame, five times a
    // second, so that a page is never behind by more than that.
    auto now = std::chrono::steady_clock::now();
    if ((bench_.revision() != told_revision_ && now - told_ >= std::chrono::milliseconds(100)) ||
        now - told_ >= std::chrono::milliseconds(200)) {
      told_revision_ = bench_.revision();
      told_ = now;
      hub_->Broadcast(Notice());
    }
    hub_->Push();
    next_ += period_;
    now = std::chrono::steady_clock::now();
    if (next_ < now - period_ * 4) next_ = now;  // fell behind: do not race to catch up
    timer_.expires_at(next_);
    timer_.async_wait([this](boost::system::error_code ec) {
      if (!ec) Tick();
    });
  }

  std::string Notice() const { return Serialize(NoticeView(bench_)); }

  Bench& bench_;
  tcp::acceptor acceptor_;
  asio::steady_timer timer_, backoff_;
  std::unique_ptr<Routes> routes_;
  std::unique_ptr<Hub> hub_;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_, told_;
  uint64_t told_revision_ = 0;
};

}  // namespace

void Serve(Bench& bench, const ServeOptions& options, const std::function<void(const std::string& url)>& ready) {
  asio::io_context io;
  std::unique_ptr<Server> server;
  try {
    server = std::make_unique<Server>(io, bench, options);
  } catch (const boost::system::system_error& e) {
    const std::string where = "127.0.0.1:" + std::to_string(options.port);
    // Windows' WSAEADDRINUSE (10048, for which Wine has no text) and POSIX's EADDRINUSE alike.
    if (e.code() == asio::error::address_in_use)
      throw cli::Error("cannot serve on " + where + ": the port is in use; another gauge bench may be running " +
                       "there (its page is http://" + where + "/), or start this one on another port with --port N");
    throw cli::Error("cannot serve on " + where + ": " + e.code().message());
  }
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) { io.stop(); });
  server->Run();
  ready("http://" + server->host() + "/");
  io.run();
}

}  // namespace bench
