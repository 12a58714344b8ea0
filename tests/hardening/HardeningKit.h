// What the hardening tests share: every request the project bundles (the
// examples of each mode, the conformance host's cases and the fuzz seeds),
// read once, and a check that an answer cut at one capacity is exactly the
// prefix of the whole answer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarrow::testing {

// One request per non-empty line of examples/*.jsonl, tests/host/cases.jsonl
// and fuzz/seeds/*.jsonl, in file order.
const std::vector<std::string>& BundledRequests();

// Calls `call(buffer, capacity)` with a buffer followed by guard bytes and
// answers an empty string when the result and the buffer hold what a cut of
// `whole` at that capacity must give; otherwise it says what went wrong.
template <typename Call>
std::string CheckCut(Call call, const std::string& whole, uint64_t capacity) {
  constexpr size_t kGuard = 8;
  std::vector<char> buffer(capacity + kGuard, '\x7f');
  const int64_t result = call(buffer.data(), capacity);
  for (size_t i = capacity; i < buffer.size(); ++i) {
    if (buffer[i] != '\x7f') return "wrote past the capacity";
  }
  if (whole.size() < capacity) {
    if (result != static_cast<int64_t>(whole.size() + 1)) return "result " + std::to_string(result);
    if (std::memcmp(buffer.data(), whole.c_str(), whole.size() + 1) != 0) return "text differs";
    return "";
  }
  if (result != static_cast<int64_t>(whole.size())) return "cut result " + std::to_string(result);
  if (capacity == 0) return "";
  if (buffer[capacity - 1] != '\0') return "no terminator in the last byte";
  if (std::memcmp(buffer.data(), whole.data(), capacity - 1) != 0) return "cut text is not a prefix";
  return "";
}

// Capacities worth trying for an answer of `length` bytes from `lowest` up to
// length + 1: every one near each end and a stride between.
std::vector<uint64_t> SampledCapacities(uint64_t lowest, uint64_t length);

}  // namespace tarrow::testing
