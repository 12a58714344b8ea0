// The memory of one request: a first block that the caller provides, then
// blocks from the heap, each handed out by moving a pointer and all of them
// released together when the arena goes. Deallocation does nothing.
//
// The record tables call Allocate() directly, inline, instead of through the
// memory_resource interface; containers that only see the interface still
// get the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

namespace tarrow {

class RequestArena final : public std::pmr::memory_resource {
 public:
  RequestArena(void* block, size_t size) noexcept : next_(static_cast<std::byte*>(block)), left_(size) {}
  RequestArena(const RequestArena&) = delete;
  RequestArena& operator=(const RequestArena&) = delete;
  ~RequestArena() override;

  // `alignment` is a power of two.
  void* Allocate(size_t bytes, size_t alignment) {
    const size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(next_)) & (alignment - 1);
    if (pad > left_ || bytes > left_ - pad) return AllocateInNewBlock(bytes, alignment);
    std::byte* start = next_ + pad;
    next_ = start + bytes;
    left_ -= pad + bytes;
    return start;
  }

 private:
  struct Block {
    Block* previous;
  };

  void* do_allocate(size_t bytes, size_t alignment) override { return Allocate(bytes, alignment); }
  void do_deallocate(void*, size_t, size_t) noexcept override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  void* AllocateInNewBlock(size_t bytes, size_t alignment);

  std::byte* next_;
  size_t left_;
  Block* blocks_ = nullptr;
  size_t nextBlockSize_ = 16 * 1024;
};

}  // namespace tarrow
