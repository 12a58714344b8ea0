// An open-addressed hash table of the reference data's code tables: a set of
// codes (FlatCodeSet) or a map from code to value (FlatCodeMap<V>). Every
// entry lives in one array of slots beside its key's hash, and codes are
// short enough to sit in the key's own buffer, so that a look-up reads one
// slot, and mostly one cache line, instead of a bucket, a node and a key
// elsewhere. Collisions probe the next slots.
//
// Entries move when the table grows: an entry's address holds only while
// nothing is inserted, which is how the reference data uses its tables
// (filled while loading, read-only after).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/CodeHash.h"

namespace tarrow {

template <typename Entry>
struct FlatCodeKey;

template <>
struct FlatCodeKey<std::string> {
  static const std::string& Of(const std::string& entry) { return entry; }
  static void Set(std::string& entry, std::string_view key) { entry.assign(key); }
};

template <typename Value>
struct FlatCodeKey<std::pair<std::string, Value>> {
  static const std::string& Of(const std::pair<std::string, Value>& entry) { return entry.first; }
  static void Set(std::pair<std::string, Value>& entry, std::string_view key) { entry.first.assign(key); }
};

template <typename Entry>
class FlatCodeTable;

// A map's value type, as the standard maps name it.
template <typename Value>
struct FlatCodeMapped {};
template <typename Value>
struct FlatCodeMapped<std::pair<std::string, Value>> {
  using mapped_type = Value;
};

template <typename Entry>
class FlatCodeTable : public FlatCodeMapped<Entry> {
  using Key = FlatCodeKey<Entry>;

  struct Slot {
    uint64_t tag = 0;  // 0 for an empty slot, else the key's hash with its low bit set
    Entry entry{};
  };

 public:
  using value_type = Entry;

  template <typename SlotType, typename EntryType>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = EntryType*;
    using reference = EntryType&;

    Iterator() = default;
    Iterator(SlotType* slot, SlotType* end) : slot_(slot), end_(end) { SkipEmpty(); }
    // A mutable iterator converts to a constant one.
    template <typename S, typename E>
    Iterator(const Iterator<S, E>& other) : slot_(other.slot_), end_(other.end_) {}

    reference operator*() const { return slot_->entry; }
    pointer operator->() const { return &slot_->entry; }
    Iterator& operator++() {
      ++slot_;
      SkipEmpty();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }

   private:
    template <typename, typename>
    friend class Iterator;
    friend class FlatCodeTable;
    void SkipEmpty() {
      while (slot_ != end_ && slot_->tag == 0) ++slot_;
    }
    SlotType* slot_ = nullptr;
    SlotType* end_ = nullptr;
  };

  using iterator = Iterator<Slot, Entry>;
  using const_iterator = Iterator<const Slot, const Entry>;

  FlatCodeTable() = default;
  FlatCodeTable(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) insert(entry);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

  iterator begin() { return iterator(Slots(), Slots() + slots_.size()); }
  iterator end() { return iterator(Slots() + slots_.size(), Slots() + slots_.size()); }
  const_iterator begin() const { return const_iterator(Slots(), Slots() + slots_.size()); }
  const_iterator end() const { return const_iterator(Slots() + slots_.size(), Slots() + slots_.size()); }

  const_iterator find(std::string_view key) const {
    const Slot* slot = Find(key, Tag(key));
    return slot == nullptr ? end() : const_iterator(slot, Slots() + slots_.size());
  }
  iterator find(std::string_view key) {
    const Slot* slot = Find(key, Tag(key));
    return slot == nullptr ? end() : iterator(const_cast<Slot*>(slot), Slots() + slots_.size());
  }
  size_t count(std::string_view key) const { return Find(key, Tag(key)) != nullptr ? 1 : 0; }

  // The entry of `key`, added with a default value when missing; true in
  // the second member when it was added.
  std::pair<iterator, bool> try_emplace(std::string_view key) {
    const uint64_t tag = Tag(key);
    if (Slot* slot = const_cast<Slot*>(Find(key, tag))) return {iterator(slot, Slots() + slots_.size()), false};
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    Slot& slot = EmptySlotFor(tag);
    slot.tag = tag;
    Key::Set(slot.entry, key);
    ++size_;
    return {iterator(&slot, Slots() + slots_.size()), true};
  }

  std::pair<iterator, bool> insert(const Entry& entry) {
    auto [it, added] = try_emplace(Key::Of(entry));
    if (added) *it = entry;
    return {it, added};
  }

  // The same entries, in whatever slots.
  friend bool operator==(const FlatCodeTable& a, const FlatCodeTable& b) {
    if (a.size_ != b.size_) return false;
    for (const Entry& entry : a) {
      auto it = b.find(Key::Of(entry));
      if (it == b.end() || !(*it == entry)) return false;
    }
    return true;
  }

  // The value of `key` in a map, added when missing.
  auto& operator[](std::string_view key) {
    return try_emplace(key).first->second;
  }

 private:
  static uint64_t Tag(std::string_view key) { return HashBytes(key, 0) | 1; }

  Slot* Slots() { return slots_.data(); }
  const Slot* Slots() const { return slots_.data(); }

  const Slot* Find(std::string_view key, uint64_t tag) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Start(tag, mask);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.tag == 0) return nullptr;
      if (slot.tag == tag && std::string_view(Key::Of(slot.entry)) == key) return &slot;
    }
  }

  // The first slot to probe: the hash's low bits above the tag's marker bit.
  static size_t Start(uint64_t tag, size_t mask) { return static_cast<size_t>(tag >> 1) & mask; }

  Slot& EmptySlotFor(uint64_t tag) {
    const size_t mask = slots_.size() - 1;
    size_t i = Start(tag, mask);
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    return slots_[i];
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.empty() ? 8 : old.size() * 2);
    for (Slot& slot : old) {
      if (slot.tag != 0) EmptySlotFor(slot.tag) = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

using FlatCodeSet = FlatCodeTable<std::string>;
template <typename Value>
using FlatCodeMap = FlatCodeTable<std::pair<std::string, Value>>;

}  // namespace tarrow
