// A bounded load test of `tarrow serve` on loopback. It starts the server on a
// free port, sends a fixed number of requests over many kept connections
// (each request alone, or JSON Lines batches), checks every answer against
// CS_Process's answer in this process, and reports the throughput and the
// latency percentiles beside CS_Process called in-process from as many
// threads as there are cores. It stops by itself: after the count, or at the
// time limit, whichever comes first.
//
// usage: serve_load TARROW PLUGIN REFDATA_DIR [--requests N] [--connections C]
//                   [--batch LINES] [--seconds LIMIT] REQUESTS.jsonl...
// Exit 0 when every answer matched and the server stopped cleanly on SIGTERM.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serve/HttpService.h"
#include "loader/PluginLibrary.h"
#include "support/ServeProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarrow::tool::CallProcessExport;
using tarrow::tool::ProcessExport;

// Counts are in single requests, not in HTTP posts, and the time limit is in seconds.
struct Settings {
  std::string tool, plugin, refdata;
  size_t requests = 50000;
  size_t connections = 64;
  size_t batch = 0;  // 0: one request per HTTP request
  double seconds = 120;
  std::vector<std::string> inputs;
};

// One blocking client connection that owns its socket and is used by a single thread. Bytes
// received beyond the current answer wait in pending_, so several posts can follow one another on
// the same socket.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int on = 1;
    // Without TCP_NODELAY the kernel may hold back a small segment until earlier data is
    // acknowledged, which would show up as server latency.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval timeout{10, 0};
    // A receive that waits ten seconds returns an error, so a stalled server makes Post fail and
    // does not hang the client. The overall time limit is checked just between posts and could not
    // end such a wait.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Connection() { close(fd_); }
  bool ok() const { return ok_; }
  // The server said it closes the connection after this answer.
  bool closing() const { return closing_; }

  // One POST; false on any failure. `body` gets the answer (chunks joined).
  bool Post(const std::string& payload, bool lines, int& status, std::string& body) {
    // No Connection header is sent, because HTTP/1.1 keeps a connection open by default.
    std::string request = "POST /v1/group HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: ";
    request += lines ? "application/x-ndjson" : "application/json";
    request += "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n";
    request += payload;
    if (!SendAll(request)) return false;
    std::string head;
    if (!ReadUntil("\r\n\r\n", head)) return false;
    // "HTTP/1.1 " is nine characters long, so the number starts at offset 9.
    status = std::atoi(head.c_str() + 9);
    body.clear();
    // Header names ignore letter case, so the searches run on a lower-case copy.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    closing_ = lower.find("connection: close") != std::string::npos;
    if (lower.find("transfer-encoding: chunked") != std::string::npos) {
      for (;;) {
        std::string size;
        if (!ReadUntil("\r\n", size)) return false;
        // Chunk sizes are hexadecimal: "1a" means 26 bytes. Parsing stops at the first character
        // that is not a digit, so an extension after the size does no harm.
        size_t length = std::strtoul(size.c_str(), nullptr, 16);
        std::string chunk;
        // The two extra bytes are the CRLF that closes a chunk: for a size of 5, seven bytes are
        // taken and five are kept. The zero chunk has its CRLF read as well before the return, so
        // the next answer starts at the front of pending_.
        if (!ReadExactly(length + 2, chunk)) return false;
        if (length == 0) return true;
        body.append(chunk, 0, length);
      }
    }
    size_t at = lower.find("content-length: ");
    if (at == std::string::npos) return false;
    // 16 is the length of "content-length: ", so parsing starts at the first digit. An answer with
    // neither this header nor chunks has no known end and was refused just above.
    return ReadExactly(std::strtoul(lower.c_str() + at + 16, nullptr, 10), body);
  }

 private:
  bool SendAll(const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
      // send may accept only part of the data, hence the loop. MSG_NOSIGNAL makes a connection
      // closed by the peer an error return and not a SIGPIPE.
      ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  bool Fill() {
    char buffer[65536];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero means the peer closed the connection, a negative value an error or the timeout; callers
    // treat both as a failed post.
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Takes everything up to and including `end` (without it) from the stream.
  bool ReadUntil(const char* end, std::string& out) {
    size_t at;
    // Each search covers all of pending_, so a marker split between two receives is still found.
    while ((at = pending_.find(end)) == std::string::npos)
      if (!Fill()) return false;
    out.assign(pending_, 0, at);
    pending_.erase(0, at + std::strlen(end));
    return true;
  }
  // A length of zero succeeds at once with empty text, without waiting for the network.
  bool ReadExactly(size_t length, std::string& out) {
    while (pending_.size() < length)
      if (!Fill()) return false;
    out.assign(pending_, 0, length);
    pending_.erase(0, length);
    return true;
  }

  int fd_ = -1;
  bool ok_ = false;
  bool closing_ = false;
  std::string pending_;
};

// p is a fraction from 0 to 1, and the rank is cut down to a whole index: ten values at 0.99 give
// 8.91, so index 8, the ninth smallest. nth_element reorders the caller's vector but keeps its
// values, so a second call on it is still right. No values give 0.
double Percentile(std::vector<int64_t>& values, double p) {
  if (values.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
  return static_cast<double>(values[k]);
}

// CS_Process on every core in this process, over the same requests: the ceiling.
double InProcessRate(ProcessExport process, const std::vector<std::string>& requests, size_t total) {
  // hardware_concurrency may return 0 when the number is unknown; one thread is then used.
  const size_t threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<size_t> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::string buffer;
      // fetch_add hands each index to one thread, so exactly `total` calls are made, and requests
      // are reused in turn when there are fewer of them. Each worker has its own buffer.
      for (size_t i; (i = next.fetch_add(1)) < total;) CallProcessExport(process, requests[i % requests.size()].c_str(), buffer);
    });
  }
  for (auto& w : workers) w.join();
  return static_cast<double>(total) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Words that are not options are taken as input files, wherever they stand after the first three
// arguments. Text that is no number reads as 0, which the final check refuses for requests and
// connections.
bool Parse(int argc, char** argv, Settings& s) {
  if (argc < 5) return false;
  s.tool = argv[1];
  s.plugin = argv[2];
  s.refdata = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    const bool option = a == "--requests" || a == "--connections" || a == "--batch" || a == "--seconds";
    if (!option) {
      s.inputs.push_back(a);
      continue;
    }
    if (i + 1 >= argc) return false;
    const double value = std::atof(argv[++i]);
    if (a == "--seconds") s.seconds = value;
    else (a == "--requests" ? s.requests : a == "--connections" ? s.connections : s.batch) = static_cast<size_t>(value);
  }
  return !s.inputs.empty() && s.connections > 0 && s.requests > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  if (!Parse(argc, argv, s)) {
    std::fprintf(stderr,
                 "usage: serve_load TARROW PLUGIN REFDATA_DIR [--requests N] [--connections C] [--batch LINES] "
                 "[--seconds LIMIT] REQUESTS.jsonl...\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  // The expected answers, from the same plug-in and reference data in this process.
  void* handle = dlopen(s.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failed dlopen leaves both pointers null, so load and lookup failures share one error path.
  // The || chain below calls prepare only once both are known to be set, and it has to succeed
  // before any expected answer is computed.
  auto process = handle ? reinterpret_cast<ProcessExport>(dlsym(handle, "CS_Process")) : nullptr;
  auto prepare = handle ? reinterpret_cast<bool (*)(const char*)>(dlsym(handle, "CS_Prepare")) : nullptr;
  if (process == nullptr || prepare == nullptr ||
      !prepare(tarrow::tool::WithTrailingSeparator(s.refdata).c_str())) {
    std::fprintf(stderr, "serve_load: cannot load and prepare %s\n", s.plugin.c_str());
    return 2;
  }
  std::vector<std::string> requests, expected;
  std::string buffer;
  for (const std::string& path : s.inputs) {
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The server refuses what is not UTF-8 JSON before the plug-in sees it.
      if (line.find_first_not_of(" \t") == std::string::npos || !tarrow::tool::IsUtf8Json(line)) continue;
      requests.push_back(line);
      // Both vectors grow together, so one index gives a request and its answer. Each answer
      // becomes a string of its own, which lets the buffer be reused.
      expected.emplace_back(CallProcessExport(process, line.c_str(), buffer));
    }
  }
  if (requests.empty()) {
    std::fprintf(stderr, "serve_load: no usable request in the inputs\n");
    return 2;
  }

  // Quiet, with a thread for every connection and room for large batches.
  tarrow::testing::ServeProcess server;
  if (!server.Start(s.tool, {"--refdata", s.refdata, "--plugin", s.plugin, "--threads",
                             std::to_string(s.connections + 8), "--quiet", "--max-body", "67108864"})) {
    std::fprintf(stderr, "serve_load: the server did not start:\n%s\n", server.Messages().c_str());
    return 2;
  }

  std::atomic<size_t> next{0}, errors{0}, mismatches{0}, answered{0};
  const size_t perPost = s.batch > 0 ? s.batch : 1;
  // The limit is given as a fraction of seconds and has to be cast explicitly to the clock's
  // integer ticks.
  const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
  // Each client appends to its own inner vector, so no lock is needed. The outer vector gets its
  // full size before the threads start and is not resized while they run.
  std::vector<std::vector<int64_t>> latencies(s.connections);
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (size_t c = 0; c < s.connections; ++c) {
    // c is captured by value because the loop changes it while threads are starting; everything
    // else is shared by reference and outlives the join.
    clients.emplace_back([&, c] {
      auto connection = std::make_unique<Connection>(server.port());
      std::string payload, want, body;
      for (;;) {
        // Reconnecting comes before a block is claimed, so a failed connection does not take
        // requests with it.
        if (connection->closing()) connection = std::make_unique<Connection>(server.port());
        if (!connection->ok()) {
          ++errors;
          return;
        }
        // Each fetch claims one block. With 250 requests and a batch of 100 the blocks start at 0,
        // 100 and 200 and hold 100, 100 and 50; the next start, 300, ends the thread.
        const size_t first = next.fetch_add(perPost);
        // A block claimed after the time limit is dropped unsent, which leaves `answered` below
        // the total and makes the run incomplete.
        if (first >= s.requests || Clock::now() > limit) return;
        const size_t count = std::min(perPost, s.requests - first);
        payload.clear();
        want.clear();
        for (size_t i = first; i < first + count; ++i) {
          // With ten requests the walk goes 0, 9, 8 and so on. 7919 is prime, so it reaches every
          // request unless their number is a multiple of 7919.
          const size_t k = (i * 7919) % requests.size();  // a fixed walk that mixes the modes
          payload += requests[k];
          // In a batch each request and each expected answer ends in a newline, the last one too;
          // the comma keeps both appends under the one condition. A single request is compared
          // with the bare answer.
          if (s.batch > 0) payload += '\n', want += expected[k] + '\n';
          else want = expected[k];
        }
        int status = 0;
        const auto sent = Clock::now();
        // After a failed post the thread leaves and its block is not sent again, so the run cannot
        // count as complete.
        if (!connection->Post(payload, s.batch > 0, status, body) || status != 200) {
          ++errors;
          return;
        }
        // The time is taken before the comparison, so checking a large body does not add to the
        // latency. Failed posts leave no sample.
        latencies[c].push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count());
        // A mismatch counts once per post, however many lines of the batch differ, and its
        // requests still count as answered.
        if (body != want) ++mismatches;
        answered += count;
      }
    });
  }
  for (auto& client : clients) client.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  // The server is stopped before the in-process measurement, so the two do not compete for the
  // same cores.
  const bool stoppedCleanly = server.Stop(SIGTERM) == 0;

  std::vector<int64_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  const double rate = static_cast<double>(answered.load()) / elapsed;
  // At least 100000 calls are timed, so a short server run still gets a steady figure to compare
  // with.
  const double inProcess = InProcessRate(process, requests, std::max<size_t>(answered.load(), 100000));
  std::printf("%zu requests (%zu per HTTP request) over %zu connections in %.2f s: %.0f requests/s\n", answered.load(),
              perPost, s.connections, elapsed, rate);
  std::printf("latency per HTTP request: p50 %.0f us, p99 %.0f us\n", Percentile(all, 0.5), Percentile(all, 0.99));
  std::printf("CS_Process in-process on %u threads: %.0f requests/s; the server reached %.2f of it\n",
              std::max(1u, std::thread::hardware_concurrency()), inProcess, rate / inProcess);
  std::printf("errors %zu, answers differing from CS_Process %zu, server stopped cleanly on SIGTERM: %s\n",
              errors.load(), mismatches.load(), stoppedCleanly ? "yes" : "no");
  const bool complete = answered.load() == s.requests;
  if (!complete) std::printf("stopped at the time limit before all %zu requests\n", s.requests);
  return errors.load() == 0 && mismatches.load() == 0 && stoppedCleanly && complete ? 0 : 1;
}
