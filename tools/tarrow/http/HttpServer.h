// The HTTP/1.1 server of `tarrow serve`, over Boost.Beast and Boost.Asio: it
// listens (refusing a port in use), hands each accepted connection to an
// HttpSession on one of its I/O threads (each its own event loop), keeps the
// fixed pool of workers that the grouping routes run on, and on Stop drains
// the requests in flight up to a deadline. A slow or idle client holds a
// socket and a timer, never a thread. The parser is strict (conflicting
// lengths, a length with chunked encoding and malformed framing end the
// connection), nothing answers Range, and every limit gets its own status:
// 408, 411, 413, 431, 405 with Allow, 503 past the requests served at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpExchange.h"

namespace tarrow::tool {

struct ConnectionLimits {
  std::chrono::milliseconds requestTime{10000};  // from a request's first byte to its answer's last
  std::chrono::milliseconds idleTime{5000};      // waiting for the next request on a kept connection
  size_t headerBytes = 16 * 1024;                // request line and headers together
  size_t requestsPerConnection = 1000;
  size_t workers = 0;       // grouping threads; 0: one per core
  size_t ioThreads = 0;     // threads reading and writing the connections, each its own event loop; 0: one per core
  size_t maxRequests = 64;  // requests with a body in progress at once; more get 503
};

// The result of binding: the port, or why there is none.
struct BindResult {
  int port = -1;
  std::string error;
  bool ok() const { return port > 0; }
};

class HttpServer {
 public:
  using ExchangeObserver = std::function<void(const Exchange&)>;

  // `headers` go on every answer.
  HttpServer(ConnectionLimits limits, std::vector<Route> routes,
             std::vector<std::pair<std::string, std::string>> headers, ExchangeObserver observer);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens (port 0: any free port). A port already in use is
  // refused: no other server shares it.
  BindResult Bind(const std::string& host, int port);

  // Serves until Stop, then until the requests in flight are done or the
  // drain deadline passes. True when nothing had to be cut at the deadline.
  bool Run();

  // From any thread, once or more: stops accepting, closes idle
  // connections, lets the requests in flight finish within `drain`.
  void Stop(std::chrono::milliseconds drain);

  bool Running() const { return running_.load(); }

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> running_{false};
};

}  // namespace tarrow::tool
