/*
 * Takes units of work from a source, passes each through a handler and writes the outputs in the
 * order of the input, adding up counts on the way. With one job RunWork does this in its own
 * process; with more, a Pool forks workers and exchanges length-prefixed frames with them over
 * socket pairs from a single poll loop. Answers may arrive in any order, so they wait in a map
 * until their turn. Counts travel back in encoded form, so RunCounts::Encode and Decode must agree
 * on the order of the fields.
 */
#include "WorkRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

#include "Progress.h"
#include "WireFormat.h"

namespace tarrow::tool {

namespace {

// Distinct mode labels kept in the counts; anything beyond is "other", so a
// stream of invented mode names cannot grow the summary without bound.
constexpr size_t kMaxModeLabels = 16;
// Units of work in flight per worker: one being handled, one waiting.
constexpr uint64_t kUnitsPerWorker = 2;

// One write may take only part of the data, so it goes on from where the last one stopped. It
// needs a blocking descriptor, since EAGAIN counts as a failure here.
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
  // The handler is this process's own copy from the fork, so whatever it changes in itself never
  // reaches the parent; only the output and the counts do.
  const int in = channel;
  const int out = channel;
  std::string unit;
  std::string output;
  std::string counts;
  for (;;) {
    uint64_t size = 0;
    // End of input where a new unit would begin is the normal way out, hence status 0; inside a
    // unit it is a failure. _exit leaves without flushing stdio buffers copied from the parent,
    // which would otherwise be written twice.
    if (!ReadAll(in, reinterpret_cast<char*>(&size), 8)) _exit(0);
    unit.resize(size);
    if (!ReadAll(in, unit.data(), size)) _exit(1);
    output.clear();
    counts.clear();
    // Fresh for each unit: the parent merges every answer into its total, so running totals would
    // be counted repeatedly.
    RunCounts unitCounts;
    handler.Handle(unit, output, unitCounts);
    unitCounts.Encode(counts);
    // The two sizes are the 16 bytes that Receive steps over in front of the output and the
    // counts.
    uint64_t header[2] = {output.size(), counts.size()};
    if (!WriteAll(out, reinterpret_cast<const char*>(header), sizeof header) ||
        !WriteAll(out, output.data(), output.size()) || !WriteAll(out, counts.data(), counts.size()))
      _exit(1);
  }
}

struct Answer {
  std::string output;
  RunCounts counts;
  uint64_t bytesRead = 0;
};

// One socket per worker carries units down and answers up; the parent's
// sends never raise SIGPIPE, so a dead worker is reported, not fatal.
struct Worker {
  pid_t pid = -1;
  int channel = -1;
  bool inputClosed = false;
  // Bytes queued for the worker, of which the first `sent` have gone. New units may be appended
  // while an earlier one is only partly sent.
  std::string sending;
  size_t sent = 0;
  std::string received;
  size_t consumed = 0;
  std::deque<uint64_t> pending;  // units sent, in order, not yet answered
};

class Pool {
 public:
  // No process is started yet: Run forks a worker when its first unit comes up, so three units
  // with eight jobs start only three.
  Pool(WorkHandler& handler, int jobs) : handler_(handler), workers_(static_cast<size_t>(jobs)) {}
  ~Pool() { Stop(); }

  bool Run(WorkSource& source, OutputSink& sink, Progress& progress, RunCounts& total, std::string& error);

 private:
  bool Spawn(Worker& worker, std::string& error);
  bool Receive(Worker& worker, std::map<uint64_t, Answer>& ready, std::string& error);
  void Stop();

  WorkHandler& handler_;
  std::vector<Worker> workers_;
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
    // If the child kept the parent's end, closing it in the parent would not show as end of input
    // here.
    close(ends[0]);
    WorkerMain(ends[1], handler_);
  }
  // The parent must drop the worker's end, or a read would never report that the worker has
  // exited.
  close(ends[1]);
  worker.pid = pid;
  worker.channel = ends[0];
  // Run and Receive must not block on one worker while others wait. Only the parent's end changes;
  // the worker's stays blocking, as ReadAll and WriteAll need.
  fcntl(worker.channel, F_SETFL, O_NONBLOCK);
  return true;
}

// Reads all that has arrived, then cuts off as many whole frames as it holds. An output of 5 bytes
// with 40 bytes of counts is complete at 16 + 5 + 40 = 61 bytes; anything shorter waits for the
// next call.
bool Pool::Receive(Worker& worker, std::map<uint64_t, Answer>& ready, std::string& error) {
  char block[1 << 16];
  bool ended = false;
  for (;;) {
    ssize_t got = read(worker.channel, block, sizeof block);
    if (got > 0) {
      worker.received.append(block, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Having nothing more to read for now is no end; end of file or any other error is. It is
    // judged only after the frames already received have been taken.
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
    // A worker handles its units one at a time, so its answers come in the order sent and the
    // oldest pending number belongs to this frame.
    Answer& answer = ready[worker.pending.front()];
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
  // An end with nothing pending is how a worker normally leaves; with units outstanding, their
  // output is lost and the run must fail.
  if (ended && !worker.pending.empty()) {
    error = "a worker process ended before answering (pid " + std::to_string(worker.pid) + ")";
    return false;
  }
  return true;
}

// Each round hands out units, closes the input of workers that will get no more, waits for a
// socket to be ready, moves data both ways and writes whatever is next in order. On false `error`
// is set, and output already written stays written.
bool Pool::Run(WorkSource& source, OutputSink& sink, Progress& progress, RunCounts& total, std::string& error) {
  const uint64_t jobs = workers_.size();
  const uint64_t inFlightLimit = jobs * kUnitsPerWorker;
  std::map<uint64_t, Answer> ready;
  std::map<uint64_t, uint64_t> bytesAfter;  // input bytes read once each unit was cut
  uint64_t produced = 0;
  uint64_t written = 0;
  bool sourceDone = false;
  std::string unit;

  for (;;) {
    // The limit counts units not yet written, including answers waiting for an earlier one, so a
    // slow unit also holds back reading and keeps `ready` small. With 4 jobs at most 8 units are
    // outstanding.
    while (!sourceDone && produced - written < inFlightLimit) {
      if (!source.Next(unit)) {
        sourceDone = true;
        break;
      }
      // Units go round in turn: with 4 jobs unit 5 goes to worker 1. As the outstanding units are
      // consecutive, no worker has more than two of them.
      Worker& worker = workers_[produced % jobs];
      if (worker.pid < 0 && !Spawn(worker, error)) return false;
      PutText(worker.sending, unit);
      worker.pending.push_back(produced);
      // The source runs ahead of the output, so its position is noted for each unit and progress
      // is reported from the unit actually written.
      bytesAfter[produced] = source.BytesRead();
      ++produced;
    }
    if (sourceDone) {
      for (auto& worker : workers_) {
        // Only the sending half is closed, and only once everything queued has gone; answers still
        // come back through the other half.
        if (worker.channel >= 0 && !worker.inputClosed && worker.sent == worker.sending.size()) {
          shutdown(worker.channel, SHUT_WR);
          worker.inputClosed = true;
        }
      }
    }
    if (sourceDone && written == produced) break;

    std::vector<pollfd> polls;
    std::vector<Worker*> owners;
    for (auto& worker : workers_) {
      short events = 0;
      // Reading is watched even while data remains to be sent. Otherwise a worker blocked on a
      // large answer and a parent waiting to send could hold each other up for ever.
      if (worker.channel >= 0 && worker.sent < worker.sending.size()) events |= POLLOUT;
      if (worker.channel >= 0 && !worker.pending.empty()) events |= POLLIN;
      if (events == 0) continue;
      polls.push_back({worker.channel, events, 0});
      owners.push_back(&worker);
    }
    if (polls.empty()) break;  // nothing to wait for; cannot happen with work outstanding
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      error = std::string("poll failed: ") + std::strerror(errno);
      return false;
    }
    for (size_t i = 0; i < polls.size(); ++i) {
      Worker& worker = *owners[i];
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
      // Hang-ups and errors are reported by poll unasked; Receive takes any last answers before it
      // decides whether the worker ended too early.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Receive(worker, ready, error)) return false;
    }
    // Writes from the next number due as far as there are no gaps: if units 3 and 4 are ready but
    // 2 is not, both wait.
    for (auto answer = ready.find(written); answer != ready.end(); answer = ready.find(written)) {
      if (!sink.Write(answer->second.output)) {
        error = "cannot write the output";
        return false;
      }
      progress.Message(answer->second.counts.messages);
      // Already shown, so they are cleared before the merge, which would otherwise pile them up in
      // the total.
      answer->second.counts.messages.clear();
      total.Merge(answer->second.counts);
      progress.Update(total.records, bytesAfter[written]);
      bytesAfter.erase(written);
      ready.erase(answer);
      ++written;
    }
  }
  return true;
}

// Runs from the destructor, so on every way out of Run. All channels are closed before the first
// wait, so the workers can finish side by side, and the blocking waitpid collects each one so that
// no zombie is left.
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

}  // namespace

void RunCounts::Count(std::string_view mode, bool wasGrouped) {
  ++records;
  if (wasGrouped) ++grouped;
  Mode* entry = nullptr;
  for (auto& candidate : modes)
    if (candidate.name == mode) entry = &candidate;
  if (entry == nullptr) {
    // Once 16 labels are held, a new one is counted under "other", which may itself become the
    // 17th entry; labels already known keep their own counts.
    if (modes.size() >= kMaxModeLabels) mode = "other";
    for (auto& candidate : modes)
      if (candidate.name == mode) entry = &candidate;
    if (entry == nullptr) entry = &modes.emplace_back(Mode{std::string(mode)});
  }
  ++entry->records;
  if (wasGrouped) ++entry->grouped;
}

// Modes are matched by name, so the two lists may be in different order. Messages are appended,
// which keeps them in the order of the merges.
void RunCounts::Merge(const RunCounts& other) {
  records += other.records;
  grouped += other.grouped;
  blankLines += other.blankLines;
  rows += other.rows;
  for (const auto& mode : other.modes) {
    Mode* entry = nullptr;
    for (auto& candidate : modes)
      if (candidate.name == mode.name) entry = &candidate;
    if (entry == nullptr) entry = &modes.emplace_back(Mode{mode.name});
    entry->records += mode.records;
    entry->grouped += mode.grouped;
  }
  messages += other.messages;
}

void RunCounts::Encode(std::string& out) const {
  PutU64(out, records);
  PutU64(out, grouped);
  PutU64(out, blankLines);
  PutU64(out, rows);
  PutU64(out, modes.size());
  for (const auto& mode : modes) {
    PutText(out, mode.name);
    PutU64(out, mode.records);
    PutU64(out, mode.grouped);
  }
  PutText(out, messages);
}

// Reads the fields in the order Encode writes them. Input that is too short or has bytes left over
// gives false, and the counts may then be partly filled, so the caller must not use them.
bool RunCounts::Decode(std::string_view in) {
  uint64_t modeCount = 0;
  if (!GetU64(in, records) || !GetU64(in, grouped) || !GetU64(in, blankLines) || !GetU64(in, rows) ||
      !GetU64(in, modeCount))
    return false;
  modes.clear();
  for (uint64_t i = 0; i < modeCount; ++i) {
    Mode mode;
    std::string_view name;
    if (!GetText(in, name) || !GetU64(in, mode.records) || !GetU64(in, mode.grouped)) return false;
    mode.name = name;
    modes.push_back(std::move(mode));
  }
  std::string_view text;
  if (!GetText(in, text) || !in.empty()) return false;
  messages = text;
  return true;
}

// The first failure sticks: later calls write nothing and return false, so no text can follow a
// gap in the output.
bool OutputSink::Write(std::string_view text) {
  if (ok_) ok_ = WriteAll(fd_, text.data(), text.size());
  return ok_;
}

// One job or fewer works in this process with the caller's own handler, without forking; the steps
// for each unit are the same as in Pool::Run.
bool RunWork(WorkSource& source, WorkHandler& handler, int jobs, OutputSink& sink, Progress& progress,
             RunCounts& total, std::string& error) {
  bool ok = true;
  if (jobs <= 1) {
    std::string unit;
    std::string output;
    while (source.Next(unit)) {
      output.clear();
      RunCounts counts;
      handler.Handle(unit, output, counts);
      if (!sink.Write(output)) {
        error = "cannot write the output";
        return false;
      }
      progress.Message(counts.messages);
      counts.messages.clear();
      total.Merge(counts);
      progress.Update(total.records, source.BytesRead());
    }
  } else {
    Pool pool(handler, jobs);
    ok = pool.Run(source, sink, progress, total, error);
  }
  // Next returns false both at the end and on a failure, so only the source's error text tells
  // them apart. The units read before the failure have been written by then.
  if (ok && !source.error().empty()) {
    error = source.error();
    ok = false;
  }
  return ok;
}

}  // namespace tarrow::tool
