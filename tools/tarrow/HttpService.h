// The endpoints of `tarrow serve` over the plug-in's C exports: grouping one
// request or a JSON Lines batch, the explained answer, the schema, the fields
// of a mode for a form, the preparation report, health, metrics and the
// embedded page.
// Bodies are checked (size, UTF-8 JSON) before the plug-in sees them; the
// answers are the plug-in's own bytes. No endpoint reads a file.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "FieldsDocument.h"
#include "GuardedServer.h"
#include "PluginLibrary.h"
#include "ServeMetrics.h"

namespace tarrow::tool {

// The exports the service calls from its workers, each worker with its own buffer.
struct ServiceExports {
  ProcessExport process = nullptr;  // CS_Process
  ProcessExport explain = nullptr;  // CS_Explain; null when the plug-in lacks it
};

struct ServiceOptions {
  size_t maxBody = 4 * 1024 * 1024;
  bool quiet = false;      // no line per request
  std::FILE* log = stderr;
};

class HttpService {
 public:
  HttpService(ServiceExports exports, ServiceOptions options);

  // Routes every endpoint on `server` and sets its body limit.
  void Register(httplib::Server& server);

  // Opens the grouping endpoints once the plug-in is prepared; before, they
  // and /healthz answer 503. The schema and report do not change afterwards.
  void SetPrepared(std::string schema, std::string report);

  // The log line and the counts of one answered request.
  void Observe(const Exchange& exchange);

  // The answers of GET /v1/fields; set before SetPrepared.
  void SetFields(FieldsDocument fields) { fields_ = std::move(fields); }

  std::string MetricsText() const { return metrics_.Text(); }

 private:
  void Group(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
             ProcessExport process);
  bool ReadBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
                std::string& body) const;
  void StreamBatch(std::string body, httplib::Response& response, ProcessExport process);
  bool Ready(httplib::Response& response) const;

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

}  // namespace tarrow::tool
