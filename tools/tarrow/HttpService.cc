#include "HttpService.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

#include "WebResources.h"

namespace tarrow::tool {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kJsonLines = "application/x-ndjson";
constexpr std::string_view kGroupedPrefix = "{\"Success\":true";
constexpr std::string_view kUnusable = "{}";  // the plug-in's answer to a request it cannot use
constexpr size_t kBatchChunkBytes = 64 * 1024;  // answers written per turn of a streamed batch

// Each worker groups into its own buffer, kept for the worker's life.
thread_local std::string answerBuffer;

std::string ErrorDocument(std::string_view message) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  writer.Key("Error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return std::string(text.GetString(), text.GetSize());
}

void Fail(httplib::Response& response, int status, std::string_view message) {
  response.status = status;
  response.set_content(ErrorDocument(message), kJson);
}

// The media type of a Content-Type value, lower-cased, without parameters.
std::string MediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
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
  for (std::string_view endpoint : ServeMetrics::kEndpoints)
    if (endpoint == path) return endpoint;
  return "other";
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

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

HttpService::HttpService(ServiceExports exports, ServiceOptions options)
    : exports_(exports), options_(options) {}

void HttpService::SetPrepared(std::string schema, std::string report) {
  schema_ = std::move(schema);
  report_ = std::move(report);
  prepared_.store(true, std::memory_order_release);
}

bool HttpService::Ready(httplib::Response& response) const {
  if (prepared_.load(std::memory_order_acquire)) return true;
  Fail(response, 503, "the reference data is not prepared yet");
  return false;
}

void HttpService::Register(httplib::Server& server) {
  server.set_payload_max_length(options_.maxBody);
  // The page runs only its own script and styles and talks only to this server.
  server.set_default_headers({
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
  });

  for (const WebResource& resource : WebResources()) {
    server.Get(std::string(resource.path), [&resource](const httplib::Request&, httplib::Response& response) {
      response.set_content(resource.body.data(), resource.body.size(), std::string(resource.contentType).c_str());
    });
  }
  server.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
    const bool prepared = prepared_.load(std::memory_order_acquire);
    response.status = prepared ? 200 : 503;
    response.set_content(prepared ? R"({"Status":"prepared"})" : R"({"Status":"preparing"})", kJson);
  });
  server.Get("/v1/schema", [this](const httplib::Request&, httplib::Response& response) {
    if (Ready(response)) response.set_content(schema_, kJson);
  });
  server.Get("/v1/fields", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Ready(response)) return;
    const std::string* body = fields_.Find(request.get_param_value("mode"));
    if (body == nullptr) return Fail(response, 404, "no such mode; GET /v1/schema lists them");
    response.set_content(*body, kJson);
  });
  server.Get("/v1/report", [this](const httplib::Request&, httplib::Response& response) {
    if (Ready(response)) response.set_content(report_.empty() ? "{}" : report_, kJson);
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(metrics_.Text(), "text/plain; version=0.0.4");
  });
  server.Post("/v1/group", [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    Group(request, response, reader, exports_.process);
  });
  server.Post("/v1/explain", [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
    if (exports_.explain == nullptr) {
      GuardedServer::CloseAfterAnswer();  // the body is left unread
      Fail(response, 501, "the loaded plug-in has no CS_Explain export");
      return;
    }
    Group(request, response, reader, exports_.explain);
  });

  // The other method on a known path is refused by name rather than not found.
  const auto refuse = [](const char* allowed) {
    return [allowed](const httplib::Request&, httplib::Response& response) {
      response.set_header("Allow", allowed);
      Fail(response, 405, std::string("use ") + allowed);
    };
  };
  for (const char* path : {"/v1/group", "/v1/explain"}) server.Get(path, refuse("POST"));
  for (const char* path : {"/v1/schema", "/v1/fields", "/v1/report", "/healthz", "/metrics"}) {
    server.Post(path, refuse("GET"));
    server.Put(path, refuse("GET"));
    server.Delete(path, refuse("GET"));
  }

  // Answers the library makes itself (no route, a malformed request) get a JSON body too.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* message = response.status == 404   ? "no such endpoint"
                          : response.status == 413 ? "the body is larger than the server accepts"
                          : response.status == 414 ? "the request target is too long"
                                                   : "the request could not be read";
    Fail(response, response.status, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    Fail(response, 500, "the server failed to answer");
  });
}

bool HttpService::ReadBody(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader, std::string& body) const {
  // A declared length over the limit is refused before a byte of it is read.
  if (request.has_header("Content-Length") &&
      request.get_header_value<uint64_t>("Content-Length") > options_.maxBody) {
    GuardedServer::CloseAfterAnswer();
    Fail(response, 413, "the body is larger than the server accepts");
    return false;
  }
  bool tooLarge = false;
  const bool read = reader([&](const char* data, size_t length) {
    if (body.size() + length > options_.maxBody) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (tooLarge || (!read && response.status == 413)) {
    GuardedServer::CloseAfterAnswer();
    Fail(response, 413, "the body is larger than the server accepts");
    return false;
  }
  if (!read) {
    GuardedServer::CloseAfterAnswer();
    Fail(response, 400, "the body could not be read");
    return false;
  }
  return true;
}

void HttpService::Group(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader, ProcessExport process) {
  if (!Ready(response)) {
    GuardedServer::CloseAfterAnswer();
    return;
  }
  std::string body;
  if (!ReadBody(request, response, reader, body)) return;
  if (MediaType(request.get_header_value("Content-Type")) == kJsonLines) {
    StreamBatch(std::move(body), response, process);
    return;
  }
  // The plug-in parses strictly, so an answer other than "{}" proves the body
  // JSON; only the encoding, which the plug-in does not check, comes first.
  std::string_view answer = kUnusable;
  if (IsUtf8WithoutNul(body)) answer = CallProcessExport(process, body.c_str(), answerBuffer);
  if (answer == kUnusable && !IsUtf8Json(body)) {
    Fail(response, 400, "the body is not one JSON value in UTF-8");
    return;
  }
  const bool grouped = answer.substr(0, kGroupedPrefix.size()) == kGroupedPrefix;
  metrics_.CountRecords(grouped ? 1 : 0, grouped ? 0 : 1);
  response.set_content(answer.data(), answer.size(), kJson);
}

// The answers of a batch go out as they are made, a chunk at a time, in
// input order. Blank lines are skipped; a line that is not UTF-8 JSON is
// answered "{}", as the plug-in answers a request it cannot use.
void HttpService::StreamBatch(std::string body, httplib::Response& response, ProcessExport process) {
  struct Batch {
    std::string body;
    size_t next = 0;
    std::string out;
  };
  auto batch = std::make_shared<Batch>();
  batch->body = std::move(body);
  response.set_chunked_content_provider(kJsonLines, [this, batch, process](size_t, httplib::DataSink& sink) {
    Batch& b = *batch;
    b.out.clear();
    uint64_t grouped = 0, failed = 0;
    while (b.next < b.body.size() && b.out.size() < kBatchChunkBytes) {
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
      if (IsUtf8WithoutNul(line)) {
        b.body[lineStart + line.size()] = '\0';  // the line becomes its own request in place
        answer = CallProcessExport(process, b.body.data() + lineStart, answerBuffer);
      }
      (answer.substr(0, kGroupedPrefix.size()) == kGroupedPrefix ? grouped : failed) += 1;
      b.out.append(answer);
      b.out.push_back('\n');
    }
    metrics_.CountRecords(grouped, failed);
    if (!b.out.empty() && !sink.write(b.out.data(), b.out.size())) return false;
    if (b.next >= b.body.size()) sink.done();
    return true;
  });
}

void HttpService::Observe(const Exchange& exchange) {
  metrics_.Record(EndpointOf(exchange.path), exchange.status, exchange.duration.count());
  if (options_.quiet) return;
  std::fprintf(options_.log, "%s %s %d %zu bytes %lld us\n", LoggedPath(exchange.method).c_str(),
               LoggedPath(exchange.path).c_str(), exchange.status, exchange.bytesSent,
               static_cast<long long>(exchange.duration.count()));
}

}  // namespace tarrow::tool
