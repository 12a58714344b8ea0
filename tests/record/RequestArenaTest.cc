// The request arena: aligned, disjoint allocations from the caller's block
// and then from heap blocks, however large, all freed with the arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "record/RequestArena.h"

namespace tarrow {
namespace {

TEST(RequestArena, AllocationsAreAlignedAndDisjointAcrossBlocks) {
  alignas(16) std::byte first[64];
  RequestArena arena(first, sizeof(first));
  struct Piece {
    unsigned char* bytes;
    size_t size;
  };
  std::vector<Piece> pieces;
  const size_t sizes[] = {1, 3, 8, 24, 63, 64, 65, 300, 16 * 1024, 1 << 20, 0, 7};
  const size_t alignments[] = {1, 2, 4, 8, 16};
  unsigned char mark = 0;
  for (size_t size : sizes) {
    for (size_t alignment : alignments) {
      auto* bytes = static_cast<unsigned char*>(arena.Allocate(size, alignment));
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignment, 0u) << size << " " << alignment;
      std::memset(bytes, ++mark, size);
      pieces.push_back({bytes, size});
    }
  }
  // The interface and the inline path hand out the same memory.
  std::pmr::memory_resource& resource = arena;
  auto* more = static_cast<unsigned char*>(resource.allocate(40, 8));
  std::memset(more, 0, 40);
  // Every piece still holds its own mark: none overlapped a later one.
  mark = 0;
  for (const Piece& piece : pieces) {
    ++mark;
    for (size_t i = 0; i < piece.size; ++i) ASSERT_EQ(piece.bytes[i], mark) << piece.size;
  }
}

bool Within(const void* p, const void* begin, size_t size) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  const auto start = reinterpret_cast<uintptr_t>(begin);
  return address >= start && address < start + size;
}

// What fits is carved from the caller's block, in order; the first piece
// that does not fit, and everything after it, comes from elsewhere, and the
// caller's block is not touched again.
TEST(RequestArena, TheCallersBlockServesFirstThenTheHeap) {
  alignas(16) std::byte first[64];
  RequestArena arena(first, sizeof(first));
  void* a = arena.Allocate(16, 8);
  void* b = arena.Allocate(16, 8);
  EXPECT_EQ(a, static_cast<void*>(first));
  EXPECT_EQ(b, static_cast<void*>(first + 16));
  void* c = arena.Allocate(40, 8);  // 32 bytes left: too small
  EXPECT_FALSE(Within(c, first, sizeof(first)));
  void* d = arena.Allocate(8, 8);  // from the new block, right after c
  EXPECT_EQ(static_cast<std::byte*>(d), static_cast<std::byte*>(c) + 40);
}

// An allocation larger than any block so far gets a block of its own, and
// the arena carries on from a block that still has room.
TEST(RequestArena, AHugeAllocationGetsABlockOfItsOwn) {
  RequestArena arena(nullptr, 0);
  auto* small = static_cast<std::byte*>(arena.Allocate(8, 8));
  auto* huge = static_cast<std::byte*>(arena.Allocate(1 << 20, 16));
  std::memset(huge, 1, 1 << 20);
  EXPECT_FALSE(Within(small, huge, 1 << 20));
  EXPECT_FALSE(Within(huge, small, 8));
}

TEST(RequestArena, AnImpossibleSizeThrowsBadAlloc) {
  RequestArena arena(nullptr, 0);
  EXPECT_THROW(arena.Allocate(SIZE_MAX - 8, 8), std::bad_alloc);
}

}  // namespace
}  // namespace tarrow
