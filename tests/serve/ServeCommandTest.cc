// `tarrow serve` as a user runs it: stopped by SIGTERM or SIGINT with exit 0
// once its requests in flight are done (1 when the drain time cut them),
// refusing a reference set it cannot prepare or a port in use, never showing
// the pass phrase in an answer or its messages, and keeping its memory
// bounded under the largest requests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include "support/PluginHost.h"
#include "support/ServeProcess.h"

namespace tarrow::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the sample set packed with its own pass phrase.
struct PackedSet {
  explicit PackedSet(const std::string& phrase) {
    directory = (fs::temp_directory_path() / ("tarrow-serve-set-" + std::to_string(getpid()))).string();
    const std::string command = std::string("'") + TARROW_TOOL_PATH + "' pack '" + TARROW_SOURCE_DIR + "/data' '" +
                                directory + "' --key '" + phrase + "' >/dev/null 2>&1";
    packed = std::system(command.c_str()) == 0;
  }
  ~PackedSet() { fs::remove_all(directory); }
  std::string directory;
  bool packed = false;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string FirstExample() {
  std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl");
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(ServeCommand, StopsCleanlyOnASignalAndNeverShowsThePassPhrase) {
  const std::string phrase = "serve-test-phrase-4471";
  PackedSet set(phrase);
  ASSERT_TRUE(set.packed);
  const std::string keyFile = set.directory + "/../tarrow-serve-key-" + std::to_string(getpid());
  std::ofstream(keyFile) << phrase << "\n";
  // The pass phrase from the environment, stopped by SIGTERM; from a key file, stopped by SIGINT.
  for (int signal : {SIGTERM, SIGINT}) {
    ServeProcess server;
    const bool fromFile = signal == SIGINT;
    std::vector<std::string> args = {"--refdata", set.directory, "--plugin", TARROW_PLUGIN_PATH};
    if (fromFile) args.insert(args.end(), {"--key-file", keyFile});
    ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, args,
                             fromFile ? std::vector<std::string>{} : std::vector<std::string>{"TARROW_REFDATA_KEY=" + phrase}))
        << server.Messages();
    httplib::Client client("127.0.0.1", server.port());
    std::string seen;
    for (const char* path : {"/", "/app.js", "/healthz", "/v1/schema", "/v1/fields?mode=APC", "/v1/report", "/metrics", "/missing"}) {
      auto result = client.Get(path);
      ASSERT_TRUE(result) << path;
      seen += result->body;
      for (const auto& [name, value] : result->headers) seen += name + ": " + value + "\n";
    }
    // The fields read the set's lists with the same pass phrase.
    EXPECT_NE(client.Get("/v1/fields?mode=EM")->body.find(R"({"Code":"45"})"), std::string::npos);
    auto grouped = client.Post("/v1/group", FirstExample(), "application/json");
    ASSERT_TRUE(grouped);
    EXPECT_NE(grouped->body.find("\"HRG\":\"VB01Z\""), std::string::npos) << grouped->body;
    seen += grouped->body + client.Post("/v1/group", "{", "application/json")->body;
    seen += client.Post("/v1/explain", FirstExample(), "application/json")->body;
    const std::string version = client.Get("/v1/version")->body;
    EXPECT_EQ(version.rfind(R"({"Tool":")", 0), 0u) << version;
    EXPECT_NE(version.find(R"("Plugin":"Tarrow","PluginVersion":")"), std::string::npos) << version;

    EXPECT_EQ(server.Stop(signal), 0) << server.Messages();
    const std::string messages = server.Messages();
    EXPECT_NE(messages.find("stopping"), std::string::npos) << messages;
    EXPECT_NE(messages.find("POST /v1/group 200 "), std::string::npos) << messages;
    EXPECT_EQ(seen.find(phrase), std::string::npos);
    EXPECT_EQ(messages.find(phrase), std::string::npos) << messages;
    // The reference set's warnings are printed at start: the sample set has no combination rows.
    EXPECT_NE(messages.find("warning: Combination.csv.enc holds no record"), std::string::npos) << messages;
  }
  fs::remove(keyFile);
}

TEST(ServeCommand, StrictRefusesAReferenceSetWithWarnings) {
  ServeProcess server;
  EXPECT_FALSE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH, "--strict"}));
  EXPECT_NE(server.Messages().find("--strict"), std::string::npos) << server.Messages();
}

TEST(ServeCommand, ASetThatCannotBePreparedStopsTheServerWithExitTwo) {
  PackedSet set("another-phrase");  // the server is given the build's default key
  ASSERT_TRUE(set.packed);
  ServeProcess server;
  EXPECT_FALSE(server.Start(TARROW_TOOL_PATH, {"--refdata", set.directory, "--plugin", TARROW_PLUGIN_PATH}));
  EXPECT_NE(server.Messages().find("preparation failed"), std::string::npos) << server.Messages();
}


// A connected loopback socket to `port`.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

std::string BatchRequest(const std::string& body) {
  return "POST /v1/group HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-ndjson\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The resident and peak memory of a process, in MiB, from /proc.
std::pair<double, double> Memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  double rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024;
  }
  return {rss, peak};
}

// The page's charting library is read once at start-up and served as
// /chart.js; without it the script is empty (the page shows tables only) and
// the server says so in one line.
TEST(ServeCommand, ServesTheChartLibraryOrSaysOnceThatItIsMissing) {
  const std::string library = (fs::temp_directory_path() / ("tarrow-chart-" + std::to_string(getpid()))).string();
  std::ofstream(library) << "window.Chart = function () {};\n";
  for (const bool present : {true, false}) {
    ServeProcess server;
    const std::string chosen = present ? library : library + "-missing";
    ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH},
                             {"TARROW_CHART_JS=" + chosen}))
        << server.Messages();
    httplib::Client client("127.0.0.1", server.port());
    for (int i = 0; i < 2; ++i) {
      auto result = client.Get("/chart.js");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 200);
      EXPECT_EQ(result->body, present ? "window.Chart = function () {};\n" : "");
      EXPECT_EQ(result->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_EQ(Count(server.Messages(), "tables only"), present ? 0u : 1u) << server.Messages();
    if (!present) EXPECT_NE(server.Messages().find(chosen), std::string::npos) << server.Messages();
  }
  fs::remove(library);
}

TEST(ServeCommand, APortInUseIsRefusedWithExitTwo) {
  ServeProcess first;
  ASSERT_TRUE(first.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH}))
      << first.Messages();
  const std::string log = (fs::temp_directory_path() / ("tarrow-busy-port-" + std::to_string(getpid()))).string();
  const std::string command = std::string("'") + TARROW_TOOL_PATH + "' serve --refdata '" + SampleRefdata() +
                              "' --plugin '" + TARROW_PLUGIN_PATH + "' --port " + std::to_string(first.port()) +
                              " 2>'" + log + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(log);
  const std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(messages.find("cannot listen"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("serving on"), std::string::npos) << messages;
  fs::remove(log);
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST(ServeCommand, SigtermLetsAStreamingBatchFinish) {
  ServeProcess server;
  ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH, "-q"}))
      << server.Messages();
  std::string body;
  const size_t lines = 10000;
  for (size_t i = 0; i < lines; ++i) body += FirstExample() + "\n";
  int fd = Connect(server.port());
  const int small = 64 * 1024;  // the answer cannot all wait in the socket: the batch is in flight
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string request = BatchRequest(body);
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[4096];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  answer.append(buffer, static_cast<size_t>(n));
  kill(server.pid(), SIGTERM);
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  const size_t delivered = Count(answer, "\"HRG\":\"VB01Z\"");
  std::printf("batch lines delivered after SIGTERM: %zu of %zu\n", delivered, lines);
  EXPECT_EQ(delivered, lines);
  EXPECT_NE(answer.find("\r\n0\r\n\r\n"), std::string::npos);  // the last chunk
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Messages();
}

TEST(ServeCommand, ADrainTimeThatCutsAnswersExitsNonZero) {
  ServeProcess server;
  ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH,
                                              "--drain-seconds", "0.2", "--max-body", "33554432",
                                              "--max-batch-lines", "100000"}))
      << server.Messages();
  // Answers of some 30 MB, more than the sockets hold, to a client that stops reading.
  std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/examples/apc.jsonl");
  std::string apc;
  std::getline(in, apc);
  std::string body;
  for (size_t i = 0; i < 80000; ++i) body += apc + "\n";
  int fd = Connect(server.port());
  const int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string request = BatchRequest(body);
  std::thread sender([&] { send(fd, request.data(), request.size(), MSG_NOSIGNAL); });
  char buffer[1024];
  EXPECT_GT(recv(fd, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(server.Stop(SIGTERM), 1) << server.Messages();
  EXPECT_NE(server.Messages().find("200 cut"), std::string::npos) << server.Messages();
  shutdown(fd, SHUT_RDWR);
  sender.join();
  close(fd);
}

// 64 clients sending the largest requests the limits allow, grouped and
// explained, at once: the server's memory stays bounded, and goes back down
// afterwards.
TEST(ServeCommand, MemoryStaysBoundedUnderTheLargestRequests) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "resident memory under a sanitizer is the sanitizer's";
#endif
  ServeProcess server;
  ASSERT_TRUE(server.Start(TARROW_TOOL_PATH, {"--refdata", SampleRefdata(), "--plugin", TARROW_PLUGIN_PATH, "-q",
                                              "--threads", "4"}))
      << server.Messages();
  // A spell of `episodes` episodes with `codes` procedures each, drawn from codes that group.
  const auto spell = [](const std::string& mode, int episodes, int codes) {
    const char* procedures[] = {"E851", "H011", "K401", "W371", "X651", "U051"};
    std::string request = R"({"Group":")" + mode + R"(","Spell":{"Id":"x","Episodes":[)";
    for (int e = 0; e < episodes; ++e) {
      request += (e ? "," : "") + std::string(R"({"Id":")") + std::to_string(e + 1) +
                 R"(","Age":"67","SEX":"2","CLASSPAT":"1","ADMIMETH":"21","EpiDur":"2","MAINSPEF":"300",)"
                 R"("TRETSPEF":"300","FIRSTATT":"1","Diagnosis":["J181"],"Procedure":[)";
      for (int c = 0; c < codes; ++c) request += std::string(c ? ",\"" : "\"") + procedures[c % 6] + "\"";
      request += "]}";
    }
    return request + "]}}";
  };
  const auto post = [](const char* path, const std::string& body) {
    return std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  };
  // The costliest of each endpoint within its limits, half the clients each:
  // outpatient attendances are grouped one by one, so all 1,000 do work; an
  // admitted spell explains up to 87 episodes.
  const std::string grouped = spell("NAC", 1000, 540), explained = spell("APC", 87, 200);
  ASSERT_LT(grouped.size(), 4u * 1024 * 1024);
  ASSERT_LT(explained.size(), 1024u * 1024);
  const std::string requests[] = {post("/v1/group", grouped), post("/v1/explain", explained)};
  const double before = Memory(server.pid()).first;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 64; ++c) {
    clients.emplace_back([&, c] {
      const std::string& whole = requests[c % 2];
      for (int round = 0; round < 2; ++round) {
        int fd = Connect(server.port());
        send(fd, whole.data(), whole.size(), MSG_NOSIGNAL);
        std::string answer;
        char buffer[65536];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
        close(fd);
        if (answer.rfind("HTTP/1.1 200", 0) == 0 || answer.rfind("HTTP/1.1 503", 0) == 0) ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto [after, peak] = Memory(server.pid());
  std::printf("server memory: %.0f MiB before, peak %.0f MiB, %.0f MiB after; %d of 128 answered 200 or 503\n",
              before, peak, after, answered.load());
  EXPECT_EQ(answered.load(), 128);
  EXPECT_LT(peak, 1024.0);
  EXPECT_LT(after, before + 256.0);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace tarrow::testing
