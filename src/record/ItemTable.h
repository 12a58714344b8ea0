// The named items of one record: a map from item name to `Value` that finds a
// name by its hash instead of walking a tree, because every stage reads and
// writes items by name many times per request. Names compare exactly, byte
// for byte; Sorted() lists the entries in byte-wise name order.
//
// Each entry is a node of its own, so a reference to a value stays valid
// until that entry is erased or the table destroyed, whatever else is added.
// Nodes with their names, the index and (for list values) lists come from
// the table's memory resource. As with the standard containers of that
// resource, a copy takes the default heap and only a move carries the
// resource along.
//
// The index is open-addressed with linear probing. Names come from requests,
// so the hash is seeded per table from an address that differs between
// processes: a request cannot be built to make every name collide.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "record/RecordResource.h"
#include "record/RequestArena.h"
#include "util/CodeHash.h"

namespace tarrow {

template <typename Value>
class ItemTable {
 public:
  // An entry's name is a view of bytes stored right behind the entry, in
  // the same allocation.
  using Entry = std::pair<const std::string_view, Value>;
  using allocator_type = std::pmr::polymorphic_allocator<std::byte>;

  ItemTable() noexcept = default;
  explicit ItemTable(std::pmr::memory_resource* resource) noexcept : memory_(resource) {}
  // A table on a request's arena takes its entries and index from it
  // directly and frees nothing of them one by one.
  explicit ItemTable(RequestArena* arena) noexcept : memory_(arena) {}
  ItemTable(std::initializer_list<std::pair<std::string_view, Value>> entries) : ItemTable() {
    for (const auto& [name, value] : entries) *FindOrAdd(name).first = value;
  }
  ItemTable(const ItemTable& other) : ItemTable() { CopyFrom(other); }
  ItemTable(ItemTable&& other) noexcept : memory_(other.memory_) { Steal(other); }
  ItemTable& operator=(const ItemTable& other) { return TableAssignment::Copy(*this, other); }
  ItemTable& operator=(ItemTable&& other) noexcept(false) { return TableAssignment::Move(*this, other); }
  ~ItemTable() { Release(); }

  allocator_type get_allocator() const noexcept { return allocator_type(memory_.resource()); }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  const Value* Find(std::string_view name) const {
    if (size_ == 0) return nullptr;
    const uint64_t hash = Hash(name);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && Same(slot.entry->first, name)) return &slot.entry->second;
    }
  }
  Value* Find(std::string_view name) { return const_cast<Value*>(std::as_const(*this).Find(name)); }

  // The value of `name` and true when it was added, built from `args`; the
  // value already held and false otherwise.
  template <typename... Args>
  std::pair<Value*, bool> FindOrAdd(std::string_view name, Args&&... args) {
    if (size_ >= growAt_) Grow();
    const uint64_t hash = Hash(name);
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.entry == nullptr) break;
      if (slot.hash == hash && Same(slot.entry->first, name)) return {&slot.entry->second, false};
    }
    Entry* entry = NewEntry(name, std::forward<Args>(args)...);
    slots_[i] = Slot{hash, entry};
    ++size_;
    return {&entry->second, true};
  }

  // Removes `name`; false when it was not held.
  bool erase(std::string_view name) {
    if (size_ == 0) return false;
    const uint64_t hash = Hash(name);
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].entry == nullptr) return false;
      if (slots_[i].hash == hash && Same(slots_[i].entry->first, name)) break;
    }
    DeleteEntry(slots_[i].entry);
    --size_;
    // Moves back every later entry of the run that may no longer be reached
    // across the freed slot, so that no lookup stops short of its entry.
    for (size_t j = (i + 1) & mask_; slots_[j].entry != nullptr; j = (j + 1) & mask_) {
      const size_t home = slots_[j].hash & mask_;
      const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (reachable) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    return true;
  }

  void clear() noexcept {
    for (size_t i = 0; i < Capacity(); ++i) {
      if (slots_[i].entry != nullptr) DeleteEntry(slots_[i].entry);
      slots_[i] = Slot{};
    }
    size_ = 0;
  }

  // Map-like conveniences: operator[] adds `name` when absent, at() throws
  // std::out_of_range.
  Value& operator[](std::string_view name) { return *FindOrAdd(name).first; }
  const Value& at(std::string_view name) const {
    const Value* value = Find(name);
    if (value == nullptr) throw std::out_of_range("item not held");
    return *value;
  }

  // The entries in byte-wise order of their names.
  std::vector<const Entry*> Sorted() const {
    std::vector<const Entry*> entries;
    entries.reserve(size_);
    for (size_t i = 0; i < Capacity(); ++i) {
      if (slots_[i].entry != nullptr) entries.push_back(slots_[i].entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->first < b->first; });
    return entries;
  }

  friend bool operator==(const ItemTable& a, const ItemTable& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.Capacity(); ++i) {
      const Entry* entry = a.slots_[i].entry;
      if (entry == nullptr) continue;
      const Value* other = b.Find(entry->first);
      if (other == nullptr || !(*other == entry->second)) return false;
    }
    return true;
  }

 private:
  friend struct TableAssignment;

  struct Slot {
    uint64_t hash = 0;
    Entry* entry = nullptr;
  };

  static constexpr size_t kInitialCapacity = 16;

  static bool Same(std::string_view key, std::string_view name) { return SameBytes(key, name); }

  uint64_t Hash(std::string_view name) const { return HashBytes(name, seed_); }

  // One allocation holds the entry and its name's bytes; the value is built
  // on the table's memory resource when it takes one.
  template <typename... Args>
  Entry* NewEntry(std::string_view name, Args&&... args) {
    void* block = memory_.Allocate(sizeof(Entry) + name.size(), alignof(Entry));
    char* bytes = static_cast<char*>(block) + sizeof(Entry);
    if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
    try {
      return std::uninitialized_construct_using_allocator(
          static_cast<Entry*>(block), get_allocator(), std::piecewise_construct,
          std::forward_as_tuple(bytes, name.size()), std::forward_as_tuple(std::forward<Args>(args)...));
    } catch (...) {
      memory_.Deallocate(block, sizeof(Entry) + name.size(), alignof(Entry));
      throw;
    }
  }

  void DeleteEntry(Entry* entry) noexcept {
    const size_t bytes = sizeof(Entry) + entry->first.size();
    std::destroy_at(entry);
    memory_.Deallocate(entry, bytes, alignof(Entry));
  }

  size_t Capacity() const noexcept { return slots_ == nullptr ? 0 : mask_ + 1; }

  void Grow() {
    const size_t oldCapacity = Capacity();
    Slot* old = slots_;
    const size_t capacity = oldCapacity == 0 ? kInitialCapacity : oldCapacity * 2;
    slots_ = static_cast<Slot*>(memory_.Allocate(capacity * sizeof(Slot), alignof(Slot)));
    std::uninitialized_fill_n(slots_, capacity, Slot{});
    mask_ = capacity - 1;
    growAt_ = capacity / 4 * 3;  // at most three quarters full
    if (old == nullptr) {
      seed_ = MixBits(reinterpret_cast<uintptr_t>(slots_));
      return;
    }
    for (size_t j = 0; j < oldCapacity; ++j) {
      if (old[j].entry == nullptr) continue;
      size_t i = old[j].hash & mask_;
      while (slots_[i].entry != nullptr) i = (i + 1) & mask_;
      slots_[i] = old[j];
    }
    memory_.Deallocate(old, oldCapacity * sizeof(Slot), alignof(Slot));
  }

  void CopyFrom(const ItemTable& other) {
    for (size_t i = 0; i < other.Capacity(); ++i) {
      if (const Entry* entry = other.slots_[i].entry) FindOrAdd(entry->first, entry->second);
    }
  }

  void Steal(ItemTable& other) noexcept {
    slots_ = std::exchange(other.slots_, nullptr);
    mask_ = std::exchange(other.mask_, 0);
    size_ = std::exchange(other.size_, 0);
    growAt_ = std::exchange(other.growAt_, 0);
    seed_ = other.seed_;
  }

  void Release() noexcept {
    if (slots_ == nullptr) return;
    if (memory_.onArena()) {
      // The arena is released as a whole: only the values need their
      // destructors.
      const size_t capacity = Capacity();
      for (size_t i = 0; i < capacity; ++i) {
        if (slots_[i].entry != nullptr) std::destroy_at(slots_[i].entry);
      }
    } else {
      clear();
      memory_.Deallocate(slots_, Capacity() * sizeof(Slot), alignof(Slot));
    }
    slots_ = nullptr;
    mask_ = 0;
    size_ = 0;
    growAt_ = 0;
  }

  RecordResource memory_;
  Slot* slots_ = nullptr;
  size_t mask_ = 0;
  size_t size_ = 0;
  size_t growAt_ = 0;  // the size at which the next entry grows the index
  uint64_t seed_ = 0;
};

}  // namespace tarrow
