#include "serve/HttpService.h"

#include "host/Outcome.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "serve/WebResources.h"

namespace tarrow::tool {

namespace {

constexpr const char* kJsonLines = "application/x-ndjson";
constexpr std::string_view kUnusable = "{}";  // the plug-in's answer to a request it cannot use
constexpr size_t kBatchPartBytes = 256 * 1024;  // answers made per turn of a streamed batch
// A worker's answer buffer larger than this is given back after its answer.
constexpr size_t kKeptBufferBytes = 4 * 1024 * 1024;
constexpr size_t kTrimAfterBytes = 1024 * 1024;

// Each worker groups into its own buffer.
thread_local std::string answerBuffer;

// After a large answer, the worker's buffer goes back.
void ReleaseLargeBuffer() {
  if (answerBuffer.capacity() > kKeptBufferBytes) std::string().swap(answerBuffer);
}

// Large requests in progress. When the last of them is done, the heap's free
// memory goes back to the system, so that a burst of large requests leaves no
// mark; while they keep coming, the heap is not trimmed under them (trimming
// locks every thread's heap).
std::atomic<int> largeInProgress{0};

class LargeRequest {
 public:
  explicit LargeRequest(size_t bytes) : large_(bytes > kTrimAfterBytes) {
    if (large_) largeInProgress.fetch_add(1);
  }
  ~LargeRequest() {
    if (large_ && largeInProgress.fetch_sub(1) == 1) malloc_trim(0);
  }
  LargeRequest(const LargeRequest&) = delete;
  LargeRequest& operator=(const LargeRequest&) = delete;

 private:
  bool large_;
};

// The media type of a Content-Type value, lower-cased, without parameters.
std::string MediaType(std::string_view contentType) {
  std::string type(contentType.substr(0, contentType.find(';')));
  type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type;
}

// A path as the log shows it: printable ASCII only, so that a request cannot
// forge log lines, and cut to a sane length.
std::string LoggedPath(const std::string& path) {
  std::string shown = path.substr(0, 200);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return path.size() > 200 ? shown + "..." : shown;
}

std::string_view EndpointOf(const std::string& path) {
  for (const auto& resource : WebResources())
    if (resource.path == path) return path == "/" ? "/" : "asset";
  if (path == "/chart.js") return "asset";
  for (std::string_view endpoint : ServeMetrics::kEndpoints)
    if (endpoint == path) return endpoint;
  return "other";
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The option names of an endpoint's limits, for the refusals that name them.
struct LimitNames {
  std::string_view body, episodes, codes, lines;
};
constexpr LimitNames kGroupLimits{"--max-body", "--max-episodes", "--max-codes", "--max-batch-lines"};
constexpr LimitNames kExplainLimits{"--max-explain-body", "--max-explain-episodes", "--max-explain-codes",
                                    "--max-explain-lines"};

}  // namespace

// A grouping endpoint: its export, its limits and their names.
struct HttpService::Endpoint {
  ProcessExport process;
  bool explain;
  const EndpointLimits& limits;
  const LimitNames& names;

  // The refusal of a request that asks for more work than a limit allows;
  // empty when it fits.
  std::optional<HttpReply> Refusal(RequestCensus::Verdict verdict) const {
    if (verdict == RequestCensus::Verdict::TooManyEpisodes)
      return ErrorReply(422, "the request has more episodes than the server accepts", names.episodes,
                        limits.work.episodes);
    if (verdict == RequestCensus::Verdict::TooManyCodes)
      return ErrorReply(422, "a list in the request has more codes than the server accepts", names.codes,
                        limits.work.codes);
    return std::nullopt;
  }

  std::string_view Answer(const char* request, size_t length) const {
    return CallProcessExport(process, request, answerBuffer, AnswerCapacity(length, explain));
  }
};

bool IsUtf8WithoutNul(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Eight bytes of ASCII at a time, the common case.
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const bool ascii = (word & 0x8080808080808080ull) == 0;
      const bool nul = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
      if (ascii && !nul) {
        p += 8;
        continue;
      }
    }
    const unsigned c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The length of the sequence and the range its second byte must fall in,
    // which rules out overlong forms, surrogates and code points past U+10FFFF.
    size_t length;
    unsigned low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) length = 2;
    else if (c >= 0xe0 && c <= 0xef) length = 3, low = c == 0xe0 ? 0xa0 : 0x80, high = c == 0xed ? 0x9f : 0xbf;
    else if (c >= 0xf0 && c <= 0xf4) length = 4, low = c == 0xf0 ? 0x90 : 0x80, high = c == 0xf4 ? 0x8f : 0xbf;
    else return false;
    if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
    for (size_t i = 2; i < length; ++i)
      if ((p[i] & 0xc0) != 0x80) return false;
    p += length;
  }
  return true;
}

bool IsUtf8Json(std::string_view text) {
  if (!IsUtf8WithoutNul(text)) return false;
  // The reader sees the end of the memory as a NUL, and the text holds none.
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::BaseReaderHandler<> ignore;
  rapidjson::Reader reader;
  // Iterative, so that deep nesting cannot exhaust a worker's stack.
  return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, ignore).IsError();
}

bool IsBatchType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  return type == "application/x-ndjson" || type == "application/ndjson" || type == "application/jsonl";
}

HttpService::HttpService(ServiceExports exports, ServiceOptions options)
    : exports_(exports), options_(std::move(options)) {}

void HttpService::SetPrepared(std::string schema, std::string report) {
  schema_ = std::move(schema);
  report_ = std::move(report);
  prepared_.store(true, std::memory_order_release);
}

HttpReply HttpService::Fields(const HttpRequest& request) const {
  if (!prepared_.load(std::memory_order_acquire)) return ErrorReply(503, "the reference data is not prepared yet");
  // Mode names ignore letter case, and every mode's name is upper case.
  std::string mode = QueryValue(request.query, "mode");
  for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string* body = fields_.Find(mode);
  if (body == nullptr) return ErrorReply(404, "no such mode; GET /v1/schema lists them");
  return Document(*body);
}

HttpReply HttpService::Document(const std::string& body) const {
  if (!prepared_.load(std::memory_order_acquire)) return ErrorReply(503, "the reference data is not prepared yet");
  HttpReply reply;
  reply.body = body;
  return reply;
}

std::optional<HttpReply> HttpService::Admit(ProcessExport process) const {
  if (!prepared_.load(std::memory_order_acquire)) return ErrorReply(503, "the reference data is not prepared yet");
  if (process == nullptr) return ErrorReply(501, "the loaded plug-in has no CS_Explain export");
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HttpService::Headers() {
  // The page runs only its own script and styles and talks only to this server.
  return {
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
  };
}

namespace {

HttpReply Text(std::string body, std::string_view type = "application/json") {
  HttpReply reply;
  reply.body = std::move(body);
  reply.contentType = std::string(type);
  return reply;
}

Route Get(std::string_view path, std::function<HttpReply(HttpRequest&)> handle) {
  return Route{"GET", path, std::move(handle), BodyLimit{}, false, nullptr};
}

// A grouping route: its body read up to `body`, its work done on a worker,
// `admit` asked before the body is read.
Route Post(std::string_view path, std::function<HttpReply(HttpRequest&)> handle, BodyLimit body,
           std::function<std::optional<HttpReply>()> admit) {
  return Route{"POST", path, std::move(handle), body, true, std::move(admit)};
}

}  // namespace

std::vector<Route> HttpService::Routes() {
  // The endpoints live as long as the service; each keeps a pointer to it.
  const auto group = std::make_shared<Endpoint>(Endpoint{exports_.process, false, options_.group, kGroupLimits});
  const auto explain = std::make_shared<Endpoint>(Endpoint{exports_.explain, true, options_.explain, kExplainLimits});
  std::vector<Route> routes = {
      Post("/v1/group", [this, group](HttpRequest& r) { return Group(r, *group); },
           {options_.group.body, kGroupLimits.body}, [this] { return Admit(exports_.process); }),
      Post("/v1/explain", [this, explain](HttpRequest& r) { return Group(r, *explain); },
           {options_.explain.body, kExplainLimits.body}, [this] { return Admit(exports_.explain); }),
      Get("/v1/schema", [this](HttpRequest&) { return Document(schema_); }),
      Get("/v1/fields", [this](HttpRequest& r) { return Fields(r); }),
      Get("/v1/report", [this](HttpRequest&) { return Document(report_.empty() ? "{}" : report_); }),
      Get("/v1/version", [this](HttpRequest&) { return Text(options_.version); }),
      Get("/healthz", [this](HttpRequest&) { return Health(); }),
      Get("/metrics", [this](HttpRequest&) { return Text(metrics_.Text(), "text/plain; version=0.0.4"); }),
  };
  for (const WebResource& resource : WebResources())
    routes.push_back(Get(resource.path, [&resource](HttpRequest&) {
      return Text(std::string(resource.body), resource.contentType);
    }));
  return routes;
}

HttpReply HttpService::Health() const {
  const bool prepared = prepared_.load(std::memory_order_acquire);
  HttpReply reply = Text(prepared ? R"({"Status":"prepared"})" : R"({"Status":"preparing"})");
  reply.status = prepared ? 200 : 503;
  return reply;
}

HttpReply HttpService::Group(HttpRequest& request, const Endpoint& endpoint) {
  if (IsBatchType(request.contentType)) return Batch(request, endpoint);
  const std::string& body = request.body;
  const LargeRequest large(body.size());
  const auto notJson = [] {
    return ErrorReply(400, "the body is not one JSON value in UTF-8 (a batch of JSON Lines needs Content-Type "
                           "application/x-ndjson)");
  };
  // The plug-in parses strictly, so an answer other than "{}" proves the body
  // JSON; only the encoding, which the plug-in does not check, and the work
  // asked for come first.
  if (!IsUtf8WithoutNul(body)) return notJson();
  const RequestCensus census = RequestCensus::Of(body, endpoint.limits.work);
  if (!census.fits()) return IsUtf8Json(body) ? *endpoint.Refusal(census.verdict) : notJson();
  const std::string_view answer = endpoint.Answer(body.c_str(), body.size());
  if (answer == kUnusable && !IsUtf8Json(body)) return notJson();
  const host::Outcome outcome = host::ClassifyAnswerText(answer);
  metrics_.CountRecords(outcome == host::Outcome::kGrouped, outcome == host::Outcome::kNoHrg,
                        outcome == host::Outcome::kFailed);
  HttpReply reply;
  reply.body.assign(answer);
  ReleaseLargeBuffer();
  return reply;
}

// The answers of a batch go out as they are made, a part at a time, in input
// order. Blank lines are skipped; a line that is not UTF-8 JSON is answered
// "{}", as the plug-in answers a request it cannot use, and a line over a
// work limit with the refusal's JSON document.
HttpReply HttpService::Batch(HttpRequest& request, const Endpoint& endpoint) {
  struct Lines {
    std::string body;
    size_t next = 0;
    std::unique_ptr<LargeRequest> large;  // until answered, or until the answer is given up
  };
  auto batch = std::make_shared<Lines>();
  batch->body = std::move(request.body);
  batch->large = std::make_unique<LargeRequest>(batch->body.size());
  const std::string& body = batch->body;
  const size_t lines = static_cast<size_t>(std::count(body.begin(), body.end(), '\n')) +
                       (!body.empty() && body.back() != '\n' ? 1 : 0);
  if (lines > endpoint.limits.lines)
    return ErrorReply(422, "the batch has more lines than the server accepts", endpoint.names.lines,
                      endpoint.limits.lines);
  HttpReply reply;
  reply.contentType = kJsonLines;
  reply.parts = [this, batch, &endpoint](std::string& out) {
    Lines& b = *batch;
    uint64_t grouped = 0, noHrg = 0, failed = 0;
    while (b.next < b.body.size() && out.size() < kBatchPartBytes) {
      size_t end = b.body.find('\n', b.next);
      if (end == std::string::npos) end = b.body.size();
      std::string_view line(b.body.data() + b.next, end - b.next);
      const size_t lineStart = b.next;
      b.next = end + 1;
      if (IsBlank(line)) continue;
      if (line.back() == '\r') line.remove_suffix(1);
      // What is not JSON the plug-in answers "{}" itself; text that is not
      // UTF-8 it would echo, so that is answered here.
      std::string_view answer = kUnusable;
      std::string refusal;
      const bool utf8 = IsUtf8WithoutNul(line);
      const RequestCensus census = utf8 ? RequestCensus::Of(line, endpoint.limits.work) : RequestCensus{};
      if (utf8 && !census.fits()) {
        // Over a limit: refused as such when it is JSON, else answered "{}".
        if (IsUtf8Json(line)) answer = refusal = std::move(endpoint.Refusal(census.verdict)->body);
      } else if (utf8) {
        b.body[lineStart + line.size()] = '\0';  // the line becomes its own request in place
        answer = endpoint.Answer(b.body.data() + lineStart, line.size());
      }
      switch (host::ClassifyAnswerText(answer)) {
        case host::Outcome::kGrouped: ++grouped; break;
        case host::Outcome::kNoHrg: ++noHrg; break;
        case host::Outcome::kFailed: ++failed; break;
      }
      out.append(answer);
      out.push_back('\n');
    }
    metrics_.CountRecords(grouped, noHrg, failed);
    ReleaseLargeBuffer();
    if (b.next < b.body.size()) return false;
    std::string().swap(b.body);  // the batch is answered: its memory goes before the connection's does
    b.large.reset();
    return true;
  };
  return reply;
}

void HttpService::Observe(const Exchange& exchange) {
  metrics_.Record(EndpointOf(exchange.path), exchange.cut ? ServeMetrics::kCut : exchange.status,
                  exchange.duration.count());
  if (options_.quiet) return;
  const std::string status = exchange.cut ? std::to_string(exchange.status) + " cut" : std::to_string(exchange.status);
  std::fprintf(options_.log, "%s %s %s %zu bytes %lld us\n", LoggedPath(exchange.method).c_str(),
               LoggedPath(exchange.path).c_str(), status.c_str(), exchange.bytesSent,
               static_cast<long long>(exchange.duration.count()));
}

}  // namespace tarrow::tool
