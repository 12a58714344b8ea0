// The prepared state that requests read, replaced whole by each preparation
// while other threads go on grouping. It owns at most two states: the
// current one and, during a replacement, the one it replaces.
//
// A request pins the current state for the length of one call, without a
// lock: it loads which of the two slots is current, counts itself as a
// reader of that slot on a cache line of its own (picked by its stack
// address, so no thread-local storage and no line shared between threads in
// the common case), and loads the slot again to confirm that it is still the
// current one. Replace publishes the new state in the other slot, waits until
// no reader still counts on the old one, and frees it on the replacing
// thread, so no request ever pays for freeing tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarrow {

struct PreparedState;

class CurrentState {
 public:
  // The state that one call reads; the state stays alive until it goes.
  class Pin {
   public:
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin() { count_->fetch_sub(1, std::memory_order_release); }
    const PreparedState& operator*() const { return *state_; }
    const PreparedState* operator->() const { return state_; }

   private:
    friend class CurrentState;
    Pin(const PreparedState* state, std::atomic<int64_t>* count) : state_(state), count_(count) {}
    const PreparedState* state_;
    std::atomic<int64_t>* count_;
  };

  explicit CurrentState(std::unique_ptr<PreparedState> initial);
  ~CurrentState();
  CurrentState(const CurrentState&) = delete;
  CurrentState& operator=(const CurrentState&) = delete;

  Pin Read() const {
    char mark;
    const size_t stripe = StripeOf(&mark);
    for (;;) {
      const int slot = current_.load(std::memory_order_seq_cst);
      std::atomic<int64_t>& count = readers_[slot][stripe].count;
      count.fetch_add(1, std::memory_order_seq_cst);
      // Replace stores the new slot before it reads the counts: either it
      // sees this reader, or this second load sees the new slot.
      if (current_.load(std::memory_order_seq_cst) == slot) return Pin(slots_[slot].get(), &count);
      count.fetch_sub(1, std::memory_order_release);
    }
  }

  // Makes `next` current and frees the state it replaces once no call reads
  // it any more. Callers serialise their replacements.
  void Replace(std::unique_ptr<PreparedState> next);

 private:
  static constexpr size_t kStripes = 64;
  struct alignas(64) ReaderCount {
    std::atomic<int64_t> count{0};
  };

  // Threads' stacks lie at least 64 KiB apart; a multiplicative hash of the
  // address above that spreads them over the stripes.
  static size_t StripeOf(const void* stackAddress) {
    const uint64_t block = reinterpret_cast<uintptr_t>(stackAddress) >> 16;
    return static_cast<size_t>((block * 0x9E3779B97F4A7C15ull) >> 58);
  }
  static_assert(kStripes == 64, "the stripe hash keeps six bits");

  std::atomic<int> current_{0};
  std::unique_ptr<PreparedState> slots_[2];
  mutable ReaderCount readers_[2][kStripes];
};

}  // namespace tarrow
