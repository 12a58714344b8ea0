#include "batch/WorkRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "batch/Interruption.h"
#include "batch/Progress.h"
#include "batch/WireFormat.h"

namespace tarrow::tool {

namespace {

// Units of work in flight per worker: one being handled, one waiting.
constexpr uint64_t kUnitsPerWorker = 2;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// False at end of file, or on an error, before `size` bytes arrived.
bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t got = read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A worker reads framed units from its socket until the parent shuts its
// side down, and answers each with a frame of output and counts.
[[noreturn]] void WorkerMain(int channel, WorkHandler& handler) {
  IgnoreInterrupts();
  const int in = channel;
  const int out = channel;
  std::string unit;
  std::string output;
  std::string counts;
  for (;;) {
    uint64_t size = 0;
    if (!ReadAll(in, reinterpret_cast<char*>(&size), 8)) _exit(0);
    unit.resize(size);
    if (!ReadAll(in, unit.data(), size)) _exit(1);
    output.clear();
    counts.clear();
    RunCounts unitCounts;
    handler.Handle(unit, output, unitCounts);
    unitCounts.Encode(counts);
    uint64_t header[2] = {output.size(), counts.size()};
    if (!WriteAll(out, reinterpret_cast<const char*>(header), sizeof header) ||
        !WriteAll(out, output.data(), output.size()) || !WriteAll(out, counts.data(), counts.size()))
      _exit(1);
  }
}

// Takes each unit's answer in input order: writes its output, passes its
// messages on, names the first unreadable lines of the run and adds its
// counts to the total.
class Delivery {
 public:
  Delivery(OutputSink& sink, Progress& progress, RunCounts& total) : sink_(sink), progress_(progress), total_(total) {}

  bool Deliver(const std::string& output, RunCounts& counts, uint64_t bytesRead, std::string& error) {
    if (!sink_.Write(output)) {
      error = "cannot write the output";
      return false;
    }
    progress_.Message(counts.messages);
    counts.messages.clear();
    NameUnreadable(counts.unreadableNotes);
    counts.unreadableNotes.clear();
    total_.Merge(counts);
    progress_.Update(total_.records, bytesRead);
    return true;
  }

  // The count of unreadable lines that were not named, once at the end.
  void Finish() {
    if (total_.unreadable > named_)
      progress_.Message("tarrow: " + std::to_string(total_.unreadable - named_) + " more unreadable " +
                        (total_.unreadable - named_ == 1 ? "line" : "lines") + " not named\n");
  }

 private:
  void NameUnreadable(const std::string& notes) {
    size_t at = 0;
    while (named_ < kNamedUnreadable && at < notes.size()) {
      size_t end = notes.find('\n', at);
      end = end == std::string::npos ? notes.size() : end + 1;
      progress_.Message(notes.substr(at, end - at));
      ++named_;
      at = end;
    }
  }

  OutputSink& sink_;
  Progress& progress_;
  RunCounts& total_;
  uint64_t named_ = 0;
};

struct Answer {
  std::string output;
  RunCounts counts;
};

// One socket per worker carries units down and answers up; the parent's
// sends never raise SIGPIPE, so a dead worker is reported, not fatal.
struct Worker {
  pid_t pid = -1;
  int channel = -1;
  bool inputClosed = false;
  std::string sending;
  size_t sent = 0;
  std::string received;
  size_t consumed = 0;
  std::deque<uint64_t> pending;  // units sent, in order, not yet answered
};

using Answers = std::vector<std::pair<uint64_t, Answer>>;

// Where the units of a run with more than one job are handled: worker
// processes or worker threads. RunJobs cuts the units, hands them over,
// waits for answers, input and interrupts in one poll and delivers the
// answers in input order, whichever kind works.
class Workers {
 public:
  virtual ~Workers() = default;
  virtual bool Start(std::string& error) = 0;
  virtual uint64_t Count() const = 0;
  // Takes the unit numbered `index` in input order; it may be moved from.
  virtual bool Dispatch(uint64_t index, std::string& unit, std::string& error) = 0;
  // On every turn once the source has ended.
  virtual void InputEnded() {}
  // Moves the answers that are ready from number `next` on, without a gap,
  // into `answers`.
  virtual void TakeReady(uint64_t next, Answers& answers) = 0;
  // Appends the descriptors to wait for.
  virtual void AddPolls(std::vector<pollfd>& polls) = 0;
  // After the poll, with the descriptors AddPolls appended first.
  virtual bool Serve(const pollfd* polls, std::string& error) = 0;
};

RunEnd RunJobs(WorkSource& source, Workers& workers, Delivery& delivery, std::string& error) {
  if (!workers.Start(error)) return RunEnd::kFailed;
  const uint64_t inFlightLimit = workers.Count() * kUnitsPerWorker;
  std::map<uint64_t, uint64_t> bytesAfter;  // input bytes read once each unit was cut
  Answers answers;
  std::vector<pollfd> polls;
  uint64_t produced = 0;
  uint64_t written = 0;
  bool sourceDone = false;
  bool waiting = false;  // the source waits for its input to become readable
  std::string unit;

  for (;;) {
    // An interrupt stops the reading; the units under way are still
    // answered, unless a second interrupt asks to stop at once. The poll
    // below follows this one look at the signal: one that comes later keeps
    // the descriptor in the poll, and its byte wakes it.
    const bool interrupted = PendingInterrupt() != 0;
    if (interrupted) sourceDone = true;
    if (InterruptCount() > 1) return RunEnd::kInterrupted;
    while (!sourceDone && !waiting && produced - written < inFlightLimit) {
      const Cut cut = source.Next(unit);
      if (cut == Cut::kEnd) sourceDone = true;
      if (cut == Cut::kWait) waiting = true;
      if (cut != Cut::kUnit) break;
      bytesAfter[produced] = source.BytesRead();
      if (!workers.Dispatch(produced, unit, error)) return RunEnd::kFailed;
      ++produced;
    }
    if (sourceDone) workers.InputEnded();

    answers.clear();
    workers.TakeReady(written, answers);
    for (auto& [index, answer] : answers) {
      if (!delivery.Deliver(answer.output, answer.counts, bytesAfter[index], error)) return RunEnd::kFailed;
      bytesAfter.erase(index);
      ++written;
    }
    if (sourceDone && written == produced) break;
    if (!answers.empty()) continue;

    polls.clear();
    workers.AddPolls(polls);
    const size_t own = polls.size();
    const bool pollInput = waiting && !sourceDone;
    if (pollInput) polls.push_back({source.WaitDescriptor(), POLLIN, 0});
    if (polls.empty()) break;  // nothing to wait for; cannot happen with work outstanding
    // Once a signal is noted the descriptor stays readable; it is left out.
    if (InterruptDescriptor() >= 0 && !interrupted) polls.push_back({InterruptDescriptor(), POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      error = std::string("poll failed: ") + std::strerror(errno);
      return RunEnd::kFailed;
    }
    if (pollInput && polls[own].revents != 0) waiting = false;
    if (!workers.Serve(polls.data(), error)) return RunEnd::kFailed;
  }
  return PendingInterrupt() != 0 ? RunEnd::kInterrupted : RunEnd::kCompleted;
}

// Worker processes forked from this one, each with its own copy of the
// plug-in, started as the first unit for each is cut.
class Pool : public Workers {
 public:
  Pool(WorkHandler& handler, int jobs) : handler_(handler), workers_(static_cast<size_t>(jobs)) {}
  ~Pool() override { Stop(); }

  bool Start(std::string&) override { return true; }
  uint64_t Count() const override { return workers_.size(); }
  bool Dispatch(uint64_t index, std::string& unit, std::string& error) override;
  void InputEnded() override;
  void TakeReady(uint64_t next, Answers& answers) override;
  void AddPolls(std::vector<pollfd>& polls) override;
  bool Serve(const pollfd* polls, std::string& error) override;

 private:
  bool Spawn(Worker& worker, std::string& error);
  bool Receive(Worker& worker, std::string& error);
  void Stop();

  WorkHandler& handler_;
  std::vector<Worker> workers_;
  std::map<uint64_t, Answer> ready_;
  std::vector<Worker*> polled_;  // the owners of the descriptors AddPolls gave, in order
};

bool Pool::Spawn(Worker& worker, std::string& error) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("cannot create a socket pair: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start a worker process: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    // The other workers' channels must not stay open here, or their end of
    // input would never be seen.
    for (auto& other : workers_)
      if (other.channel >= 0) close(other.channel);
    close(ends[0]);
    WorkerMain(ends[1], handler_);
  }
  close(ends[1]);
  worker.pid = pid;
  worker.channel = ends[0];
  fcntl(worker.channel, F_SETFL, O_NONBLOCK);
  return true;
}

bool Pool::Receive(Worker& worker, std::string& error) {
  char block[1 << 16];
  bool ended = false;
  for (;;) {
    ssize_t got = read(worker.channel, block, sizeof block);
    if (got > 0) {
      worker.received.append(block, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  for (;;) {
    std::string_view rest(worker.received.data() + worker.consumed, worker.received.size() - worker.consumed);
    uint64_t outputSize = 0;
    uint64_t countsSize = 0;
    if (!GetU64(rest, outputSize) || !GetU64(rest, countsSize) || rest.size() < outputSize + countsSize) break;
    if (worker.pending.empty()) {
      error = "a worker process answered more than it was sent";
      return false;
    }
    Answer& answer = ready_[worker.pending.front()];
    worker.pending.pop_front();
    answer.output.assign(rest.data(), outputSize);
    if (!answer.counts.Decode(rest.substr(outputSize, countsSize))) {
      error = "a worker process sent unreadable counts";
      return false;
    }
    worker.consumed += 16 + outputSize + countsSize;
  }
  // Only the start of the next frame stays behind.
  worker.received.erase(0, worker.consumed);
  worker.consumed = 0;
  if (ended && !worker.pending.empty()) {
    error = "a worker process ended before answering (pid " + std::to_string(worker.pid) + ")";
    return false;
  }
  return true;
}

bool Pool::Dispatch(uint64_t index, std::string& unit, std::string& error) {
  Worker& worker = workers_[index % workers_.size()];
  if (worker.pid < 0 && !Spawn(worker, error)) return false;
  PutText(worker.sending, unit);
  worker.pending.push_back(index);
  return true;
}

void Pool::InputEnded() {
  for (auto& worker : workers_) {
    if (worker.channel >= 0 && !worker.inputClosed && worker.sent == worker.sending.size()) {
      shutdown(worker.channel, SHUT_WR);
      worker.inputClosed = true;
    }
  }
}

void Pool::TakeReady(uint64_t next, Answers& answers) {
  for (auto answer = ready_.find(next); answer != ready_.end(); answer = ready_.find(next + answers.size())) {
    answers.emplace_back(answer->first, std::move(answer->second));
    ready_.erase(answer);
  }
}

void Pool::AddPolls(std::vector<pollfd>& polls) {
  polled_.clear();
  for (auto& worker : workers_) {
    short events = 0;
    if (worker.channel >= 0 && worker.sent < worker.sending.size()) events |= POLLOUT;
    if (worker.channel >= 0 && !worker.pending.empty()) events |= POLLIN;
    if (events == 0) continue;
    polls.push_back({worker.channel, events, 0});
    polled_.push_back(&worker);
  }
}

bool Pool::Serve(const pollfd* polls, std::string& error) {
  for (size_t i = 0; i < polled_.size(); ++i) {
    Worker& worker = *polled_[i];
    const short revents = polls[i].revents;
    if (revents == 0) continue;
    if ((revents & POLLOUT) != 0) {
      ssize_t wrote = send(worker.channel, worker.sending.data() + worker.sent, worker.sending.size() - worker.sent,
                           MSG_NOSIGNAL);
      if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        error = "a worker process stopped reading (pid " + std::to_string(worker.pid) + ")";
        return false;
      }
      if (wrote > 0) worker.sent += static_cast<size_t>(wrote);
      if (worker.sent == worker.sending.size()) {
        worker.sending.clear();
        worker.sent = 0;
      }
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Receive(worker, error)) return false;
  }
  return true;
}

void Pool::Stop() {
  for (auto& worker : workers_) {
    if (worker.channel >= 0) close(worker.channel);
    worker.channel = -1;
  }
  for (auto& worker : workers_) {
    if (worker.pid < 0) continue;
    int status = 0;
    // Workers leave at the end of their input; one still busy after a
    // failure is told to stop.
    if (waitpid(worker.pid, &status, WNOHANG) == 0) {
      kill(worker.pid, SIGTERM);
      waitpid(worker.pid, &status, 0);
    }
    worker.pid = -1;
  }
}

// Worker threads of this process, each with a handler of its own, take units
// from one queue and leave their answers in another. Each answer also puts a
// byte into a pipe, so that the job loop waits in one poll for answers, input
// and interrupts together, as it does for worker processes.
class ThreadPool : public Workers {
 public:
  explicit ThreadPool(std::vector<std::unique_ptr<WorkHandler>> handlers) : handlers_(std::move(handlers)) {}
  ~ThreadPool() override { Stop(); }

  bool Start(std::string& error) override;
  uint64_t Count() const override { return handlers_.size(); }
  bool Dispatch(uint64_t index, std::string& unit, std::string& error) override;
  void TakeReady(uint64_t next, Answers& answers) override;
  void AddPolls(std::vector<pollfd>& polls) override { polls.push_back({wake_[0], POLLIN, 0}); }
  bool Serve(const pollfd* polls, std::string& error) override;

 private:
  void Work(WorkHandler& handler);
  void Stop();

  std::vector<std::unique_ptr<WorkHandler>> handlers_;
  std::vector<std::thread> threads_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::pair<uint64_t, std::string>> queue_;  // guarded by mutex_
  std::map<uint64_t, Answer> ready_;                    // guarded by mutex_
  bool stopping_ = false;                               // guarded by mutex_
};

bool ThreadPool::Start(std::string& error) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  for (auto& handler : handlers_) threads_.emplace_back([this, &handler] { Work(*handler); });
  return true;
}

void ThreadPool::Work(WorkHandler& handler) {
  for (;;) {
    std::pair<uint64_t, std::string> unit;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      unit = std::move(queue_.front());
      queue_.pop_front();
    }
    Answer answer;
    handler.Handle(unit.second, answer.output, answer.counts);
    {
      std::lock_guard lock(mutex_);
      ready_[unit.first] = std::move(answer);
    }
    // A full pipe already wakes the poll; the byte is only a signal.
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(wake_[1], &byte, 1);
  }
}

bool ThreadPool::Dispatch(uint64_t index, std::string& unit, std::string&) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(index, std::move(unit));
  }
  work_.notify_one();
  unit = std::string();
  return true;
}

// Taken out under the lock and delivered outside it.
void ThreadPool::TakeReady(uint64_t next, Answers& answers) {
  std::lock_guard lock(mutex_);
  for (auto answer = ready_.find(next); answer != ready_.end(); answer = ready_.find(next + answers.size())) {
    answers.emplace_back(answer->first, std::move(answer->second));
    ready_.erase(answer);
  }
}

bool ThreadPool::Serve(const pollfd*, std::string&) {
  char drain[256];
  while (read(wake_[0], drain, sizeof drain) > 0) {
  }
  return true;
}

void ThreadPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  for (int& end : wake_) {
    if (end >= 0) close(end);
    end = -1;
  }
}

// A copy of the handler for each thread; empty when it cannot be copied.
std::vector<std::unique_ptr<WorkHandler>> HandlersForThreads(WorkHandler& handler, int jobs) {
  std::vector<std::unique_ptr<WorkHandler>> handlers;
  for (int i = 0; i < jobs; ++i) {
    std::unique_ptr<WorkHandler> copy = handler.Copy();
    if (copy == nullptr) return {};
    handlers.push_back(std::move(copy));
  }
  return handlers;
}

}  // namespace

void RunCounts::Merge(const RunCounts& other) {
  OutcomeCounts::Merge(other);
  unreadable += other.unreadable;
  blankLines += other.blankLines;
  rows += other.rows;
  for (const auto& [key, count] : other.tallies) tallies[key] += count;
  messages += other.messages;
  unreadableNotes += other.unreadableNotes;
}

void RunCounts::Encode(std::string& out) const {
  PutU64(out, records);
  PutU64(out, grouped);
  PutU64(out, noHrg);
  PutU64(out, unreadable);
  PutU64(out, blankLines);
  PutU64(out, rows);
  PutU64(out, modes.size());
  for (const auto& mode : modes) {
    PutText(out, mode.name);
    PutU64(out, mode.records);
    PutU64(out, mode.grouped);
    PutU64(out, mode.noHrg);
  }
  PutU64(out, tallies.size());
  for (const auto& [key, count] : tallies) {
    PutText(out, key);
    PutU64(out, count);
  }
  PutText(out, messages);
  PutText(out, unreadableNotes);
}

bool RunCounts::Decode(std::string_view in) {
  uint64_t modeCount = 0;
  if (!GetU64(in, records) || !GetU64(in, grouped) || !GetU64(in, noHrg) || !GetU64(in, unreadable) || !GetU64(in, blankLines) || !GetU64(in, rows) ||
      !GetU64(in, modeCount))
    return false;
  modes.clear();
  for (uint64_t i = 0; i < modeCount; ++i) {
    Mode mode;
    std::string_view name;
    if (!GetText(in, name) || !GetU64(in, mode.records) || !GetU64(in, mode.grouped) || !GetU64(in, mode.noHrg))
      return false;
    mode.name = name;
    modes.push_back(std::move(mode));
  }
  uint64_t tallyCount = 0;
  if (!GetU64(in, tallyCount)) return false;
  tallies.clear();
  for (uint64_t i = 0; i < tallyCount; ++i) {
    std::string_view key;
    uint64_t count = 0;
    if (!GetText(in, key) || !GetU64(in, count)) return false;
    tallies.emplace(std::string(key), count);
  }
  std::string_view text;
  std::string_view notes;
  if (!GetText(in, text) || !GetText(in, notes) || !in.empty()) return false;
  messages = text;
  unreadableNotes = notes;
  return true;
}

bool OutputSink::Write(std::string_view text) {
  if (ok_) ok_ = WriteAll(fd_, text.data(), text.size());
  return ok_;
}

bool Readable(int fd) {
  pollfd one{fd, POLLIN, 0};
  return poll(&one, 1, 0) > 0;
}

RunEnd RunWork(WorkSource& source, WorkHandler& handler, int jobs, JobKind kind, OutputSink& sink,
               Progress& progress, RunCounts& total, std::string& error) {
  Delivery delivery(sink, progress, total);
  RunEnd end = RunEnd::kCompleted;
  if (jobs <= 1) {
    std::string unit;
    std::string output;
    for (Cut cut; PendingInterrupt() == 0 && (cut = source.Next(unit)) != Cut::kEnd;) {
      if (cut == Cut::kWait) {
        pollfd waits[2] = {{source.WaitDescriptor(), POLLIN, 0}, {InterruptDescriptor(), POLLIN, 0}};
        poll(waits, InterruptDescriptor() >= 0 ? 2 : 1, -1);
        continue;
      }
      output.clear();
      RunCounts counts;
      handler.Handle(unit, output, counts);
      if (!delivery.Deliver(output, counts, source.BytesRead(), error)) return RunEnd::kFailed;
    }
    if (PendingInterrupt() != 0) end = RunEnd::kInterrupted;
  } else if (auto handlers = kind == JobKind::kThreads ? HandlersForThreads(handler, jobs)
                                                        : std::vector<std::unique_ptr<WorkHandler>>();
             !handlers.empty()) {
    ThreadPool threads(std::move(handlers));
    end = RunJobs(source, threads, delivery, error);
  } else {
    Pool processes(handler, jobs);
    end = RunJobs(source, processes, delivery, error);
  }
  if (end == RunEnd::kCompleted && !source.error().empty()) {
    error = source.error();
    return RunEnd::kFailed;
  }
  if (end != RunEnd::kFailed) delivery.Finish();
  return end;
}

}  // namespace tarrow::tool
