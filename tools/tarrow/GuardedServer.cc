#include "GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarrow::tool {

namespace {

using Clock = std::chrono::steady_clock;

// What the library's logger saw of the exchange that a worker is serving.
thread_local Exchange* currentExchange = nullptr;
thread_local bool closeAfterAnswer = false;

// A socket read through a small buffer (the library reads request lines a
// byte at a time) and written in full, every wait bounded by the request's
// deadline, and the request line and headers bounded in size.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int socket, const ConnectionLimits& limits) : socket_(socket), limits_(limits) {}

  void BeginRequest() {
    deadline_ = Clock::now() + limits_.requestTime;
    headerBytes_ = 0;
    inHeaders_ = true;
    bytesSent_ = 0;
  }
  void EndHeaders() { inHeaders_ = false; }
  size_t BytesSent() const { return bytesSent_; }

  // Waits up to `idle` for the next request; with `stopping` only a request
  // already on its way is taken.
  bool WaitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& stopping) {
    if (start_ < end_) return true;
    const auto until = Clock::now() + idle;
    for (;;) {
      const bool stop = stopping();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      int wait = stop ? 0 : static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
      int ready = Poll(POLLIN, wait);
      if (ready != 0) return ready > 0;
      if (stop || left.count() <= 0) return false;
    }
  }

  bool is_readable() const override { return start_ < end_ || Poll(POLLIN, RemainingMs()) > 0; }
  bool is_writable() const override { return Poll(POLLOUT, RemainingMs()) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_ && !Fill()) return -1;
    size_t n = std::min(size, end_ - start_);
    if (inHeaders_) {
      headerBytes_ += n;
      if (headerBytes_ > limits_.headerBytes) return -1;
    }
    std::memcpy(ptr, buffer_ + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  // Sends without blocking and waits (up to the deadline) only when the
  // peer's window is full, so that a plain answer costs one system call.
  ssize_t write(const char* ptr, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(socket_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (Poll(POLLOUT, RemainingMs()) <= 0) return -1;
        continue;
      }
      if (n <= 0) return -1;
      sent += static_cast<size_t>(n);
    }
    bytesSent_ += sent;
    return static_cast<ssize_t>(sent);
  }

  // The addresses do not change while the connection lasts: asked once each.
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Cached(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Cached(false, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  int RemainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
  }

  // >0 ready, 0 timed out, <0 failed or hung up with nothing to read.
  int Poll(short events, int timeoutMs) const {
    pollfd entry{socket_, events, 0};
    for (;;) {
      int result = ::poll(&entry, 1, timeoutMs);
      if (result < 0 && errno == EINTR) continue;
      if (result > 0 && (entry.revents & (events | POLLHUP | POLLERR)) == 0) return -1;
      return result;
    }
  }

  // Reads what has arrived, waiting (up to the deadline) only when nothing has.
  bool Fill() {
    start_ = end_ = 0;
    for (;;) {
      ssize_t n = ::recv(socket_, buffer_, sizeof buffer_, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (Poll(POLLIN, RemainingMs()) <= 0) return false;
        continue;
      }
      if (n <= 0) return false;
      end_ = static_cast<size_t>(n);
      return true;
    }
  }

  void Cached(bool peer, std::string& ip, int& port) const {
    Endpoint& endpoint = peer ? remote_ : local_;
    if (!endpoint.known) {
      Address(peer, endpoint.ip, endpoint.port);
      endpoint.known = true;
    }
    ip = endpoint.ip;
    port = endpoint.port;
  }

  void Address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int result = peer ? getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length)
                      : getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = -1;
    if (result != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  struct Endpoint {
    bool known = false;
    std::string ip;
    int port = -1;
  };

  int socket_;
  const ConnectionLimits& limits_;
  mutable Endpoint remote_, local_;
  Clock::time_point deadline_ = Clock::now();
  size_t headerBytes_ = 0;
  bool inHeaders_ = true;
  size_t bytesSent_ = 0;
  char buffer_[4096];
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits, ExchangeObserver observer)
    : limits_(limits), observer_(std::move(observer)) {
  const size_t threads = std::max<size_t>(1, limits_.threads);
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // What the library announces in its Keep-Alive header.
  set_keep_alive_max_count(limits_.requestsPerConnection);
  set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTime).count()));
  set_logger([](const httplib::Request& request, const httplib::Response& response) {
    if (currentExchange == nullptr) return;
    currentExchange->method = request.method;
    currentExchange->path = request.path;
    currentExchange->status = response.status;
  });
}

int GuardedServer::Bind(const std::string& host, int port) {
  if (port == 0) {
    port = bind_to_any_port(host);
  } else if (!bind_to_port(host, port)) {
    port = -1;
  }
  // The library listens with a backlog of 5, which drops the connections of
  // a burst of clients until they retry a second later.
  if (port > 0) ::listen(svr_sock_, SOMAXCONN);
  return port;
}

void GuardedServer::CloseAfterAnswer() { closeAfterAnswer = true; }

bool GuardedServer::process_and_close_socket(socket_t socket) {
  DeadlineStream stream(socket, limits_);
  // Answers go out at once rather than waiting on the peer's acknowledgement.
  const int noDelay = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  // The library marks a stopped server by giving up its listening socket.
  const std::function<bool()> stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
  const std::function<void(httplib::Request&)> headersRead = [&stream](httplib::Request&) { stream.EndHeaders(); };
  bool ok = false;
  for (size_t served = 0; served < limits_.requestsPerConnection; ++served) {
    if (!stream.WaitForRequest(limits_.idleTime, stopping)) break;
    stream.BeginRequest();
    Exchange exchange;
    currentExchange = &exchange;
    closeAfterAnswer = false;
    const auto start = Clock::now();
    bool closeConnection = served + 1 == limits_.requestsPerConnection || stopping();
    bool connectionClosed = false;
    ok = process_request(stream, closeConnection, connectionClosed, headersRead);
    currentExchange = nullptr;
    if (exchange.status != 0 && observer_) {
      exchange.bytesSent = stream.BytesSent();
      exchange.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
      observer_(exchange);
    }
    // After a request the library could not read, what follows on the
    // connection cannot be trusted to start a request.
    const bool unreadable = exchange.status == 400 || exchange.status == 413 || exchange.status == 414;
    if (!ok || connectionClosed || closeConnection || closeAfterAnswer || unreadable) break;
  }
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  return ok;
}

}  // namespace tarrow::tool
