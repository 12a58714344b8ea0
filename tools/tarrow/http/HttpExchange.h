// What the HTTP server and the service's endpoints pass each other: a read
// request, the reply to it (whole, or streamed a part at a time), one route
// of the table and the record of one answered exchange.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarrow::tool {

struct HttpRequest {
  std::string method;
  std::string path;         // the target without its query
  std::string query;        // after '?', empty when none
  std::string contentType;  // as sent, empty when none
  std::string body;
};

// Appends the next part of a streamed answer to `out`; true once the last
// part is in. Called on a worker, one call at a time per reply.
using PartSource = std::function<bool(std::string& out)>;

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  PartSource parts;  // when set, the body streams and `body` is unused
};

// A JSON error document {"Error":MESSAGE}, with the limit's option name and
// its value when the refusal is one of a limit.
std::string ErrorDocument(std::string_view message, std::string_view limit = {}, uint64_t value = 0);
HttpReply ErrorReply(int status, std::string_view message, std::string_view limit = {}, uint64_t value = 0);

// The value of `name` in a query ("mode=APC&keep=A,B"), with "+" and
// %XX decoded; empty when absent. A malformed escape stays as it is.
std::string QueryValue(std::string_view query, std::string_view name);

// The body limit of a route, with the option that sets it, for the 413.
struct BodyLimit {
  size_t bytes = 0;  // 0: the route reads no body
  std::string_view option;
};

struct Route {
  std::string_view method;
  std::string_view path;
  std::function<HttpReply(HttpRequest&)> handle;
  BodyLimit body;
  bool onWorker = false;  // grouping: run on the worker pool, not on a connection's thread
  // Asked before the body is read; a reply here is sent instead, and the
  // unread body ends the connection.
  std::function<std::optional<HttpReply>()> admit;
};

// One answered request, as the log and the metrics see it.
struct Exchange {
  std::string method;
  std::string path;
  int status = 0;
  bool cut = false;      // the answer did not go out whole (deadline, disconnect, write error, stop)
  size_t bytesSent = 0;  // status line, headers and body, as far as they went
  std::chrono::microseconds duration{0};
};

}  // namespace tarrow::tool
