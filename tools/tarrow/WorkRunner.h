// Runs a batch: a source cuts the input into units of work in input order, a
// handler turns one unit into output text and counts, and the runner writes
// the outputs in input order. With one job everything runs in this process;
// with more, worker processes forked from this one (each with its own copy of
// the prepared plug-in) handle the units while this process reads, dispatches
// and writes, so the output does not depend on the number of jobs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarrow::tool {

class Progress;

// What one unit of work, and then the whole run, counted.
struct RunCounts {
  struct Mode {
    std::string name;
    uint64_t records = 0;
    uint64_t grouped = 0;
  };
  uint64_t records = 0;  // requests sent to the plug-in or written as failed
  uint64_t grouped = 0;  // requests whose spell "Success" was true
  uint64_t blankLines = 0;
  uint64_t rows = 0;  // CSV rows written
  std::vector<Mode> modes;
  std::string messages;  // complete lines for standard error, in input order

  void Count(std::string_view mode, bool grouped);
  void Merge(const RunCounts& other);
  void Encode(std::string& out) const;
  bool Decode(std::string_view in);
};

class WorkSource {
 public:
  virtual ~WorkSource() = default;
  // The next unit of work; false at the end of the input, or when reading
  // failed (error() then says why).
  virtual bool Next(std::string& unit) = 0;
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

// False with a message when the input could not be read, the output could
// not be written or a worker ended before answering.
bool RunWork(WorkSource& source, WorkHandler& handler, int jobs, OutputSink& sink, Progress& progress,
             RunCounts& total, std::string& error);

}  // namespace tarrow::tool
