// What the concurrency tests share: random requests built from the values the
// bundled requests carry, a run of many threads that start together, and a
// tally of answers that differ from the expected ones.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarrow::testing {

// `count` requests of the modes the bundled requests use, each with random
// spell and episode fields drawn from the values those requests give each
// field, from one to `maxEpisodes` episodes, and now and then extra items.
// The same seed gives the same requests.
std::vector<std::string> RandomRequests(unsigned seed, size_t count, size_t maxEpisodes);

// Runs `body(thread)` on `threads` threads released at the same moment, and
// waits for them all.
void RunTogether(size_t threads, const std::function<void(size_t)>& body);

// Counts wrong answers from many threads and keeps the first few.
class Mismatches {
 public:
  void Add(const std::string& what);
  size_t count() const { return count_.load(); }
  std::string Examples() const;

 private:
  std::atomic<size_t> count_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> examples_;
};

// The number of threads a stress test runs: TARROW_STRESS_THREADS when set,
// otherwise `fallback`.
size_t StressThreads(size_t fallback);

}  // namespace tarrow::testing
