/*
 * Draws a progress line that overwrites itself on standard error and formats the closing summary.
 * Update redraws the line at intervals; Message and Summary first erase it through Clear, so that
 * their text starts on an empty line. shown_ records whether there is a line to erase.
 */
#include "batch/Progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "batch/WorkRunner.h"

namespace tarrow::tool {

namespace {

std::string Duration(double seconds) {
  // Rounds to the nearest second: 3725.4 becomes 3725 and prints as 1:02:05.
  auto total = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, total / 3600, total / 60 % 60,
                total % 60);
  return text;
}

}  // namespace

// Progress shares a terminal with the answers only by tearing them, so it is
// shown only when the answers go elsewhere.
Progress::Progress(bool quiet, uint64_t totalBytes, int outputFd)
    : quiet_(quiet),
      live_(!quiet && isatty(STDERR_FILENO) == 1 && isatty(outputFd) != 1),
      totalBytes_(totalBytes) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Update(uint64_t records, uint64_t bytesDone) {
  if (!live_) return;
  auto now = std::chrono::steady_clock::now();
  // lastShown_ begins at the start time, so a run shorter than 250 ms draws nothing.
  if (now - lastShown_ < std::chrono::milliseconds(250)) return;
  lastShown_ = now;
  double seconds = Seconds();
  double rate = seconds > 0 ? static_cast<double>(records) / seconds : 0;
  std::string line = Counted(records, "record", "records") + ", " + std::to_string(static_cast<uint64_t>(rate)) + "/s";
  // A zero count would divide by zero, and one above the total would wrap the unsigned subtraction
  // below.
  if (totalBytes_ > 0 && bytesDone > 0 && bytesDone <= totalBytes_) {
    // Assumes the rest goes at the average speed so far: 25 of 100 bytes in 10 s gives 10 * 75 /
    // 25, or 30 s left.
    double left = seconds * static_cast<double>(totalBytes_ - bytesDone) / static_cast<double>(bytesDone);
    line += ", " + std::to_string(bytesDone * 100 / totalBytes_) + "%, " + Duration(left) + " left";
  }
  // Without the erase, a shorter line would leave the tail of a longer one behind.
  std::fprintf(stderr, "\r\033[Ktarrow: %s", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  shown_ = false;
}

void Progress::Message(const std::string& lines) {
  // Returning before Clear keeps the progress line up for units that have no messages.
  if (lines.empty()) return;
  Clear();
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

void Progress::Summary(const RunCounts& counts, const std::string& state) {
  Clear();
  // Quiet drops the summary only; Message still prints.
  if (quiet_) return;
  std::fprintf(stderr, "tarrow: %s%s%s\n", state.c_str(), state.empty() ? "" : ": ",
               SummaryLine(counts, Seconds()).c_str());
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SummaryLine(const RunCounts& counts, double seconds) {
  std::string line = counts.TotalsText();
  if (counts.unreadable > 0) line += ", " + Counted(counts.unreadable, "unreadable line", "unreadable lines");
  line += counts.ModesText();
  if (counts.rows > 0) line += ", " + Counted(counts.rows, "row", "rows");
  if (counts.blankLines > 0) line += ", " + Counted(counts.blankLines, "blank line", "blank lines") + " skipped";
  char timing[96];
  double rate = seconds > 0 ? static_cast<double>(counts.records) / seconds : 0;
  std::snprintf(timing, sizeof timing, ", %.2f s, %.0f records/s", seconds, rate);
  return line + timing;
}

}  // namespace tarrow::tool
