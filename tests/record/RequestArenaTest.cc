// The request arena: aligned, disjoint allocations from the caller's block
// and then from heap blocks, however large, all freed with the arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

}  // namespace
}  // namespace tarrow
