// One connection of the HTTP server: it waits for a request, reads it under
// the limits (408, 411, 413, 431, 503 past the requests served at once),
// has it answered by its route (on the worker pool for grouping) and writes
// the answer, whole or streamed, then waits for the next or closes. A slow or
// idle client holds its socket and one timer, never a thread.
#pragma once

#include <memory>
#include <string>
#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio.hpp>

#include "http/HttpExchange.h"
#include "http/HttpServer.h"

namespace tarrow::tool {

class HttpSession;

// What a connection needs of its server.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual const ConnectionLimits& limits() const = 0;
  virtual const std::vector<Route>& routes() const = 0;
  virtual const std::vector<std::pair<std::string, std::string>>& headers() const = 0;  // on every answer
  virtual void Observe(const Exchange& exchange) const = 0;
  virtual boost::asio::thread_pool& pool() = 0;  // the workers
  virtual bool stopping() const = 0;
  // A place among the requests with a body in progress; false when all are taken.
  virtual bool TakeSlot() = 0;
  virtual void ReleaseSlot() = 0;
  virtual void Forget(HttpSession* session) = 0;  // the connection has closed
};

class HttpSession {
 public:
  // A session for an accepted socket; it keeps itself alive while it works.
  static std::shared_ptr<HttpSession> Create(boost::asio::ip::tcp::socket socket, SessionHost& host);
  virtual ~HttpSession() = default;

  virtual void Start() = 0;
  // The server stops: an idle connection closes now, a busy one after its answer.
  virtual void OnStop() = 0;
  // The drain deadline passed: whatever is in flight is cut.
  virtual void Cut() = 0;
};

}  // namespace tarrow::tool
