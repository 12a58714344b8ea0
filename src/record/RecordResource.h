// Where a record's tables take their memory: a request's arena, called
// inline and never given anything back, or any other memory resource through
// its interface. One pointer wide (the arena mark is its lowest bit), so the
// tables of each of a request's many records stay small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

#include "record/RequestArena.h"

namespace tarrow {

class RecordResource {
 public:
  RecordResource() noexcept : RecordResource(std::pmr::get_default_resource()) {}
  explicit RecordResource(std::pmr::memory_resource* resource) noexcept
      : bits_(reinterpret_cast<uintptr_t>(resource)) {}
  explicit RecordResource(RequestArena* arena) noexcept : bits_(reinterpret_cast<uintptr_t>(arena) | kArena) {}

  std::pmr::memory_resource* resource() const noexcept {
    return reinterpret_cast<std::pmr::memory_resource*>(bits_ & ~kArena);
  }
  bool onArena() const noexcept { return (bits_ & kArena) != 0; }

  // `alignment` is a power of two.
  void* Allocate(size_t bytes, size_t alignment) {
    return onArena() ? static_cast<RequestArena*>(resource())->Allocate(bytes, alignment)
                     : resource()->allocate(bytes, alignment);
  }
  // Gives a block back to a resource other than an arena.
  void Deallocate(void* block, size_t bytes, size_t alignment) noexcept {
    if (!onArena() && block != nullptr) resource()->deallocate(block, bytes, alignment);
  }

  friend bool operator==(const RecordResource& a, const RecordResource& b) { return a.resource() == b.resource(); }

 private:
  static constexpr uintptr_t kArena = 1;
  static_assert(alignof(std::pmr::memory_resource) > kArena, "the mark fits below a resource's alignment");

  uintptr_t bits_;
};

// The assignments the record tables share, as the standard containers of a
// memory resource do them: a copy keeps the target's resource; a move takes
// over the source's memory when both use the same resource, and copies
// otherwise. A table befriends this and has clear(), CopyFrom(), Release(),
// Steal() and memory_.
struct TableAssignment {
  template <typename Table>
  static Table& Copy(Table& to, const Table& from) {
    if (&to != &from) {
      to.clear();
      to.CopyFrom(from);
    }
    return to;
  }
  template <typename Table>
  static Table& Move(Table& to, Table& from) {
    if (&to == &from) return to;
    if (to.memory_ == from.memory_) {
      to.Release();
      to.Steal(from);
    } else {
      to.clear();
      to.CopyFrom(from);
    }
    return to;
  }
};

}  // namespace tarrow
