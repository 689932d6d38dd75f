// The bench's server: 127.0.0.1 only, the panel's frame clock and the
// connections, on one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "gaugebench/bench.h"

namespace bench {

struct ServeOptions {
  unsigned short port = 8098;   // 0: a free one
  int            fps = 18;      // panel frames a second
  // How long a connection may take to send a whole request (or sit idle
  // between two) and to take its answer; how many may be open at once.
  std::chrono::milliseconds timeout{10000};
  size_t         connections = 64;
};

// Opens the port, calls ready with the page's address
// ("http://127.0.0.1:PORT/"), then runs the panel and answers until SIGINT
// or SIGTERM.  A port that cannot be opened is a cli::Error.
void Serve(Bench& bench, const ServeOptions& options, const std::function<void(const std::string& url)>& ready);

}  // namespace bench
