// The HTTP service in-process, on 127.0.0.1 at an ephemeral port, in front of
// the built plug-in: every endpoint, the refusals (400, 405, 413, 501, 503),
// the streamed batch's order, the connection limits and the log line.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "HttpServer.h"
#include "HttpService.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

using tool::ConnectionLimits;
using tool::Exchange;
using tool::HttpServer;
using tool::HttpService;
using tool::ProcessExport;
using tool::ServiceExports;
using tool::ServiceOptions;

constexpr size_t kMaxBody = 64 * 1024;

PluginHost& PreparedPlugin() {
  static bool prepared = PluginHost::Get().Prepare(SampleRefdata());
  EXPECT_TRUE(prepared);
  return PluginHost::Get();
}

std::vector<std::string> ExampleRequests() {
  std::vector<std::string> requests;
  for (const char* name : {"apc", "apc-spell", "em", "nac", "acc", "pcc", "ncc", "nrd"}) {
    std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/examples/" + name + ".jsonl");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) requests.push_back(line);
  }
  return requests;
}

// A service and its server on a free loopback port, for one test.
class Served {
 public:
  explicit Served(bool prepared = true, ServiceExports exports = DefaultExports(), ConnectionLimits limits = Limits(),
                  ServiceOptions options = Options())
      : log_(open_memstream(&logText_, &logSize_)),
        service_(exports, WithLog(options, log_)),
        server_(limits, service_.Routes(), HttpService::Headers(),
                [this](const Exchange& exchange) { service_.Observe(exchange); }) {
    if (prepared) service_.SetPrepared(PreparedPlugin().Schema(), PreparedPlugin().PrepareReport());
    const tool::BindResult bound = server_.Bind("127.0.0.1", 0);
    EXPECT_TRUE(bound.ok()) << "no free loopback port: " << bound.error;
    port_ = bound.port;
    runner_ = std::thread([this] { server_.Run(); });
  }
  ~Served() {
    server_.Stop(std::chrono::milliseconds(2000));
    runner_.join();
    std::fclose(log_);
    std::free(logText_);
  }

  static ServiceOptions Options() {
    ServiceOptions options;
    options.group.body = kMaxBody;
    return options;
  }
  static ServiceOptions WithLog(ServiceOptions options, std::FILE* log) {
    options.log = log;
    return options;
  }
  static ServiceExports DefaultExports() {
    ServiceExports exports;
    exports.process = PreparedPlugin().process;
    exports.explain = reinterpret_cast<ProcessExport>(PreparedPlugin().Symbol("CS_Explain"));
    return exports;
  }
  static ConnectionLimits Limits() {
    ConnectionLimits limits;
    limits.requestTime = std::chrono::milliseconds(1500);
    limits.idleTime = std::chrono::milliseconds(1000);
    limits.headerBytes = 4096;
    limits.workers = 4;
    return limits;
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    return client;
  }
  int port() const { return port_; }
  HttpService& service() { return service_; }
  // The log once it holds `lines` lines, or as it is after 10 s. A line is
  // written once its answer has gone out, so a client can see the answer
  // before the line; the stream's lock keeps a line being written whole.
  std::string Log(size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      flockfile(log_);
      std::fflush(log_);
      std::string log(logText_, logSize_);
      funlockfile(log_);
      if (static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= lines ||
          std::chrono::steady_clock::now() > deadline)
        return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  char* logText_ = nullptr;
  size_t logSize_ = 0;
  std::FILE* log_;
  HttpService service_;
  HttpServer server_;
  int port_ = 0;
  std::thread runner_;
};

// Sends raw bytes on a fresh connection and reads until the server closes it
// or `wait` passes; returns what came back.
std::string Raw(int port, const std::string& bytes, std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  timeval timeout{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

TEST(HttpService, EveryEndpointAnswersWithThePluginsOwnBytes) {
  Served served;
  httplib::Client client = served.Client();
  struct Case {
    std::string path;
    int status;
    std::string contentType;
    std::string body;  // exact, when not empty
  };
  const std::vector<Case> cases = {
      {"/", 200, "text/html; charset=utf-8", ""},
      {"/app.js", 200, "text/javascript; charset=utf-8", ""},
      {"/style.css", 200, "text/css; charset=utf-8", ""},
      {"/healthz", 200, "application/json", R"({"Status":"prepared"})"},
      {"/v1/schema", 200, "application/json", PreparedPlugin().Schema()},
      {"/v1/report", 200, "application/json", PreparedPlugin().PrepareReport()},
      {"/metrics", 200, "text/plain; version=0.0.4", ""},
      {"/nothing", 404, "application/json", R"({"Error":"no such endpoint"})"},
      {"/../../etc/passwd", 404, "application/json", R"({"Error":"no such endpoint"})"},
      {"/v1/group", 405, "application/json", R"({"Error":"use POST"})"},
  };
  for (const Case& c : cases) {
    auto result = client.Get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType) << c.path;
    if (!c.body.empty()) EXPECT_EQ(result->body, c.body) << c.path;
  }
  EXPECT_NE(client.Get("/")->body.find("<script src=\"/app.js\"></script>"), std::string::npos);

  for (const std::string& request : ExampleRequests()) {
    auto result = client.Post("/v1/group", request, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(result->body, PreparedPlugin().Process(request)) << request;
  }
  // A body the plug-in cannot use is still JSON: its answer is the plug-in's "{}".
  EXPECT_EQ(client.Post("/v1/group", "[1,2]", "application/json")->body, "{}");

  const std::string metrics = client.Get("/metrics")->body;
  EXPECT_NE(metrics.find("tarrow_http_requests_total{endpoint=\"/v1/group\",status=\"200\"}"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("tarrow_http_request_duration_seconds_bucket{le=\"+Inf\"}"), std::string::npos);
  EXPECT_NE(metrics.find("tarrow_records_total{outcome=\"grouped\"}"), std::string::npos);
}

TEST(HttpService, BodiesThatAreNotUtf8JsonOrTooLargeAreRefused) {
  Served served;
  httplib::Client client = served.Client();
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  struct Case {
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {"not json", 400},
      {"", 400},
      {"{\"Group\":\"EM\"", 400},
      {"{\"Group\":\"EM\"}{}", 400},
      {std::string("{\"Group\":\"E\xff\"}"), 400},
      {std::string("{\"Group\":\"EM\"}\0x", 16), 400},
      {"{\"Group\":\"\xc3\xa9\"}", 200},
      {std::string(kMaxBody + 1, ' '), 413},
  };
  for (const Case& c : cases) {
    auto result = client.Post("/v1/group", c.body, "application/json");
    ASSERT_TRUE(result) << c.body.substr(0, 40);
    EXPECT_EQ(result->status, c.status) << c.body.substr(0, 40);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    if (c.status != 200) EXPECT_EQ(result->body.rfind("{\"Error\":\"", 0), 0u) << result->body;
  }
  // Deep nesting is parsed without recursion.
  EXPECT_EQ(Raw(served.port(), "POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                  std::to_string(deep.size() / 8) + "\r\n\r\n" + deep.substr(0, deep.size() / 8))
                .rfind("HTTP/1.1 400", 0),
            0u);

  // A chunked body is counted as it arrives.
  std::string chunked = "POST /v1/group HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 20; ++i) chunked += "1000\r\n" + std::string(0x1000, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  EXPECT_EQ(Raw(served.port(), chunked).rfind("HTTP/1.1 413", 0), 0u);
}

TEST(HttpService, BodiesAreCheckedForUtf8BeforeThePluginSeesThem) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"plain ascii, long enough to take the eight-byte path", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true},
      {"", true},
      {std::string("eight by\0tes then a NUL", 24), false},
      {std::string("a\0", 2), false},
      {"\xc0\xaf", false},          // overlong '/'
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xed\xa0\x80", false},      // a surrogate half
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"truncated \xe2\x82", false},
      {"\x80 a lone continuation", false},
      {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tool::IsUtf8WithoutNul(c.text), c.valid) << c.text;
}

TEST(HttpService, ABatchStreamsOneAnswerPerLineInInputOrder) {
  Served served;
  const std::vector<std::string> examples = ExampleRequests();
  std::mt19937 random(7);
  std::string body, expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string& request = examples[random() % examples.size()];
    body += request + (i % 3 == 0 ? "\r\n" : "\n");
    expected += PreparedPlugin().Process(request) + "\n";
    if (i % 500 == 0) body += "\n  \n";                 // blank lines are skipped
    if (i % 700 == 0) body += "not json\n", expected += "{}\n";
    if (i % 900 == 0) body += "{\"Group\":\"EM\",\"Spell\":{\"Id\":\"\xff\"}}\n", expected += "{}\n";
  }
  body += examples[0];  // the last line needs no line end
  expected += PreparedPlugin().Process(examples[0]) + "\n";
  ASSERT_LT(body.size(), 16 * kMaxBody);

  httplib::Client client = served.Client();
  // The fixture's body limit is small; a batch of many requests is cut into parts.
  std::string answers;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.rfind('\n', std::min(body.size(), start + kMaxBody) - 1);
    end = (end == std::string::npos || end < start || body.size() - start <= kMaxBody) ? body.size() : end + 1;
    auto result = client.Post("/v1/group", body.substr(start, end - start), "application/x-ndjson");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/x-ndjson");
    EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
    answers += result->body;
    start = end;
  }
  EXPECT_EQ(answers, expected);
}

TEST(HttpService, BeforePreparationTheGroupingEndpointsAnswer503) {
  Served served(/*prepared=*/false);
  httplib::Client client = served.Client();
  EXPECT_EQ(client.Get("/healthz")->status, 503);
  EXPECT_EQ(client.Get("/healthz")->body, R"({"Status":"preparing"})");
  EXPECT_EQ(client.Get("/v1/schema")->status, 503);
  EXPECT_EQ(client.Get("/v1/report")->status, 503);
  EXPECT_EQ(client.Post("/v1/group", ExampleRequests()[0], "application/json")->status, 503);
  EXPECT_EQ(client.Get("/")->status, 200);  // the page loads and waits

  served.service().SetPrepared(PreparedPlugin().Schema(), PreparedPlugin().PrepareReport());
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  EXPECT_EQ(client.Post("/v1/group", ExampleRequests()[0], "application/json")->status, 200);
}

TEST(HttpService, ExplainNeedsThePluginsExport) {
  ServiceExports without = Served::DefaultExports();
  without.explain = nullptr;
  Served served(true, without);
  auto result = served.Client().Post("/v1/explain", ExampleRequests()[0], "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 501);
  EXPECT_EQ(result->body, R"({"Error":"the loaded plug-in has no CS_Explain export"})");

  if (Served::DefaultExports().explain == nullptr) GTEST_SKIP() << "the plug-in has no CS_Explain";
  Served with;
  for (const std::string& request : ExampleRequests()) {
    auto explained = with.Client().Post("/v1/explain", request, "application/json");
    ASSERT_TRUE(explained);
    EXPECT_EQ(explained->status, 200);
    EXPECT_NE(explained->body.find("\"Trace\":["), std::string::npos) << explained->body.substr(0, 200);
  }
}

TEST(HttpService, SlowOrOversizedRequestsLoseTheirConnection) {
  Served served;
  const std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  // Headers past the budget: refused, and nothing after them is read as a request.
  std::string flood = head;
  for (int i = 0; i < 40; ++i) flood += "X-Filler: " + std::string(200, 'a') + "\r\n";
  flood += "\r\n" + head + "\r\n";
  std::string answer = Raw(served.port(), flood);
  EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << answer.substr(0, 100);
  EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos);

  // A request that never completes is dropped at the deadline, not held.
  const auto start = std::chrono::steady_clock::now();
  answer = Raw(served.port(), "GET /healthz HTTP/1.1\r\nHost:", std::chrono::milliseconds(8000));
  const auto held = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(answer.find("200 OK"), std::string::npos);
  EXPECT_LT(held, std::chrono::milliseconds(5000));

  // Requests on one kept connection are all answered.
  std::string twice = head + "\r\n" + head + "\r\n";
  answer = Raw(served.port(), twice + head + "Connection: close\r\n\r\n");
  size_t count = 0;
  for (size_t at = answer.find("HTTP/1.1 200"); at != std::string::npos; at = answer.find("HTTP/1.1 200", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << answer;
}

TEST(HttpService, ConcurrentClientsGetTheSameAnswersAsCSProcess) {
  Served served;
  const std::vector<std::string> examples = ExampleRequests();
  std::vector<std::string> expected;
  for (const std::string& request : examples) expected.push_back(PreparedPlugin().Process(request));
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client = served.Client();
      for (size_t i = 0; i < 300; ++i) {
        size_t k = (i * 7 + static_cast<size_t>(t)) % examples.size();
        auto result = client.Post("/v1/group", examples[k], "application/json");
        if (!result || result->status != 200 || result->body != expected[k]) ++wrong;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(HttpService, EachRequestLogsOneLineThatAPathCannotForge) {
  Served served;
  httplib::Client client = served.Client();
  client.Post("/v1/group", ExampleRequests()[0], "application/json");
  served.Log(1);  // the first line is in before the second request is sent
  Raw(served.port(), "GET /a%0Aforged%20line HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string log = served.Log(2);
  std::istringstream lines(log);
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, rest);
  EXPECT_EQ(first.rfind("POST /v1/group 200 ", 0), 0u) << log;
  EXPECT_NE(first.find(" bytes "), std::string::npos) << first;
  EXPECT_EQ(first.substr(first.size() - 3), " us") << first;
  // The path is logged as sent, undecoded: an escaped line end stays escaped.
  EXPECT_EQ(second.rfind("GET /a%0Aforged%20line 404 ", 0), 0u) << log;
  EXPECT_TRUE(rest.empty()) << log;
}

}  // namespace
}  // namespace tarrow::testing
