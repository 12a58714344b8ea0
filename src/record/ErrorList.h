// The errors of one record, in the order they were added. Each entry is 16
// bytes; its field and value are copied behind it only when needed: a field
// that is a known item name is held as that name's slot, and an empty value
// takes nothing. Entries live in chunks that never move, the first of 4 and
// each next one twice the last, so growing copies nothing and leaves nothing
// behind on an arena.
//
// Chunks and texts come from the list's memory resource. As with the standard
// containers of that resource, a copy takes the default heap and only a move
// carries the resource along; on a request's arena nothing is freed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <string_view>
#include <utility>

#include "record/ErrorEntry.h"
#include "record/RecordResource.h"
#include "record/RequestArena.h"

namespace tarrow {

class ErrorList {
  struct Chunk;

 public:
  template <typename Entry>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ErrorEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    reference operator*() const { return chunk_->entries()[i_]; }
    pointer operator->() const { return &chunk_->entries()[i_]; }
    Iterator& operator++() {
      if (++i_ == chunk_->used) {
        chunk_ = chunk_->next;
        i_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.chunk_ == b.chunk_ && a.i_ == b.i_; }

   private:
    friend class ErrorList;
    // A chunk with no entry (only the last one can be) counts as the end.
    explicit Iterator(Chunk* chunk) : chunk_(chunk != nullptr && chunk->used != 0 ? chunk : nullptr) {}
    Chunk* chunk_ = nullptr;
    uint32_t i_ = 0;
  };
  using iterator = Iterator<ErrorEntry>;
  using const_iterator = Iterator<const ErrorEntry>;

  ErrorList() noexcept = default;
  explicit ErrorList(std::pmr::memory_resource* resource) noexcept : memory_(resource) {}
  // A list on a request's arena takes its memory from it directly.
  explicit ErrorList(RequestArena* arena) noexcept : memory_(arena) {}
  ErrorList(const ErrorList& other) : ErrorList() { CopyFrom(other); }
  ErrorList(ErrorList&& other) noexcept : memory_(other.memory_) { Steal(other); }
  ErrorList& operator=(const ErrorList& other) { return TableAssignment::Copy(*this, other); }
  ErrorList& operator=(ErrorList&& other) { return TableAssignment::Move(*this, other); }
  ~ErrorList() {
    if (head_ != nullptr) Release();
  }

  // Value error without a position: the index stays empty. The field is a
  // name, or a key whose slot was resolved when a check was prepared, so
  // that no name is looked up per error.
  ErrorEntry& emplace_back(std::string_view field, std::string_view value, int32_t messageId) {
    return Add(ItemKey{-1, field}, value, messageId, 0, false);
  }
  ErrorEntry& emplace_back(ItemKey field, std::string_view value, int32_t messageId) {
    return Add(field, value, messageId, 0, false);
  }
  // Value error at a 0-based position inside an array item.
  ErrorEntry& emplace_back(std::string_view field, std::string_view value, int32_t position, int32_t messageId) {
    return Add(ItemKey{-1, field}, value, messageId, position, true);
  }
  ErrorEntry& emplace_back(ItemKey field, std::string_view value, int32_t position, int32_t messageId) {
    return Add(field, value, messageId, position, true);
  }
  // Free-text error: the message is the text itself (message number 1).
  ErrorEntry& emplace_back(std::string_view field, std::string_view freeText);

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const ErrorEntry& operator[](size_t i) const;
  ErrorEntry& operator[](size_t i) { return const_cast<ErrorEntry&>(std::as_const(*this)[i]); }

  iterator begin() noexcept { return iterator(head_); }
  iterator end() noexcept { return iterator(); }
  const_iterator begin() const noexcept { return const_iterator(head_); }
  const_iterator end() const noexcept { return const_iterator(); }

  void clear() noexcept;

  // Removes every entry for which `remove(entry)` is true, keeping the
  // others in order; returns how many went.
  template <typename Predicate>
  size_t EraseIf(Predicate&& remove) {
    Chunk* to = head_;
    uint32_t at = 0;
    size_t kept = 0;
    for (Chunk* from = head_; from != nullptr; from = from->next) {
      for (uint32_t i = 0; i < from->used; ++i) {
        ErrorEntry& entry = from->entries()[i];
        if (remove(std::as_const(entry))) {
          FreeTexts(entry);
          continue;
        }
        // Every chunk but the last is full, so `to` moves on at its capacity.
        if (at == to->capacity) {
          to = to->next;
          at = 0;
        }
        to->entries()[at++] = entry;
        ++kept;
      }
    }
    const size_t removed = size_ - kept;
    if (removed != 0) Truncate(to, at, kept);
    return removed;
  }

 private:
  friend struct TableAssignment;

  struct Chunk {
    Chunk* next;
    uint32_t capacity;
    uint32_t used;
    ErrorEntry* entries() { return reinterpret_cast<ErrorEntry*>(this + 1); }
    const ErrorEntry* entries() const { return reinterpret_cast<const ErrorEntry*>(this + 1); }
  };
  static_assert(sizeof(Chunk) % alignof(ErrorEntry) == 0);

  ErrorEntry& Add(ItemKey field, std::string_view text, int32_t messageId, int32_t position, bool hasPosition);
  // A new entry at the end, its texts not yet set.
  ErrorEntry& Append();
  void SetTexts(ErrorEntry& entry, std::string_view field, int fieldSlot, std::string_view text);
  void FreeTexts(const ErrorEntry& entry) noexcept;
  void Truncate(Chunk* last, uint32_t used, size_t size) noexcept;
  void CopyFrom(const ErrorList& other);
  void Steal(ErrorList& other) noexcept;
  void Release() noexcept;

  // The last chunk, the one that takes the next entry; chunks double, so
  // there are few to walk.
  Chunk* Tail() const noexcept {
    Chunk* chunk = head_;
    while (chunk != nullptr && chunk->next != nullptr) chunk = chunk->next;
    return chunk;
  }

  Chunk* head_ = nullptr;
  RecordResource memory_;
  uint32_t size_ = 0;
};

}  // namespace tarrow
