// The endpoints of `tarrow serve` over the plug-in's C exports, as one table
// of routes: grouping one request or a JSON Lines batch, the explained
// answer, the schema, the fields of a mode for a form, the preparation
// report, the version, health, metrics and the embedded page. Bodies are
// checked (UTF-8 JSON, the work they ask for) before the plug-in sees them;
// the answers are the plug-in's own bytes. No endpoint reads a file.
#pragma once

#include <atomic>
#include <optional>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/FieldsDocument.h"
#include "http/HttpExchange.h"
#include "loader/PluginLibrary.h"
#include "http/RequestCensus.h"
#include "serve/ServeMetrics.h"

namespace tarrow::tool {

// The exports the service calls from its workers, each worker with its own buffer.
struct ServiceExports {
  ProcessExport process = nullptr;  // CS_Process
  ProcessExport explain = nullptr;  // CS_Explain; null when the plug-in lacks it
};

// What one grouping endpoint accepts in one request.
struct EndpointLimits {
  size_t body = 4 * 1024 * 1024;  // bytes
  WorkLimits work;                // episodes, codes per list (of one request, or of each line of a batch)
  size_t lines = 10000;           // lines of a batch
};

struct ServiceOptions {
  EndpointLimits group;
  EndpointLimits explain{1024 * 1024, WorkLimits{100, 200}, 100};
  std::string version = "{}";  // the JSON document of GET /v1/version
  bool quiet = false;          // no line per request
  std::FILE* log = stderr;
};

class HttpService {
 public:
  HttpService(ServiceExports exports, ServiceOptions options);

  // Every endpoint: adding one is one line of this table.
  std::vector<Route> Routes();
  // The headers of every answer.
  static std::vector<std::pair<std::string, std::string>> Headers();

  // Opens the grouping endpoints once the plug-in is prepared; before, they
  // and /healthz answer 503. The schema and report do not change afterwards.
  void SetPrepared(std::string schema, std::string report);
  // The bodies of GET /v1/fields, set before SetPrepared opens the endpoints.
  void SetFields(FieldsDocument fields) { fields_ = std::move(fields); }

  // The log line and the counts of one answered request.
  void Observe(const Exchange& exchange);

  std::string MetricsText() const { return metrics_.Text(); }

 private:
  struct Endpoint;
  HttpReply Group(HttpRequest& request, const Endpoint& endpoint);
  HttpReply Batch(HttpRequest& request, const Endpoint& endpoint);
  HttpReply Document(const std::string& body) const;
  HttpReply Fields(const HttpRequest& request) const;
  HttpReply Health() const;
  std::optional<HttpReply> Admit(ProcessExport process) const;

  ServiceExports exports_;
  ServiceOptions options_;
  ServeMetrics metrics_;
  std::string schema_;
  std::string report_;
  FieldsDocument fields_;
  std::atomic<bool> prepared_{false};
};

// True when `text` is valid UTF-8 (no overlong form, surrogate or code point
// past U+10FFFF) with no NUL byte.
bool IsUtf8WithoutNul(std::string_view text);
// True when `text` is also one JSON value, as the plug-in parses it.
bool IsUtf8Json(std::string_view text);

// True for the media types of a JSON Lines batch (any letter case, any parameters).
bool IsBatchType(std::string_view contentType);

}  // namespace tarrow::tool
