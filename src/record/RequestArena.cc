#include "record/RequestArena.h"

#include <algorithm>
#include <new>

namespace tarrow {

RequestArena::~RequestArena() {
  while (blocks_ != nullptr) {
    Block* previous = blocks_->previous;
    ::operator delete(blocks_);
    blocks_ = previous;
  }
}

void* RequestArena::AllocateInNewBlock(size_t bytes, size_t alignment) {
  // The block's link comes first; the allocation starts at the first
  // aligned byte after it, so the block holds the link, the worst padding
  // and the bytes. Block sizes double, so a large request takes few blocks;
  // an allocation larger than the next block gets a block of its own size
  // and leaves the doubling where it was.
  const size_t header = sizeof(Block);
  if (bytes > SIZE_MAX / 2 - header - alignment) throw std::bad_alloc();
  const size_t needed = header + alignment + bytes;
  const size_t size = std::max(nextBlockSize_, needed);
  if (size == nextBlockSize_ && nextBlockSize_ <= SIZE_MAX / 4) nextBlockSize_ *= 2;
  auto* block = static_cast<Block*>(::operator new(size));
  block->previous = blocks_;
  blocks_ = block;
  next_ = reinterpret_cast<std::byte*>(block) + header;
  left_ = size - header;
  return Allocate(bytes, alignment);
}

}  // namespace tarrow
