// Running out of memory at every point of a preparation and of a request.
// This program replaces the global allocator with one that can be told to
// fail the N-th allocation from now; the processor must then answer as it
// promises (a failed preparation that leaves the set it had, "{}" or the
// internal error for a request) and never crash, and nothing it leaves
// behind may change a later answer.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/Processor.h"

namespace {

// Allocations left before one fails; negative: none fails. Counted only
// while armed, so that the test's own bookkeeping never trips it.
std::atomic<long> allocationsLeft{-1};
std::atomic<long> allocationsSeen{0};

void* Allocate(std::size_t size, std::size_t alignment) {
  if (allocationsLeft.load(std::memory_order_relaxed) >= 0 && allocationsLeft.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  allocationsSeen.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t) ? std::malloc(size)
                                                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace tarrow {
namespace {

const std::string kRefdata = TARROW_SAMPLE_REFDATA;

// Runs `call` with the N-th allocation from now failing.
template <typename Call>
auto WithFailure(long n, Call call) {
  allocationsLeft = n;
  auto result = call();
  allocationsLeft = -1;
  return result;
}

// How many allocations `call` makes when none fails.
template <typename Call>
long CountAllocations(Call call) {
  const long before = allocationsSeen;
  allocationsLeft = 1L << 60;
  call();
  allocationsLeft = -1;
  return allocationsSeen - before;
}

// About `points` failure points spread evenly over `total` allocations,
// with every one of the first few, where the set-up of each call is.
std::vector<long> FailurePoints(long total, long points) {
  std::vector<long> at;
  for (long n = 0; n < total; n += (n < 64 ? 1 : (total / points + 1))) at.push_back(n);
  return at;
}

// The answer's text, in a buffer made before any allocation may fail.
std::string Answer(Processor& processor, const std::string& request, long failAt = -1) {
  static std::vector<char> buffer(1 << 20);
  const int32_t written = WithFailure(failAt, [&] {
    return processor.Process(0, request.c_str(), buffer.data(), buffer.size());
  });
  return written > 0 ? std::string(buffer.data()) : std::string();
}

std::vector<std::string> ExampleRequests() {
  std::vector<std::string> requests;
  for (const char* name : {"apc-spell", "apc", "nac", "em", "acc", "pcc", "ncc", "nrd"}) {
    std::ifstream in(std::string(TARROW_SOURCE_DIR) + "/examples/" + name + ".jsonl");
    std::string line;
    if (std::getline(in, line) && !line.empty()) requests.push_back(line);
  }
  return requests;
}

TEST(AllocationFailure, APreparationThatRunsOutOfMemoryFailsAndKeepsNothingHalfMade) {
  Processor processor;
  ASSERT_TRUE(processor.Prepare(kRefdata.c_str()));
  const std::vector<std::string> requests = ExampleRequests();
  ASSERT_FALSE(requests.empty());
  std::vector<std::string> expected;
  for (const std::string& request : requests) expected.push_back(Answer(processor, request));

  const long total = CountAllocations([&] { return processor.Prepare(kRefdata.c_str()); });
  ASSERT_GT(total, 0);
  for (long n : FailurePoints(total, 400)) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
    const bool prepared = WithFailure(n, [&] { return processor.Prepare(kRefdata.c_str()); });
    EXPECT_FALSE(prepared);
    // Whatever the failed preparation left, a request is answered, and the
    // next preparation gives back every answer as it was.
    EXPECT_FALSE(Answer(processor, requests.front()).empty());
    ASSERT_TRUE(processor.Prepare(kRefdata.c_str()));
  }
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(Answer(processor, requests[i]), expected[i]);
}

TEST(AllocationFailure, ARequestThatRunsOutOfMemoryGetsAnAnswerThatSaysSo) {
  Processor processor;
  ASSERT_TRUE(processor.Prepare(kRefdata.c_str()));
  for (const std::string& request : ExampleRequests()) {
    const std::string expected = Answer(processor, request);
    const long total = CountAllocations([&] { return Answer(processor, request); });
    for (long n : FailurePoints(total, 200)) {
      SCOPED_TRACE(request.substr(0, 40) + ": allocation " + std::to_string(n) + " of " + std::to_string(total));
      const std::string answer = Answer(processor, request, n);
      // Either "{}", or a whole JSON answer that carries the internal error
      // (the mode was cut short), or the answer itself where the failed
      // allocation was one the pipeline could do without.
      rapidjson::Document parsed;
      parsed.Parse(answer.c_str());
      ASSERT_FALSE(parsed.HasParseError()) << answer;
      if (answer != "{}" && answer != expected) {
        EXPECT_NE(answer.find("Internal grouping processor error"), std::string::npos) << answer;
      }
    }
    EXPECT_EQ(Answer(processor, request), expected);
  }
}

}  // namespace
}  // namespace tarrow
