// Progress of a long run on standard error when it is a terminal and the
// answers do not go to a terminal too (records done, rate, time left when the
// input size is known), and the one-line summary at the end of every run
// unless the user asked for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarrow::tool {

struct RunCounts;

class Progress {
 public:
  Progress(bool quiet, uint64_t totalBytes, int outputFd);

  void Update(uint64_t records, uint64_t bytesDone);
  // Prints lines for standard error without tearing the progress line.
  void Message(const std::string& lines);
  // `state`, when not empty, heads the line: "interrupted", "stopped".
  void Summary(const RunCounts& counts, const std::string& state = "");
  double Seconds() const;

 private:
  void Clear();

  bool quiet_;
  bool live_;  // standard error is a terminal
  bool shown_ = false;
  uint64_t totalBytes_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown_ = start_;
};

// The summary line, without the tool's prefix: records, grouped, failed,
// unreadable lines, by mode, seconds and records per second.
std::string SummaryLine(const RunCounts& counts, double seconds);

// "1 record", "2 records".
std::string Counted(uint64_t count, const char* one, const char* many);

}  // namespace tarrow::tool
