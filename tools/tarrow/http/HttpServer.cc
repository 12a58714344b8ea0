/*
 * Accepts TCP connections and spreads them over a set of event loops, each run by one thread,
 * while a separate pool does the heavier request work. Bind must succeed before Run, because Run
 * starts accepting only on an open acceptor. Once the loops run, the acceptor, the drain timer and
 * the loop guards are touched on one control strand, so they need no lock. Sessions call back from
 * their own strands, which is why the state they share is atomic or behind a mutex. Stop closes
 * the acceptor and drops the guards, and Run returns when the loops have run out of work.
 */
#include "http/HttpServer.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "http/HttpSession.h"

namespace tarrow::tool {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;

class HttpServer::Impl : public SessionHost {
 public:
  // Members are initialized in declaration order, and the list relies on it: the pool and the
  // loops read limits_, and control_ needs the first loop to exist. The floor of 1 covers
  // hardware_concurrency() returning 0 when the core count is unknown.
  Impl(ConnectionLimits limits, std::vector<Route> routes, std::vector<std::pair<std::string, std::string>> headers,
       ExchangeObserver observer)
      : limits_(limits),
        routes_(std::move(routes)),
        headers_(std::move(headers)),
        observer_(std::move(observer)),
        pool_(limits_.workers > 0 ? limits_.workers : std::max(1u, std::thread::hardware_concurrency())),
        iocs_(MakeContexts(limits_.ioThreads)),
        control_(net::make_strand(*iocs_.front())),
        acceptor_(control_),
        drainTimer_(control_) {}

  BindResult Bind(const std::string& host, int port);
  bool Run();
  void Stop(std::chrono::milliseconds drain);

  // What the sessions share.
  const ConnectionLimits& limits() const override { return limits_; }
  // Sessions keep pointers to elements of this vector while a request runs and read it without a
  // lock, so it must not change after construction.
  const std::vector<Route>& routes() const override { return routes_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const override { return headers_; }
  void Observe(const Exchange& exchange) const override {
    if (observer_) observer_(exchange);
  }
  net::thread_pool& pool() override { return pool_; }
  bool stopping() const override { return stopping_.load(); }
  bool TakeSlot() override {
    // A failed exchange reloads current, so the limit is checked again before each retry and the
    // count never passes it. With maxRequests 64, a caller that sees 63 takes the last slot and
    // the next one sees 64 and gets false.
    size_t current = inFlight_.load();
    do {
      if (current >= limits_.maxRequests) return false;
    } while (!inFlight_.compare_exchange_weak(current, current + 1));
    return true;
  }
  // Must be paired with one successful TakeSlot: the count is unsigned, and an extra release at 0
  // would wrap it and refuse every later request.
  void ReleaseSlot() override { inFlight_.fetch_sub(1); }
  void Forget(HttpSession* session) override;

 private:
  void Accept();
  std::vector<std::shared_ptr<HttpSession>> Sessions();

  ConnectionLimits limits_;
  std::vector<Route> routes_;
  std::vector<std::pair<std::string, std::string>> headers_;
  ExchangeObserver observer_;
  // One event loop per I/O thread, each with its share of the connections,
  // so that a connection's events wake only its own thread.
  static std::vector<std::unique_ptr<net::io_context>> MakeContexts(size_t threads) {
    // Never 0, so iocs_.front() is always valid.
    const size_t count = threads > 0 ? threads : std::max<size_t>(2, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (size_t i = 0; i < count; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
    return contexts;
  }

  net::thread_pool pool_;
  std::vector<std::unique_ptr<net::io_context>> iocs_;
  size_t nextContext_ = 0;  // on the control strand
  std::vector<net::executor_work_guard<net::io_context::executor_type>> serving_;  // until Stop
  net::strand<net::io_context::executor_type> control_;  // the acceptor, the drain timer
  tcp::acceptor acceptor_;
  net::steady_timer drainTimer_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> cutAtDrain_{false};
  std::atomic<size_t> inFlight_{0};
  std::mutex sessionsMutex_;
  // Weak, so the map doesn't keep a connection alive; its pending handlers do.
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions_;
};

BindResult HttpServer::Impl::Bind(const std::string& host, int port) {
  BindResult result;
  ErrorCode ec;
  tcp::resolver resolver(*iocs_.front());
  auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || endpoints.empty()) {
    result.error = ec ? ec.message() : "no such address";
    return result;
  }
  // Only the first resolved address is tried, even if the host has several.
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  acceptor_.open(endpoint.protocol(), ec);
  // Reuse of an address in TIME_WAIT only: a port another server listens on
  // is still refused, since no SO_REUSEPORT is set.
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    result.error = ec.message();
    ErrorCode ignored;
    acceptor_.close(ignored);
    return result;
  }
  result.port = acceptor_.local_endpoint().port();
  return result;
}

void HttpServer::Impl::Accept() {
  // Loops are taken in turn: with three, connections go to 0, 1, 2, then 0 again. The new socket
  // gets its own strand, while this handler runs on the control strand through the acceptor's
  // executor.
  acceptor_.async_accept(net::make_strand(*iocs_[nextContext_++ % iocs_.size()]), [this](const ErrorCode& ec, tcp::socket socket) {
    // Returning without another Accept() ends the accept chain; other errors fall through and
    // accept again.
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      if (stopping_.load()) {
        ErrorCode ignored;
        socket.close(ignored);
        return;
      }
      ErrorCode ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      // Known before it starts, so that a session that ends at once is forgotten.
      auto session = HttpSession::Create(std::move(socket), *this);
      {
        // Released before Start(), which may run the session inline and reach Forget, where the
        // same mutex is locked.
        std::lock_guard lock(sessionsMutex_);
        sessions_.emplace(session.get(), session);
      }
      session->Start();
    }
    Accept();
  });
}

std::vector<std::shared_ptr<HttpSession>> HttpServer::Impl::Sessions() {
  std::vector<std::shared_ptr<HttpSession>> live;
  std::lock_guard lock(sessionsMutex_);
  for (auto& [key, weak] : sessions_)
    if (auto session = weak.lock()) live.push_back(std::move(session));
  return live;
}

void HttpServer::Impl::Forget(HttpSession* session) {
  bool drained = false;
  {
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(session);
    drained = sessions_.empty() && stopping_.load();
  }
  // Runs on the session's strand, so the cancel is posted to the timer's own. Without it the
  // pending wait would hold the first loop, and so Run, until the drain deadline.
  if (drained) net::post(control_, [this] { drainTimer_.cancel(); });
}

bool HttpServer::Impl::Run() {
  net::post(control_, [this] {
    if (!stopping_.load() && acceptor_.is_open()) Accept();
  });
  std::vector<std::thread> threads;
  for (const auto& context : iocs_) serving_.push_back(net::make_work_guard(*context));
  net::post(control_, [this] {
    if (stopping_.load()) serving_.clear();  // a stop that came before the loops ran
  });
  // The calling thread serves loop 0, so n loops need n - 1 extra threads.
  for (size_t i = 1; i < iocs_.size(); ++i) threads.emplace_back([this, i] { iocs_[i]->run(); });
  iocs_.front()->run();
  for (auto& thread : threads) thread.join();
  // Joined after the loops: a worker's task holds a guard on its session's loop, so that loop is
  // still there to take the reply. A joined pool takes no further work, so Run serves once per
  // server.
  pool_.join();
  return !cutAtDrain_.load();
}

void HttpServer::Impl::Stop(std::chrono::milliseconds drain) {
  net::post(control_, [this, drain] {
    // Only the first call counts; a later one can't change the drain time.
    if (stopping_.exchange(true)) return;
    ErrorCode ignored;
    acceptor_.close(ignored);
    serving_.clear();  // each loop ends once its connections have
    const auto live = Sessions();
    if (live.empty()) return;
    for (const auto& session : live) session->OnStop();
    drainTimer_.expires_after(drain);
    drainTimer_.async_wait([this](const ErrorCode& ec) {
      if (ec) return;
      const auto left = Sessions();
      // Recorded only if a session is still alive at the deadline, and before the cuts, so that
      // Run returns false.
      if (!left.empty()) cutAtDrain_.store(true);
      for (const auto& session : left) session->Cut();
    });
  });
}

HttpServer::HttpServer(ConnectionLimits limits, std::vector<Route> routes,
                       std::vector<std::pair<std::string, std::string>> headers, ExchangeObserver observer)
    : impl_(std::make_unique<Impl>(limits, std::move(routes), std::move(headers), std::move(observer))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpServer::~HttpServer() = default;

BindResult HttpServer::Bind(const std::string& host, int port) { return impl_->Bind(host, port); }

bool HttpServer::Run() {
  running_.store(true);
  const bool whole = impl_->Run();
  running_.store(false);
  return whole;
}

void HttpServer::Stop(std::chrono::milliseconds drain) { impl_->Stop(drain); }

}  // namespace tarrow::tool
