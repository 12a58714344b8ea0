// Progress of a long run on standard error when it is a terminal (records
// done, rate, time left when the input size is known), and the one-line
// summary at the end of every run unless the user asked for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarrow::tool {

struct RunCounts;

class Progress {
 public:
  Progress(bool quiet, uint64_t totalBytes);

  void Update(uint64_t records, uint64_t bytesDone);
  // Prints lines for standard error without tearing the progress line.
  void Message(const std::string& lines);
  void Summary(const RunCounts& counts);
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
// by mode, seconds and records per second.
std::string SummaryLine(const RunCounts& counts, double seconds);

}  // namespace tarrow::tool
