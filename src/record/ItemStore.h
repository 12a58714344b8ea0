// The items of one kind (scalars or lists) of one record. A known name
// (ItemNames.h) is found through its slot: one byte per known name, made with
// the first one added, gives the place of its value, so a stage that names an item by its constant reads it
// with two loads and no hashing. Any other name (from the reference data or
// echoed back from a request) is held in an ItemTable made on first use.
// Names compare exactly, byte for byte; Sorted() lists the entries in
// byte-wise name order.
//
// Each value is a node of its own, so a reference to a value stays valid
// until that item is erased or the store destroyed, whatever else is added.
// An item added empty with AddEmpty() takes no node until a non-const
// look-up finds it, to be changed: until then the const look-ups read one
// shared empty value, so a const pointer taken before that keeps reading
// the empty value.
// Nodes, the list of known values and (for list values) lists come from the
// store's memory resource. As with the standard containers of that resource,
// a copy takes the default heap and only a move carries the resource along.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ItemNames.h"
#include "record/ItemTable.h"
#include "record/RecordResource.h"
#include "record/RequestArena.h"

namespace tarrow {

template <typename Value>
class ItemStore {
 public:
  using allocator_type = std::pmr::polymorphic_allocator<std::byte>;
  // An entry as Sorted() lists it: the name and the value held.
  using Entry = std::pair<std::string_view, const Value*>;

  ItemStore() noexcept = default;
  explicit ItemStore(std::pmr::memory_resource* resource) noexcept : memory_(resource) {}
  // A store on a request's arena takes its nodes from it directly and frees
  // nothing of them one by one.
  explicit ItemStore(RequestArena* arena) noexcept : memory_(arena) {}
  ItemStore(std::initializer_list<std::pair<std::string_view, Value>> entries) : ItemStore() {
    for (const auto& [name, value] : entries) *FindOrAdd(name).first = value;
  }
  ItemStore(const ItemStore& other) : ItemStore() { CopyFrom(other); }
  ItemStore(ItemStore&& other) noexcept : memory_(other.memory_) { Steal(other); }
  ItemStore& operator=(const ItemStore& other) { return TableAssignment::Copy(*this, other); }
  ItemStore& operator=(ItemStore&& other) noexcept(false) { return TableAssignment::Move(*this, other); }
  ~ItemStore() { Release(); }

  allocator_type get_allocator() const noexcept { return allocator_type(memory_.resource()); }
  size_t size() const noexcept { return known_ + (other_ == nullptr ? 0 : other_->size()); }
  bool empty() const noexcept { return size() == 0; }

  const Value* Find(ItemName name) const {
    if (at_ == nullptr) return nullptr;
    const uint8_t at = at_[name.index()];
    return at == 0 ? nullptr : values_[at - 1];
  }
  // A value found to be changed: an item added empty gets its node now.
  Value* Find(ItemName name) {
    if (at_ == nullptr) return nullptr;
    const uint8_t at = at_[name.index()];
    if (at == 0) return nullptr;
    Value* value = values_[at - 1];
    if (value == Empty()) [[unlikely]] return Materialize(at_[name.index()]);
    return value;
  }
  const Value* Find(std::string_view name) const {
    const int slot = KnownItemSlot(name);
    if (slot >= 0) return Find(Known(slot));
    return other_ == nullptr ? nullptr : other_->Find(name);
  }
  Value* Find(std::string_view name) {
    const int slot = KnownItemSlot(name);
    if (slot >= 0) return Find(Known(slot));
    return other_ == nullptr ? nullptr : other_->Find(name);
  }
  // A key not resolved is looked up by its text, which may still be a known
  // name.
  const Value* Find(ItemKey key) const {
    if (key.slot >= 0) return Find(Known(key.slot));
    if (key.slot == ItemKey::kOtherItem) return other_ == nullptr ? nullptr : other_->Find(key.text);
    return Find(key.text);
  }
  Value* Find(ItemKey key) {
    if (key.slot >= 0) return Find(Known(key.slot));
    if (key.slot == ItemKey::kOtherItem) return other_ == nullptr ? nullptr : other_->Find(key.text);
    return Find(key.text);
  }

  // The value of `name` and true when it was added, built from `args`; the
  // value already held and false otherwise.
  template <typename... Args>
  std::pair<Value*, bool> FindOrAdd(ItemName name, Args&&... args) {
    if (at_ == nullptr) MakePlaces();
    uint8_t& at = at_[name.index()];
    if (at != 0 && values_[at - 1] != nullptr) {
      Value* held = values_[at - 1];
      if (held == Empty()) [[unlikely]] held = Materialize(at);
      return {held, false};
    }
    Value* value = NewValue(std::forward<Args>(args)...);
    Hold(at, value);
    return {value, true};
  }
  template <typename... Args>
  std::pair<Value*, bool> FindOrAdd(std::string_view name, Args&&... args) {
    const int slot = KnownItemSlot(name);
    if (slot >= 0) return FindOrAdd(Known(slot), std::forward<Args>(args)...);
    return Other().FindOrAdd(name, std::forward<Args>(args)...);
  }
  template <typename... Args>
  std::pair<Value*, bool> FindOrAdd(ItemKey key, Args&&... args) {
    if (key.slot >= 0) return FindOrAdd(Known(key.slot), std::forward<Args>(args)...);
    if (key.slot == ItemKey::kOtherItem) return Other().FindOrAdd(key.text, std::forward<Args>(args)...);
    return FindOrAdd(key.text, std::forward<Args>(args)...);
  }

  // Holds the item with the empty value when absent, making no node for it
  // yet; an item already held keeps its value.
  void AddEmpty(ItemName name) {
    if (at_ == nullptr) MakePlaces();
    uint8_t& at = at_[name.index()];
    if (at == 0) {
      at = kEmptyPlace + 1;
      ++known_;
    } else if (values_[at - 1] == nullptr) {
      values_[at - 1] = Empty();  // erased: its place reads the empty value
      ++known_;
    }
  }
  void AddEmpty(std::string_view name) {
    const int slot = KnownItemSlot(name);
    if (slot >= 0) return AddEmpty(Known(slot));
    Other().FindOrAdd(name);
  }
  void AddEmpty(ItemKey key) {
    if (key.slot >= 0) return AddEmpty(Known(key.slot));
    if (key.slot == ItemKey::kOtherItem) {
      Other().FindOrAdd(key.text);
      return;
    }
    AddEmpty(key.text);
  }

  // Removes the item; false when it was not held.
  bool erase(ItemName name) {
    if (at_ == nullptr) return false;
    uint8_t& at = at_[name.index()];
    if (at == 0 || values_[at - 1] == nullptr) return false;
    if (at == kEmptyPlace + 1) {
      at = 0;
    } else {
      DeleteValue(values_[at - 1]);
      values_[at - 1] = nullptr;
    }
    --known_;
    return true;
  }
  bool erase(std::string_view name) {
    const int slot = KnownItemSlot(name);
    if (slot >= 0) return erase(Known(slot));
    return other_ != nullptr && other_->erase(name);
  }

  void clear() noexcept {
    for (size_t i = kEmptyPlace + 1; i < used_; ++i) {
      if (values_[i] != nullptr) DeleteValue(values_[i]);
      values_[i] = nullptr;
    }
    if (at_ != nullptr) {
      for (size_t slot = 0; slot < kKnownItemCount; ++slot) {
        if (at_[slot] == kEmptyPlace + 1) at_[slot] = 0;
      }
    }
    known_ = 0;
    if (other_ != nullptr) other_->clear();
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
  std::vector<Entry> Sorted() const {
    std::vector<Entry> entries;
    entries.reserve(size());
    ForEach([&](std::string_view name, const Value& value) { entries.emplace_back(name, &value); });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return entries;
  }

  friend bool operator==(const ItemStore& a, const ItemStore& b) {
    if (a.size() != b.size()) return false;
    bool same = true;
    a.ForEach([&](std::string_view name, const Value& value) {
      const Value* other = b.Find(name);
      if (other == nullptr || !(*other == value)) same = false;
    });
    return same;
  }

 private:
  friend struct TableAssignment;

  static constexpr ItemName Known(int slot) {
    return ItemName{static_cast<ItemSlot>(slot), kItemNameTexts[static_cast<size_t>(slot)]};
  }

  // The value every item added empty reads until it gets a node; never
  // written through, never freed.
  static inline const Value kEmpty{};
  static Value* Empty() noexcept { return const_cast<Value*>(&kEmpty); }
  static constexpr uint8_t kEmptyPlace = 0;

  // Calls `visit(name, value)` for every item held, in no particular order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (size_t slot = 0; slot < kKnownItemCount; ++slot) {
      if (const Value* value = Find(Known(static_cast<int>(slot)))) visit(kItemNameTexts[slot], *value);
    }
    if (other_ == nullptr) return;
    for (const auto* entry : other_->Sorted()) visit(entry->first, entry->second);
  }

  // Gives the known name of place `at` (0 when it has none yet) the value.
  void Hold(uint8_t& at, Value* value) {
    if (at == 0) TakePlace(at);
    values_[at - 1] = value;
    ++known_;
  }

  // Each known name takes one place of its own at most, kept after an
  // erase, so the places never outnumber the known names and the one they
  // share while empty.
  void TakePlace(uint8_t& at) {
    if (used_ == capacity_) GrowValues();
    at = static_cast<uint8_t>(++used_);
  }

  // Gives the item added empty at `at` a node of its own, in a place of its
  // own unless it has one.
  Value* Materialize(uint8_t& at) {
    Value* value = NewValue();
    if (at == kEmptyPlace + 1) TakePlace(at);
    values_[at - 1] = value;
    return value;
  }

  ItemTable<Value>& Other() {
    if (other_ == nullptr) {
      void* block = memory_.Allocate(sizeof(ItemTable<Value>), alignof(ItemTable<Value>));
      other_ = memory_.onArena() ? new (block) ItemTable<Value>(static_cast<RequestArena*>(memory_.resource()))
                                 : new (block) ItemTable<Value>(memory_.resource());
    }
    return *other_;
  }

  template <typename... Args>
  Value* NewValue(Args&&... args) {
    void* block = memory_.Allocate(sizeof(Value), alignof(Value));
    try {
      return std::uninitialized_construct_using_allocator(static_cast<Value*>(block), get_allocator(),
                                                          std::forward<Args>(args)...);
    } catch (...) {
      memory_.Deallocate(block, sizeof(Value), alignof(Value));
      throw;
    }
  }

  void DeleteValue(Value* value) noexcept {
    if (value == Empty()) return;
    std::destroy_at(value);
    memory_.Deallocate(value, sizeof(Value), alignof(Value));
  }

  void MakePlaces() {
    at_ = static_cast<uint8_t*>(memory_.Allocate(kKnownItemCount, alignof(uint8_t)));
    std::memset(at_, 0, kKnownItemCount);
    GrowValues();
    values_[kEmptyPlace] = Empty();
    used_ = kEmptyPlace + 1;
  }

  // The places grow twofold, from 8; on an arena the old list is left
  // behind (why twofold: bench/HISTORY.md).
  void GrowValues() {
    const size_t capacity = std::min<size_t>(capacity_ == 0 ? 8 : capacity_ * 2u, kKnownItemCount + 1);
    auto** values = static_cast<Value**>(memory_.Allocate(capacity * sizeof(Value*), alignof(Value*)));
    if (used_ != 0) std::memcpy(values, values_, used_ * sizeof(Value*));
    memory_.Deallocate(values_, capacity_ * sizeof(Value*), alignof(Value*));
    values_ = values;
    capacity_ = static_cast<uint8_t>(capacity);
  }

  void CopyFrom(const ItemStore& other) {
    other.ForEach([&](std::string_view name, const Value& value) {
      if (&value == &kEmpty) {
        AddEmpty(name);
      } else {
        FindOrAdd(name, value);
      }
    });
  }

  void Steal(ItemStore& other) noexcept {
    at_ = std::exchange(other.at_, nullptr);
    values_ = std::exchange(other.values_, nullptr);
    used_ = std::exchange(other.used_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    known_ = std::exchange(other.known_, 0);
    other_ = std::exchange(other.other_, nullptr);
  }

  void Release() noexcept {
    if (memory_.onArena()) {
      // The arena is released as a whole: only the values need their
      // destructors.
      for (size_t i = kEmptyPlace + 1; i < used_; ++i) {
        if (values_[i] != nullptr && values_[i] != Empty()) std::destroy_at(values_[i]);
      }
      if (other_ != nullptr) std::destroy_at(other_);
    } else {
      clear();
      memory_.Deallocate(at_, kKnownItemCount, alignof(uint8_t));
      memory_.Deallocate(values_, capacity_ * sizeof(Value*), alignof(Value*));
      if (other_ != nullptr) {
        std::destroy_at(other_);
        memory_.Deallocate(other_, sizeof(ItemTable<Value>), alignof(ItemTable<Value>));
      }
    }
    at_ = nullptr;
    values_ = nullptr;
    used_ = 0;
    capacity_ = 0;
    known_ = 0;
    other_ = nullptr;
  }

  // For each known name, 1 + the place of its value, 0 when never added;
  // made with the first known name added. Place kEmptyPlace holds the empty
  // value that the items added empty share until they get a node.
  uint8_t* at_ = nullptr;
  Value** values_ = nullptr;  // the known names' values by place; null where erased
  ItemTable<Value>* other_ = nullptr;  // every other name, made on first use
  RecordResource memory_;
  uint8_t used_ = 0;  // places taken in values_
  uint8_t capacity_ = 0;
  uint16_t known_ = 0;  // known names held
};

}  // namespace tarrow
