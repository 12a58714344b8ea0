#include "plugin/CurrentState.h"

#include <thread>

#include "plugin/PreparedState.h"

namespace tarrow {

CurrentState::CurrentState(std::unique_ptr<PreparedState> initial) { slots_[0] = std::move(initial); }

CurrentState::~CurrentState() = default;

void CurrentState::Replace(std::unique_ptr<PreparedState> next) {
  const int old = current_.load(std::memory_order_relaxed);
  const int fresh = 1 - old;
  // No reader uses the other slot: one that counted on it while retrying
  // never reads the pointer without confirming the slot first.
  slots_[fresh] = std::move(next);
  current_.store(fresh, std::memory_order_seq_cst);
  for (ReaderCount& readers : readers_[old]) {
    while (readers.count.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
  slots_[old].reset();
}

}  // namespace tarrow
