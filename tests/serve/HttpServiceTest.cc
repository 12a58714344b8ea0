// The HTTP service in-process, on 127.0.0.1 at an ephemeral port, in front of
// the built plug-in: every endpoint, the refusals (400, 405, 408, 411, 413,
// 422, 431, 501, 503), the streamed batch's order, the connection limits, the
// log line, and the attacks of a hostile client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "http/HttpServer.h"
#include "serve/HttpService.h"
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

// With this value the limit is 65536 bytes: the size test posts 65537 spaces to pass it by one,
// and the batch test cuts its input so that no post goes over it.
constexpr size_t kMaxBody = 64 * 1024;

// The static initialiser runs Prepare once per process, on the first call, however many tests ask.
// The expectation runs on each call, so a failed preparation fails every test that uses the
// plug-in, not just the first.
PluginHost& PreparedPlugin() {
  static bool prepared = PluginHost::Get().Prepare(SampleRefdata());
  EXPECT_TRUE(prepared);
  return PluginHost::Get();
}

// Each non-empty line of the example files is one request, in file order. A file that cannot be
// opened adds nothing and raises no error here, while callers take element 0 or a remainder by the
// size, so at least one line has to load.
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
      // The flush is what brings logText_ and logSize_ up to date. The copy has to be made under
      // the same lock, because a later write may reallocate the buffer. The lock is recursive, so
      // fflush can take it again on this thread.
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
  // Milliseconds are split into seconds and microseconds: 1500 becomes 1 s and 500000 us. The
  // timeout applies to each recv, so it restarts whenever some bytes arrive.
  timeval timeout{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // The server may refuse and close before all bytes are sent. MSG_NOSIGNAL turns the resulting
  // SIGPIPE, which would end the test process, into an error return.
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // A closed connection gives 0 and a timeout or error gives -1. Both end the loop, and what has
  // arrived so far is returned.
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
  // An empty body here means only the status and content type are compared. The schema and report
  // must match the plug-in's text byte for byte.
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

  // The metrics are read after the posts above, so there are grouped requests with status 200 to
  // count.
  const std::string metrics = client.Get("/metrics")->body;
  EXPECT_NE(metrics.find("tarrow_http_requests_total{endpoint=\"/v1/group\",status=\"200\"}"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("tarrow_http_request_duration_seconds_bucket{le=\"+Inf\"}"), std::string::npos);
  EXPECT_NE(metrics.find("tarrow_records_total{outcome=\"grouped\"}"), std::string::npos);
}

TEST(HttpService, BodiesThatAreNotUtf8JsonOrTooLargeAreRefused) {
  Served served;
  httplib::Client client = served.Client();
  // Only the first eighth is sent, 50000 opening brackets with none closed. That is under the
  // 65536-byte limit, so the 400 comes from parsing and not from the size.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  struct Case {
    std::string body;
    int status;
  };
  // The body with a NUL is built with its length, 14 bytes of valid JSON plus the NUL and an x.
  // Without the 16 the string would stop at the NUL and be a good request. The last body is not
  // JSON either, so its 413 shows that size is judged first.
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
  // Each chunk carries 0x1000, or 4096, bytes. Sixteen of them reach exactly 65536 and the
  // seventeenth goes over, with no Content-Length to announce the total of 81920.
  for (int i = 0; i < 20; ++i) chunked += "1000\r\n" + std::string(0x1000, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  EXPECT_EQ(Raw(served.port(), chunked).rfind("HTTP/1.1 413", 0), 0u);
}

TEST(HttpService, BodiesAreCheckedForUtf8BeforeThePluginSeesThem) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Strings holding a NUL are given their length, as the literal alone would be cut there. The
  // upper bound is tested from both sides: F4 8F BF BF is U+10FFFF and passes, F4 90 80 80 would
  // be U+110000 and fails.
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

TEST(HttpService, TheCensusCountsEpisodesAndListsButNotWhatStringsHold) {
  using Verdict = tool::RequestCensus::Verdict;
  const tool::WorkLimits limits{2, 3};
  struct Case {
    std::string text;
    Verdict verdict;
  };
  const std::vector<Case> cases = {
      {R"({"Spell":{"Episodes":[{},{}]}})", Verdict::Fits},
      {R"({"Spell":{"Episodes":[{},{},{}]}})", Verdict::TooManyEpisodes},
      {R"({"Spell":{"Episodes":[]}})", Verdict::Fits},
      {R"({"Spell":{"Episodes":[{"Procedure":["a","b","c"]}]}})", Verdict::Fits},
      {R"({"Spell":{"Episodes":[{"Procedure":["a","b","c","d"]}]}})", Verdict::TooManyCodes},
      {R"({"Spell":{"Episodes":[{"Procedure":["a,b,c,d,[,]","\",\",\",\""]}]}})", Verdict::Fits},
      {R"({"Spell":{"Id":"Episodes","X":[1,2,3,4]}})", Verdict::TooManyCodes},
      {R"({"X":["a\\",1,2,3]})", Verdict::TooManyCodes},  // an escaped backslash ends before the quote
      {R"({"Episodes" : [ 1 , 2 , 3 ]})", Verdict::TooManyEpisodes},
      {R"({"Episodes":[[1,2,3,4]]})", Verdict::TooManyCodes},
      {R"([true,false,null,1.5e3])", Verdict::TooManyCodes},
  };
  for (const Case& c : cases) EXPECT_EQ(tool::RequestCensus::Of(c.text, limits).verdict, c.verdict) << c.text;
}

// An export whose answer is 20 times its request, as explained answers run;
// it counts its calls, each of which would do the whole work.
int fakeCalls = 0;
int32_t TwentyTimes(int32_t, const char* request, char* buffer, uint64_t capacity) {
  ++fakeCalls;
  const size_t length = std::strlen(request) * 20;
  if (capacity <= length) return static_cast<int32_t>(length + 1);
  std::memset(buffer, 'x', length);
  buffer[length] = '\0';
  return static_cast<int32_t>(length + 1);
}

TEST(HttpService, ALargeAnswerIsMadeOnceSinceTheFirstBufferIsSizedFromTheRequest) {
  for (size_t bytes : {size_t{10}, size_t{100000}, size_t{2000000}}) {
    const std::string request(bytes, 'r');
    std::string buffer;
    fakeCalls = 0;
    const std::string_view answer =
        tool::CallProcessExport(TwentyTimes, request.c_str(), buffer, tool::AnswerCapacity(bytes, true));
    EXPECT_EQ(answer.size(), bytes * 20);
    EXPECT_EQ(fakeCalls, 1) << bytes;
  }
}

TEST(HttpService, ABatchStreamsOneAnswerPerLineInInputOrder) {
  Served served;
  const std::vector<std::string> examples = ExampleRequests();
  // The fixed seed gives the same batch on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string body, expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string& request = examples[random() % examples.size()];
    // Every third line ends in CRLF, and its answer must be the same as for a bare line feed.
    body += request + (i % 3 == 0 ? "\r\n" : "\n");
    expected += PreparedPlugin().Process(request) + "\n";
    if (i % 500 == 0) body += "\n  \n";                 // blank lines are skipped
    // A line that cannot be used still gets an answer of its own, so later answers stay aligned
    // with their requests. The comma keeps both appends under the one condition.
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
    // The search runs backwards from the last byte that fits, so a part ends on a whole line and
    // holds at most kMaxBody bytes. From start 0 it begins at index 65535; a line feed found at
    // 65000 gives a part of 65001 bytes, and the next starts at 65001. A remainder that fits is
    // sent whole.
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
  EXPECT_EQ(client.Get("/v1/fields?mode=EM")->status, 503);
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

  // The 501 check above needs no export and has already run. Only the part that needs a real
  // explain function is skipped.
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
  // The client threads only count mismatches in this atomic, and the assertion is made once, on
  // the main thread, after all have joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client = served.Client();
      for (size_t i = 0; i < 300; ++i) {
        // The offset by t makes the clients post different examples at the same step: client 0
        // takes 0, 7, 14 and client 3 takes 3, 10, 17, each modulo the number of examples. An
        // answer sent to the wrong client would then show up wherever the expected texts differ.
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


// The attacks of a hostile client, each held: the answer it gets and what it
// costs the server.

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Post(const std::string& path, const std::string& type, const std::string& body,
                 const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

std::string Episodes(size_t episodes, size_t codes) {
  std::string request = R"({"Group":"APC","Spell":{"Id":"x","Episodes":[)";
  for (size_t e = 0; e < episodes; ++e) {
    request += (e ? "," : "") + std::string(R"({"Id":"1","Procedure":[)");
    for (size_t c = 0; c < codes; ++c) request += c ? ",\"X999\"" : "\"X999\"";
    request += "]}";
  }
  return request + "]}}";
}

TEST(HttpServiceAbuse, RangesAreIgnoredAndEveryAnswerGoesOutOnce) {
  ConnectionLimits limits = Served::Limits();
  limits.headerBytes = 64 * 1024;
  Served served(true, Served::DefaultExports(), limits);
  std::string ranges = "Range: bytes=0-";
  for (int i = 0; i < 2700; ++i) ranges += ",0-";
  ranges += "\r\n";
  const std::string request = ExampleRequests()[0];
  const std::string grouped = Raw(served.port(), Post("/v1/group", "application/json", request, ranges));
  EXPECT_EQ(StatusLine(grouped), "HTTP/1.1 200 OK");
  EXPECT_EQ(grouped.substr(grouped.find("\r\n\r\n") + 4), PreparedPlugin().Process(request));
  const std::string page = Raw(served.port(), "GET /app.js HTTP/1.1\r\nHost: x\r\n" + ranges + "Connection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  EXPECT_LT(page.size(), 1024u * 1024u);
}

TEST(HttpServiceAbuse, WorkOverALimitIsRefusedWithTheLimitNamed) {
  ServiceOptions options = Served::Options();
  options.group.body = 4 * 1024 * 1024;
  options.group.lines = 50;
  Served served(true, Served::DefaultExports(), Served::Limits(), options);
  struct Case {
    std::string path, type, body, status, error;
  };
  std::string tiny = R"({"Group":"APC","Spell":{"Id":"x","Episodes":[)";
  for (int i = 0; i < 269084; ++i) tiny += i ? ",{}" : "{}";
  tiny += "]}}";
  std::string batch;
  for (int i = 0; i < 51; ++i) batch += ExampleRequests()[0] + "\n";
  const std::vector<Case> cases = {
      {"/v1/group", "application/json", tiny, "422", R"("Limit":"--max-episodes","Value":1000})"},
      {"/v1/group", "application/json", Episodes(1, 1001), "422", R"("Limit":"--max-codes","Value":1000})"},
      {"/v1/group", "application/json", Episodes(1000, 1), "200", ""},
      {"/v1/explain", "application/json", Episodes(101, 1), "422", R"("Limit":"--max-explain-episodes","Value":100})"},
      {"/v1/explain", "application/json", Episodes(1, 100000), "422", R"("Limit":"--max-explain-codes","Value":200})"},
      {"/v1/explain", "application/json", std::string(1024 * 1024 + 1, ' '), "413",
       R"("Limit":"--max-explain-body","Value":1048576})"},
      {"/v1/group", "application/x-ndjson", batch, "422", R"("Limit":"--max-batch-lines","Value":50})"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Raw(served.port(), Post(c.path, c.type, c.body));
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.path << " " << c.body.substr(0, 60) << answer.substr(0, 300);
    if (!c.error.empty()) EXPECT_NE(answer.find(c.error), std::string::npos) << answer.substr(0, 400);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.path;
  }
  // In a batch, a line over a limit is answered with the refusal, the others as always.
  const std::string mixed = ExampleRequests()[0] + "\n" + Episodes(1, 1001) + "\n";
  const std::string answer = Raw(served.port(), Post("/v1/group", "application/x-ndjson", mixed));
  EXPECT_NE(answer.find(PreparedPlugin().Process(ExampleRequests()[0])), std::string::npos);
  EXPECT_NE(answer.find(R"("Limit":"--max-codes")"), std::string::npos);
}

TEST(HttpServiceAbuse, SmugglingAndMalformedFramingEndTheConnection) {
  Served served;
  const std::string second = "GET /v1/report HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::vector<std::string> attacks = {
      "POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: " +
          std::to_string(2 + second.size()) + "\r\n\r\n{}" + second,
      "POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n" + second,
      "POST /v1/group HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}" + second,
      "POST /v1/group HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n{}" + second,
      "POST /v1/group HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n" + second,
      "GET /healthz HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n" + second,
  };
  for (const std::string& attack : attacks) {
    const std::string answer = Raw(served.port(), attack);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << attack.substr(0, 120) << "\n" << answer.substr(0, 200);
    EXPECT_EQ(Count(answer, "HTTP/1.1"), 1u) << attack.substr(0, 120);
  }
}

TEST(HttpServiceAbuse, EachRefusalHasItsOwnStatus) {
  ConnectionLimits limits = Served::Limits();
  limits.requestTime = std::chrono::milliseconds(300);
  Served served(true, Served::DefaultExports(), limits);
  const std::string filler = "X-Filler: " + std::string(8000, 'a') + "\r\n";
  struct Case {
    std::string request, status, header;
  };
  const std::vector<Case> cases = {
      {"PUT /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "405", "Allow: POST"},
      {"OPTIONS /v1/group HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "405", "Allow: POST"},
      {"DELETE /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "405", "Allow: GET"},
      {"POST /v1/group HTTP/1.1\r\nHost: x\r\n\r\n", "411", ""},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\n" + filler + "\r\n", "431", ""},
      {"POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"Gro", "408", ""},
      {"POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n", "413", "\"Limit\":\"--max-body\""},
  };
  for (const Case& c : cases) {
    const std::string answer = Raw(served.port(), c.request);
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.request.substr(0, 60) << "\n" << answer.substr(0, 200);
    if (!c.header.empty()) EXPECT_NE(answer.find(c.header), std::string::npos) << answer.substr(0, 300);
  }
  // A header line of 8 KiB and more passes when the budget allows it.
  ConnectionLimits wide = Served::Limits();
  wide.headerBytes = 64 * 1024;
  Served roomy(true, Served::DefaultExports(), wide);
  const std::string longLine = "X-Filler: " + std::string(20000, 'a') + "\r\n";
  EXPECT_EQ(StatusLine(Raw(roomy.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n" + longLine + "\r\n")),
            "HTTP/1.1 200 OK");
}

TEST(HttpServiceAbuse, BatchTypesAndHttp10AreServedAsTheyNeed) {
  Served served;
  const std::string request = ExampleRequests()[0];
  const std::string body = request + "\n" + request + "\n";
  const std::string expected = PreparedPlugin().Process(request) + "\n" + PreparedPlugin().Process(request) + "\n";
  for (const char* type : {"application/x-ndjson", "application/ndjson", "application/jsonl; charset=utf-8",
                           "Application/X-NDJSON"}) {
    httplib::Client client = served.Client();
    auto result = client.Post("/v1/group", body, type);
    ASSERT_TRUE(result) << type;
    EXPECT_EQ(result->status, 200) << type;
    EXPECT_EQ(result->body, expected) << type;
  }
  // A batch with no type, or as one JSON value, is told which type it needs.
  for (const std::string type : {"", "application/json"}) {
    const std::string answer = Raw(served.port(), Post("/v1/group", type, body));
    EXPECT_EQ(answer.substr(9, 3), "400");
    EXPECT_NE(answer.find("application/x-ndjson"), std::string::npos) << answer;
  }
  // HTTP/1.0: no chunks; a streamed answer ends with the connection.
  const std::string old = "POST /v1/group HTTP/1.0\r\nContent-Type: application/x-ndjson\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string answer = Raw(served.port(), old);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
  EXPECT_EQ(answer.find("chunked"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), expected);
  // HTTP/1.0 keeps a connection only when asked to.
  const std::string kept = Raw(served.port(), "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                                              "GET /healthz HTTP/1.0\r\n\r\nGET /healthz HTTP/1.0\r\n\r\n");
  EXPECT_EQ(Count(kept, "HTTP/1.0 200"), 2u) << kept;
  // A client that asks leave to send its body is given it first.
  const std::string waiting = Raw(served.port(), Post("/v1/group", "application/json", request, "Expect: 100-continue\r\n"));
  EXPECT_EQ(waiting.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << waiting;
  const std::string version = served.Client().Get("/v1/version")->body;
  EXPECT_EQ(version.rfind("{", 0), 0u) << version;
}

TEST(HttpServiceAbuse, SlowClientsHoldNoWorker) {
  ConnectionLimits limits = Served::Limits();
  limits.requestTime = std::chrono::milliseconds(5000);
  limits.workers = 2;
  Served served(true, Served::DefaultExports(), limits);
  std::vector<int> slow;
  for (int i = 0; i < 200; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(served.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send(fd, "GET /healthz HTTP/1.1\r\n", 23, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  httplib::Client client = served.Client();
  std::chrono::microseconds worst{0};
  for (int round = 0; round < 10; ++round) {
    for (int fd : slow) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);  // one header line each, every round
    const auto start = std::chrono::steady_clock::now();
    auto result = client.Get("/healthz");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    worst = std::max(worst, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int fd : slow) close(fd);
  EXPECT_LT(worst, std::chrono::milliseconds(100));
  std::printf("healthz under 200 slow clients: worst %lld us\n", static_cast<long long>(worst.count()));
}

TEST(HttpServiceAbuse, RequestsPastTheConcurrencyLimitGet503AndCutAnswersCountAsCut) {
  ConnectionLimits limits = Served::Limits();
  limits.maxRequests = 1;
  Served served(true, Served::DefaultExports(), limits);
  // One upload in progress holds the only slot.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(served.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string head = "POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string busy = Raw(served.port(), Post("/v1/group", "application/json", ExampleRequests()[0]));
  EXPECT_EQ(busy.substr(9, 3), "503") << busy;
  EXPECT_NE(busy.find(R"("Limit":"--max-requests","Value":1)"), std::string::npos) << busy;
  EXPECT_NE(busy.find("Retry-After: 1"), std::string::npos);
  close(fd);

  // A client that leaves during a large streamed answer: logged and counted as cut.
  std::string batch;
  for (int i = 0; i < 600; ++i) batch += Episodes(1, 900) + "\n";
  ServiceOptions options = Served::Options();
  options.group.body = 8 * 1024 * 1024;
  Served big(true, Served::DefaultExports(), Served::Limits(), options);
  int leaver = socket(AF_INET, SOCK_STREAM, 0);
  address.sin_port = htons(static_cast<uint16_t>(big.port()));
  const int small = 4096;
  setsockopt(leaver, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connect(leaver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = Post("/v1/group", "application/x-ndjson", batch);
  send(leaver, request.data(), request.size(), MSG_NOSIGNAL);
  char some[1024];
  recv(leaver, some, sizeof some, 0);
  linger reset{1, 0};
  setsockopt(leaver, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(leaver);
  const std::string log = big.Log(1);
  EXPECT_NE(log.find("POST /v1/group 200 cut "), std::string::npos) << log;
  EXPECT_NE(big.service().MetricsText().find(R"(endpoint="/v1/group",status="cut"} 1)"), std::string::npos)
      << big.service().MetricsText();
}

}  // namespace
}  // namespace tarrow::testing
