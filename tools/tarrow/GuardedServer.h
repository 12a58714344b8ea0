// An HTTP server (cpp-httplib's, with its routing and response writing) whose
// connections are read and written under limits, so that a slow or hostile
// client holds a worker thread for a bounded time: a deadline for each whole
// request, a budget for its request line and headers, an idle time between
// keep-alive requests and a count of requests per connection. It also
// reports every exchange once answered, with its bytes sent and duration.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace tarrow::tool {

struct ConnectionLimits {
  std::chrono::milliseconds requestTime{10000};  // from a request's first byte to its answer's last
  std::chrono::milliseconds idleTime{5000};      // waiting for the next request on a kept connection
  size_t headerBytes = 16 * 1024;                // request line and headers together
  size_t requestsPerConnection = 1000;
  size_t threads = 8;                            // connections served at once
};

// One answered request, as the log and the metrics see it.
struct Exchange {
  std::string method;
  std::string path;
  int status = 0;
  size_t bytesSent = 0;  // status line, headers and body
  std::chrono::microseconds duration{0};
};

class GuardedServer : public httplib::Server {
 public:
  using ExchangeObserver = std::function<void(const Exchange&)>;

  GuardedServer(const ConnectionLimits& limits, ExchangeObserver observer);

  // Binds the listening socket (port 0: any free port) with a backlog deep
  // enough for many clients connecting at once. The port, or -1.
  int Bind(const std::string& host, int port);

  // Called from a handler: the connection closes once this answer is sent,
  // for an answer given before the body was read in full.
  static void CloseAfterAnswer();

 private:
  // Replaces the library's connection loop (the one override point it has)
  // with one over a stream that enforces the limits.
  bool process_and_close_socket(socket_t socket) override;

  ConnectionLimits limits_;
  ExchangeObserver observer_;
};

}  // namespace tarrow::tool
