// The bench's server: 127.0.0.1 only, the panel's frame clock and the
// connections, on one thread.
#pragma once

#include <functional>
#include <string>

#include "gaugebench/bench.h"

namespace bench {

struct ServeOptions {
  unsigned short port = 8098;   // 0: a free one
  int            fps = 18;      // panel frames a second
};

// Opens the port, calls ready with the page's address
// ("http://127.0.0.1:PORT/"), then runs the panel and answers until SIGINT
// or SIGTERM.  A port that cannot be opened is a cli::Error.
void Serve(Bench& bench, const ServeOptions& options, const std::function<void(const std::string& url)>& ready);

}  // namespace bench
