#include "http/HttpSession.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tarrow::tool {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

namespace {

// How long a refusal may take to go out once the request's time is up.
constexpr std::chrono::milliseconds kRefusalTime{1000};
// The read size while a body comes.
constexpr size_t kBodyReadBytes = 64 * 1024;
// The largest body a connection's thread groups itself.
constexpr size_t kInlineBodyBytes = 16 * 1024;


std::string AllowedMethods(const std::vector<Route>& routes, std::string_view path) {
  std::string allowed;
  for (const Route& route : routes) {
    if (route.path != path || allowed.find(route.method) != std::string::npos) continue;
    allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
  }
  return allowed;
}


// The session behind the interface. Every handler runs on the connection's strand.
class Connection final : public HttpSession, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, SessionHost& server)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {}

  void Start() override {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->AwaitRequest(); });
  }

  // The server stops: an idle connection closes now, a busy one after its answer.
  void OnStop() override {
    net::post(socket_.get_executor(), [self = shared_from_this()] {
      // A request whose headers have not all come is not in flight yet.
      if (self->state_ == State::Idle || self->state_ == State::Header) self->Close();
    });
  }

  // The drain deadline passed: whatever is in flight is cut.
  void Cut() override {
    net::post(socket_.get_executor(), [self = shared_from_this()] { self->Close(); });
  }

 private:
  enum class State { Idle, Header, Reading, Working, Writing };

  const ConnectionLimits& limits() const { return server_.limits(); }
  // The request time in whole seconds, rounded up, as the 408 states it.
  uint64_t TimeoutSeconds() const { return static_cast<uint64_t>((limits().requestTime.count() + 999) / 1000); }

  // A deadline for what the connection does next; at it, pending reads and
  // writes are cancelled. The timer is restarted only for a deadline earlier
  // than the one it waits for: a later one is picked up when it fires, so a
  // kept connection costs no timer operation per request.
  void Arm(std::chrono::milliseconds after) {
    deadline_ = Clock::now() + after;
    if (!timerRunning_ || timerAt_ > deadline_) WaitUntil(deadline_);
  }

  void WaitUntil(Clock::time_point at) {
    const uint64_t phase = ++phase_;
    timerRunning_ = true;
    timerAt_ = at;
    timer_.expires_at(at);
    timer_.async_wait([self = shared_from_this(), phase](const ErrorCode& ec) {
      if (ec || phase != self->phase_) return;
      self->timerRunning_ = false;
      if (Clock::now() < self->deadline_) return self->WaitUntil(self->deadline_);
      self->expired_ = true;
      ErrorCode ignored;
      self->socket_.cancel(ignored);
    });
  }

  void AwaitRequest() {
    if (closed_) return;
    if (server_.stopping() || served_ >= limits().requestsPerConnection) return Close();
    state_ = State::Idle;
    expired_ = false;
    if (buffer_.size() > 0) return BeginRequest();
    if (buffer_.capacity() > kBodyReadBytes / 4) buffer_.shrink_to_fit();
    Arm(limits().idleTime);
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const ErrorCode& ec) {
      if (ec || self->closed_ || self->expired_) return self->Close();
      self->BeginRequest();
    });
  }

  void BeginRequest() {
    state_ = State::Header;
    expired_ = false;
    start_ = Clock::now();
    exchange_ = Exchange{};
    inExchange_ = true;
    closeAfter_ = false;
    Arm(limits().requestTime);
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(std::min<size_t>(limits().headerBytes, UINT32_MAX)));
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());  // set from the route once the headers name it
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](const ErrorCode& ec, size_t) { self->OnHeader(ec); });
  }

  bool Disconnected(const ErrorCode& ec) const {
    return ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
           ec == net::error::broken_pipe || closed_;
  }

  void OnHeader(const ErrorCode& ec) {
    if (ec) {
      if (ec == http::error::header_limit)
        return Refuse(431, "the request line and headers are larger than the server accepts", "--max-header",
                      limits().headerBytes);
      if (expired_) return Refuse(408, "the request did not arrive in the time allowed", "--request-timeout",
                                  TimeoutSeconds());
      if (Disconnected(ec)) return Close();
      return Refuse(400, "the request could not be read: " + ec.message());
    }
    auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    const size_t question = target.find('?');
    exchange_.method = std::string(request.method_string());
    exchange_.path = std::string(target.substr(0, question));
    query_ = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    version_ = request.version();
    keepAlive_ = request.keep_alive();
    // Only chunked framing is understood; any other coding leaves the body's end unknown.
    if (request.count(http::field::transfer_encoding) != 0 && !parser_->chunked())
      return Refuse(400, "the only transfer coding accepted is chunked");

    const Route* route = nullptr;
    for (const Route& candidate : server_.routes())
      if (candidate.path == exchange_.path && candidate.method == exchange_.method) route = &candidate;
    if (route == nullptr) {
      const std::string allowed = AllowedMethods(server_.routes(), exchange_.path);
      if (allowed.empty()) return Answer(ErrorReply(404, "no such endpoint"));
      HttpReply refusal = ErrorReply(405, "use " + allowed);
      refusal.headers.emplace_back("Allow", allowed);
      return Answer(std::move(refusal));
    }
    route_ = route;
    state_ = State::Reading;
    if (route->body.bytes == 0) return Dispatch();

    const auto length = parser_->content_length();
    if (!length && !parser_->chunked())
      return Refuse(411, "a body needs a Content-Length or chunked encoding");
    if (length && *length > route->body.bytes)
      return Refuse(413, "the body is larger than the server accepts", route->body.option, route->body.bytes);
    if (route->admit) {
      if (std::optional<HttpReply> refusal = route->admit()) return Answer(std::move(*refusal));
    }
    if (!server_.TakeSlot()) {
      HttpReply busy = ErrorReply(503, "the server is answering as many requests as it takes at once",
                                  "--max-requests", limits().maxRequests);
      busy.headers.emplace_back("Retry-After", "1");
      return Answer(std::move(busy));
    }
    holdsSlot_ = true;
    parser_->body_limit(route->body.bytes);
    // The buffer's free room sets the size of each read: room for large
    // reads while a body comes, given back once the request is answered.
    buffer_.reserve(kBodyReadBytes);
    // A client that waits for leave to send its body gets it.
    const auto expect = parser_->get().find(http::field::expect);
    if (version_ == 11 && expect != parser_->get().end() &&
        boost::beast::iequals(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(socket_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](const ErrorCode& ec, size_t) {
                         if (ec) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](const ErrorCode& ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(const ErrorCode& ec) {
    if (ec) {
      if (ec == http::error::body_limit)
        return Refuse(413, "the body is larger than the server accepts", route_->body.option, route_->body.bytes);
      if (expired_) return Refuse(408, "the body did not arrive in the time allowed", "--request-timeout",
                                  TimeoutSeconds());
      if (Disconnected(ec)) return Close();
      return Refuse(400, "the body could not be read: " + ec.message());
    }
    Dispatch();
  }

  void Dispatch() {
    auto request = std::make_shared<HttpRequest>();
    request->method = exchange_.method;
    request->path = exchange_.path;
    request->query = std::move(query_);
    const auto& head = parser_->get();
    if (auto type = head.find(http::field::content_type); type != head.end())
      request->contentType = std::string(type->value());
    if (route_->body.bytes != 0) request->body = std::move(parser_->get().body());
    // A body this route does not read cannot be skipped safely.
    if (!parser_->is_done()) closeAfter_ = true;
    parser_.reset();
    const Route* route = route_;
    // A small request is grouped in microseconds, less than a hand-over to a
    // worker and back costs: it is answered here. Larger ones, and every part
    // of a streamed answer, go to the workers.
    if (!route->onWorker || request->body.size() <= kInlineBodyBytes) return Answer(route->handle(*request));
    state_ = State::Working;
    net::post(server_.pool(), [self = shared_from_this(), route, request,
                               work = net::make_work_guard(socket_.get_executor())]() mutable {
      HttpReply reply = route->handle(*request);
      request.reset();
      net::post(self->socket_.get_executor(),
                [self, reply = std::move(reply)]() mutable { self->Answer(std::move(reply)); });
    });
  }

  // A refusal ends the connection: what follows on it cannot be trusted to
  // start a request. It gets a short time of its own to go out.
  void Refuse(int status, const std::string& message, std::string_view limit = {}, uint64_t value = 0) {
    closeAfter_ = true;
    expired_ = false;
    Arm(kRefusalTime);
    Answer(ErrorReply(status, message, limit, value));
  }

  void Header(http::fields& fields, const HttpReply& reply) {
    for (const auto& [name, value] : server_.headers()) fields.set(name, value);
    fields.set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers) fields.set(name, value);
  }

  void Answer(HttpReply reply) {
    exchange_.status = reply.status;
    if (closed_ || expired_) return Finish(true);
    state_ = State::Writing;
    // An answer given before the body was read ends the connection.
    if (parser_ && !parser_->is_done()) closeAfter_ = true;
    if (!keepAlive_ || server_.stopping() || served_ + 1 >= limits().requestsPerConnection) closeAfter_ = true;
    if (reply.parts) return StartStream(std::move(reply));
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(reply.status), version_ == 10 ? 10 : 11);
    Header(*response, reply);
    response->body() = std::move(reply.body);
    response->keep_alive(!closeAfter_);
    response->prepare_payload();
    http::async_write(socket_, *response, [self = shared_from_this(), response](const ErrorCode& ec, size_t bytes) {
      self->exchange_.bytesSent += bytes;
      self->Finish(static_cast<bool>(ec));
    });
  }

  // A streamed answer: chunked for HTTP/1.1; for HTTP/1.0, plain bytes
  // ended by closing the connection. Parts are made on a worker, the next one
  // while the last is written, so a batch holds at most two parts at a time.
  void StartStream(HttpReply reply) {
    parts_ = std::make_shared<PartSource>(std::move(reply.parts));
    chunked_ = version_ != 10;
    if (!chunked_) closeAfter_ = true;
    streamHead_ = std::make_unique<http::response<http::empty_body>>(static_cast<http::status>(reply.status),
                                                                      chunked_ ? 11 : 10);
    Header(*streamHead_, reply);
    streamHead_->keep_alive(!closeAfter_);
    if (chunked_) streamHead_->chunked(true);
    serializer_ = std::make_unique<http::response_serializer<http::empty_body>>(*streamHead_);
    writing_ = true;
    MakePart();
    http::async_write_header(socket_, *serializer_, [self = shared_from_this()](const ErrorCode& ec, size_t bytes) {
      self->exchange_.bytesSent += bytes;
      self->Written(ec);
    });
  }

  void MakePart() {
    net::post(server_.pool(), [self = shared_from_this(), parts = parts_,
                               work = net::make_work_guard(socket_.get_executor())] {
      std::string part;
      const bool done = (*parts)(part);
      net::post(self->socket_.get_executor(), [self, part = std::move(part), done]() mutable {
        self->ready_ = std::move(part);
        self->readyIsLast_ = done;
        self->hasReady_ = true;
        self->Advance();
      });
    });
  }

  void Written(const ErrorCode& ec) {
    writing_ = false;
    if (ec) return Finish(true);
    Advance();
  }

  // Writes the part that is ready once the last write is done, and starts
  // making the one after it.
  void Advance() {
    if (!inExchange_) return;
    if (closed_ || expired_) return Finish(true);
    if (writing_ || !hasReady_) return;
    part_ = std::move(ready_);
    hasReady_ = false;
    const bool last = readyIsLast_;
    if (!last) MakePart();
    if (part_.empty()) return last ? EndStream() : void();
    writing_ = true;
    auto written = [self = shared_from_this(), last](const ErrorCode& ec, size_t bytes) {
      self->exchange_.bytesSent += bytes;
      self->writing_ = false;
      if (ec) return self->Finish(true);
      if (last) return self->EndStream();
      self->Advance();
    };
    if (chunked_) {
      net::async_write(socket_, http::make_chunk(net::buffer(part_)), std::move(written));
    } else {
      net::async_write(socket_, net::buffer(part_), std::move(written));
    }
  }

  void EndStream() {
    if (!chunked_) return Finish(false);
    net::async_write(socket_, http::make_chunk_last(), [self = shared_from_this()](const ErrorCode& ec, size_t bytes) {
      self->exchange_.bytesSent += bytes;
      self->Finish(static_cast<bool>(ec));
    });
  }

  void Finish(bool cut) {
    if (!inExchange_) return;  // a part still being made after a cut answer comes back here
    inExchange_ = false;
    exchange_.cut = cut;
    exchange_.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_);
    if (exchange_.status != 0) server_.Observe(exchange_);
    ReleaseSlot();
    parts_.reset();
    part_ = std::string();
    ready_ = std::string();
    hasReady_ = false;
    writing_ = false;
    serializer_.reset();
    streamHead_.reset();
    parser_.reset();
    route_ = nullptr;
    ++served_;
    if (cut || closeAfter_) return Close();
    AwaitRequest();
  }

  void ReleaseSlot() {
    if (holdsSlot_) server_.ReleaseSlot();
    holdsSlot_ = false;
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    ReleaseSlot();
    ++phase_;
    timer_.cancel();
    ErrorCode ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.Forget(this);
  }

  tcp::socket socket_;
  net::steady_timer timer_;
  SessionHost& server_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const Route* route_ = nullptr;
  std::string query_;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool closeAfter_ = false;
  bool holdsSlot_ = false;
  bool closed_ = false;
  bool expired_ = false;
  uint64_t phase_ = 0;  // the timer's current wait; an older one that fires is ignored
  Clock::time_point deadline_ = Clock::now();
  Clock::time_point timerAt_ = Clock::now();
  bool timerRunning_ = false;
  State state_ = State::Idle;
  size_t served_ = 0;
  Exchange exchange_;
  Clock::time_point start_ = Clock::now();
  // The streamed answer in progress.
  std::shared_ptr<PartSource> parts_;  // shared with the worker making a part
  std::string part_;                   // being written
  std::string ready_;                  // made, waiting for the write before it
  bool hasReady_ = false;
  bool readyIsLast_ = false;
  bool writing_ = false;
  bool inExchange_ = false;
  bool chunked_ = true;
  std::unique_ptr<http::response<http::empty_body>> streamHead_;
  std::unique_ptr<http::response_serializer<http::empty_body>> serializer_;
};

}  // namespace

std::shared_ptr<HttpSession> HttpSession::Create(tcp::socket socket, SessionHost& host) {
  return std::make_shared<Connection>(std::move(socket), host);
}

}  // namespace tarrow::tool
