// Runs a batch: a source cuts the input into units of work in input order, a
// handler turns one unit into output text and counts, and the runner writes
// the outputs in input order. With one job everything runs on this thread;
// with more, worker threads of this process (each with a handler of its own,
// all sharing the one prepared plug-in) or worker processes forked from this
// one (each with its own copy of the plug-in) handle the units while this
// thread reads, dispatches and writes, so the output does not depend on the
// number or kind of jobs. Each
// answer is written as soon as it and every answer before it are ready, and
// a source reading a pipe or a terminal hands over what has arrived, so a
// line typed or piped in slowly is answered at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/RunCounts.h"

namespace tarrow::tool {

class Progress;

// What one unit of work, and then the whole run, counted: the records by
// outcome (the host core's counts), and what only the tool counts.
struct RunCounts : host::OutcomeCounts {
  uint64_t unreadable = 0;  // lines the plug-in could not use at all ("{}")
  uint64_t blankLines = 0;
  uint64_t rows = 0;  // CSV rows written
  // Counts by key for the run's summary files (see RunSummary); empty unless
  // one was asked for.
  std::map<std::string, uint64_t, std::less<>> tallies;
  std::string messages;  // complete lines for standard error, in input order
  // One line per unreadable line, for at most the first kNamedUnreadable of
  // a unit; the runner names the first kNamedUnreadable of the run.
  std::string unreadableNotes;

  void Merge(const RunCounts& other);
  void Encode(std::string& out) const;
  bool Decode(std::string_view in);
};

// Unreadable lines named on standard error before only their count is given.
inline constexpr uint64_t kNamedUnreadable = 20;

// What a source's Next produced.
enum class Cut {
  kUnit,  // a unit of work
  kWait,  // nothing complete has arrived yet; poll WaitDescriptor()
  kEnd,   // the end of the input, a read error (error() says why) or an interrupt
};

class WorkSource {
 public:
  virtual ~WorkSource() = default;
  // The next unit of work. A source reading a regular file fills whole units
  // and never waits; one reading a pipe or terminal takes only what can be
  // read without blocking, and answers kWait when that holds nothing whole.
  virtual Cut Next(std::string& unit) = 0;
  virtual int WaitDescriptor() const = 0;
  virtual uint64_t BytesRead() const = 0;
  virtual uint64_t TotalBytes() const = 0;  // 0 when not known in advance
  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

class WorkHandler {
 public:
  virtual ~WorkHandler() = default;
  // Appends the unit's output to `output`; the unit may be changed in place.
  virtual void Handle(std::string& unit, std::string& output, RunCounts& counts) = 0;
  // A handler that does the same work on another thread at the same time as
  // this one; null when the handler cannot share its process that way.
  virtual std::unique_ptr<WorkHandler> Copy() const { return nullptr; }
};

// Where the jobs of a run with more than one job work.
enum class JobKind {
  kThreads,    // threads of this process, sharing one prepared plug-in
  kProcesses,  // processes forked from this one after preparation
};

// Writes to a file descriptor; false once a write has failed.
class OutputSink {
 public:
  explicit OutputSink(int fd) : fd_(fd) {}
  bool Write(std::string_view text);
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = true;
};

enum class RunEnd { kCompleted, kInterrupted, kFailed };

// kFailed with a message when the input could not be read, the output could
// not be written or a worker ended before answering; kInterrupted when SIGINT
// or SIGTERM stopped the reading, after the answers already under way are
// written (a second signal abandons them).
// Threads need a handler whose Copy() gives one; otherwise processes work.
RunEnd RunWork(WorkSource& source, WorkHandler& handler, int jobs, JobKind kind, OutputSink& sink,
               Progress& progress, RunCounts& total, std::string& error);

// True when `fd` can be read without blocking (data, end of file or error).
bool Readable(int fd);

}  // namespace tarrow::tool
