// An open-addressed hash table of the reference data's code tables: a set of
// codes (FlatCodeSet) or a map from code to value (FlatCodeMap<V>).
//
// The entries sit side by side in one array, in the order they were added,
// and an index of eight-byte slots finds them: each slot holds 32 bits of
// the key's hash and the entry's position. A look-up reads slots, eight to a
// cache line, and touches an entry only when its hash bits match, so a code
// the table does not hold (most codes, for most tables) costs one read of
// the compact index; a code it holds costs that and its entry. Codes are
// short enough to sit in the key's own buffer; the pooled tables
// (PooledCodeSet, PooledCodeMap<V>) keep them instead in one block of text
// beside the entries, each entry holding a view of its code.
//
// Entries move when the table grows: an entry's address holds only while
// nothing is inserted, which is how the reference data uses its tables
// (filled while loading, read-only after).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/CodeHash.h"

namespace tarrow {

// How a table's entry holds its key. An entry keyed by std::string owns its
// text; one keyed by std::string_view points into the table's pool of key
// text, which saves the string's 32 bytes for a 16-byte view and the bytes
// of the text, at the price of a table that copies its pool when copied.
template <typename Entry>
struct FlatCodeKey;

template <>
struct FlatCodeKey<std::string> {
  static constexpr bool kPooled = false;
  static const std::string& Of(const std::string& entry) { return entry; }
  static std::string Make(std::string_view key) { return std::string(key); }
  static void SetValue(std::string&, const std::string&) {}
};

template <typename Value>
struct FlatCodeKey<std::pair<std::string, Value>> {
  static constexpr bool kPooled = false;
  static const std::string& Of(const std::pair<std::string, Value>& entry) { return entry.first; }
  static std::pair<std::string, Value> Make(std::string_view key) { return {std::string(key), Value{}}; }
  static void SetValue(std::pair<std::string, Value>& entry, const std::pair<std::string, Value>& from) {
    entry.second = from.second;
  }
};

template <>
struct FlatCodeKey<std::string_view> {
  static constexpr bool kPooled = true;
  static std::string_view Of(std::string_view entry) { return entry; }
  static std::string_view& KeyOf(std::string_view& entry) { return entry; }
  static std::string_view Make(std::string_view key) { return key; }
  static void SetValue(std::string_view&, std::string_view) {}
};

template <typename Value>
struct FlatCodeKey<std::pair<std::string_view, Value>> {
  static constexpr bool kPooled = true;
  static std::string_view Of(const std::pair<std::string_view, Value>& entry) { return entry.first; }
  static std::string_view& KeyOf(std::pair<std::string_view, Value>& entry) { return entry.first; }
  static std::pair<std::string_view, Value> Make(std::string_view key) { return {key, Value{}}; }
  static void SetValue(std::pair<std::string_view, Value>& entry, const std::pair<std::string_view, Value>& from) {
    entry.second = from.second;
  }
};

// A map's value type, as the standard maps name it.
template <typename Entry>
struct FlatCodeMapped {};
template <typename Text, typename Value>
struct FlatCodeMapped<std::pair<Text, Value>> {
  using mapped_type = Value;
};

template <typename Entry>
class FlatCodeTable : public FlatCodeMapped<Entry> {
  using Key = FlatCodeKey<Entry>;

 public:
  using value_type = Entry;
  using iterator = Entry*;
  using const_iterator = const Entry*;

  FlatCodeTable() = default;
  FlatCodeTable(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) insert(entry);
  }
  // A copy's keys point into its own pool; a move keeps the pool's block.
  FlatCodeTable(const FlatCodeTable& other) : entries_(other.entries_), slots_(other.slots_), pool_(other.pool_) {
    Rebase(other.pool_.data());
  }
  FlatCodeTable& operator=(const FlatCodeTable& other) {
    if (this != &other) *this = FlatCodeTable(other);
    return *this;
  }
  FlatCodeTable(FlatCodeTable&&) noexcept = default;
  FlatCodeTable& operator=(FlatCodeTable&&) noexcept = default;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    slots_.clear();
    pool_.clear();
  }

  // Drops the room the entries' array kept for growth, once a table is
  // filled: the array doubles as it grows, so a table otherwise holds up to
  // twice the entries it needs. The index is already the smallest that
  // keeps it at most three quarters full.
  // Unlike the vectors' own shrink_to_fit, which gives up quietly when
  // memory runs out, this lets the failure reach the loader.
  void shrink_to_fit() {
    Fit(entries_);
    const char* base = pool_.data();
    Fit(pool_);
    Rebase(base);
  }

  // In the order the entries were added.
  iterator begin() { return entries_.data(); }
  iterator end() { return entries_.data() + entries_.size(); }
  const_iterator begin() const { return entries_.data(); }
  const_iterator end() const { return entries_.data() + entries_.size(); }

  // The hash that find takes: a code looked up in several tables is hashed once.
  static uint64_t HashOf(std::string_view key) { return HashBytes(key, 0); }

  const_iterator find(std::string_view key) const { return find(key, HashOf(key)); }
  iterator find(std::string_view key) { return find(key, HashOf(key)); }
  const_iterator find(std::string_view key, uint64_t hash) const {
    const Slot* slot = Find(key, hash);
    return slot == nullptr ? end() : entries_.data() + slot->index;
  }
  iterator find(std::string_view key, uint64_t hash) {
    const Slot* slot = Find(key, hash);
    return slot == nullptr ? end() : entries_.data() + slot->index;
  }
  size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }

  // The entry of `key`, added with a default value when missing; true in
  // the second member when it was added.
  std::pair<iterator, bool> try_emplace(std::string_view key) {
    const uint64_t hash = HashOf(key);
    if (const Slot* slot = Find(key, hash)) return {entries_.data() + slot->index, false};
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    // The entry first: when memory runs out, no slot points past the entries.
    entries_.push_back(Key::Make(Keep(key)));
    EmptySlotFor(hash) = Slot{Tag(hash), static_cast<uint32_t>(entries_.size() - 1)};
    return {&entries_.back(), true};
  }

  std::pair<iterator, bool> insert(const Entry& entry) {
    auto [it, added] = try_emplace(Key::Of(entry));
    if (added) Key::SetValue(*it, entry);
    return {it, added};
  }

  // The value of `key` in a map, added when missing.
  auto& operator[](std::string_view key) { return try_emplace(key).first->second; }

  // The same entries, in whatever order.
  friend bool operator==(const FlatCodeTable& a, const FlatCodeTable& b) {
    if (a.size() != b.size()) return false;
    for (const Entry& entry : a) {
      auto it = b.find(Key::Of(entry));
      if (it == b.end() || !(*it == entry)) return false;
    }
    return true;
  }

 private:
  struct Slot {
    uint32_t tag = 0;  // 0 for an empty slot, else the hash's high half with its low bit set
    uint32_t index = 0;
  };

  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }

  const Slot* Find(std::string_view key, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = Tag(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.tag == 0) return nullptr;
      if (slot.tag == tag && SameBytes(Key::Of(entries_[slot.index]), key)) return &slot;
    }
  }

  Slot& EmptySlotFor(uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].tag != 0) i = (i + 1) & mask;
    return slots_[i];
  }

  // The key as the new entry holds it: for a pooled table, a view of its
  // copy at the end of the pool.
  std::string_view Keep(std::string_view key) {
    if constexpr (!Key::kPooled) {
      return key;
    } else {
      const char* base = pool_.data();
      const size_t offset = pool_.size();
      pool_.insert(pool_.end(), key.begin(), key.end());
      Rebase(base);
      return std::string_view(pool_.data() + offset, key.size());
    }
  }

  template <typename Item>
  static void Fit(std::vector<Item>& items) {
    if (items.capacity() == items.size()) return;
    std::vector<Item> fitted;
    fitted.reserve(items.size());
    for (Item& item : items) fitted.push_back(std::move(item));
    items.swap(fitted);
  }

  // Points the keys at the pool again after its bytes moved from `base`.
  void Rebase(const char* base) {
    if constexpr (Key::kPooled) {
      if (base == pool_.data()) return;
      for (Entry& entry : entries_) {
        std::string_view& key = Key::KeyOf(entry);
        key = std::string_view(pool_.data() + (key.data() - base), key.size());
      }
    }
  }

  // Doubles the index and places every entry again; the entries stay put.
  void Grow() {
    slots_.assign(slots_.empty() ? 8 : slots_.size() * 2, Slot{});
    for (size_t n = 0; n < entries_.size(); ++n) {
      const uint64_t hash = HashOf(Key::Of(entries_[n]));
      EmptySlotFor(hash) = Slot{Tag(hash), static_cast<uint32_t>(n)};
    }
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::vector<char> pool_;  // the key text of a pooled table, entry after entry
};

using FlatCodeSet = FlatCodeTable<std::string>;
template <typename Value>
using FlatCodeMap = FlatCodeTable<std::pair<std::string, Value>>;
// The same with keys in the table's pool: for the tables of short codes
// that are filled once and only read.
using PooledCodeSet = FlatCodeTable<std::string_view>;
template <typename Value>
using PooledCodeMap = FlatCodeTable<std::pair<std::string_view, Value>>;

}  // namespace tarrow
