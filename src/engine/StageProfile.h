// The time each stage takes, for the benchmark's profile per stage. Compiled
// in only where TARROW_STAGE_PROFILE is defined, a build of its own
// (bench_stages): the library itself carries none of it. Each TraceStep
// scope counts the time inside it less the time of the scopes it opens, so
// the stages' times add up to the time spent in all of them.
#pragma once

#ifdef TARROW_STAGE_PROFILE

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarrow::stage_profile {

struct StageTime {
  std::string_view stage;
  int64_t nanoseconds = 0;
  int64_t calls = 0;
};

// The times of this thread's stages so far; the benchmark clears it.
inline std::vector<StageTime>& Times() {
  static thread_local std::vector<StageTime> times;
  return times;
}

namespace detail {
struct Frame {
  size_t stage;
  int64_t start;
  int64_t inner;  // time of the scopes opened inside this one
};
inline std::vector<Frame>& Stack() {
  static thread_local std::vector<Frame> stack;
  return stack;
}
inline int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace detail

inline void Open(std::string_view stage) {
  std::vector<StageTime>& times = Times();
  size_t index = 0;
  while (index < times.size() && times[index].stage != stage) ++index;
  if (index == times.size()) times.push_back(StageTime{stage});
  detail::Stack().push_back(detail::Frame{index, detail::Now(), 0});
}

inline void Close() {
  std::vector<detail::Frame>& stack = detail::Stack();
  const detail::Frame frame = stack.back();
  stack.pop_back();
  const int64_t elapsed = detail::Now() - frame.start;
  StageTime& time = Times()[frame.stage];
  time.nanoseconds += elapsed - frame.inner;
  ++time.calls;
  if (!stack.empty()) stack.back().inner += elapsed;
}

}  // namespace tarrow::stage_profile

#endif
