#include "plugin/DataRecord.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarrow {
namespace {

// A name looked up in a record's maps. Every stage reads and writes items
// by name many times per record, so the comparison the maps' searches make
// is the hottest code of a request: compared here inline, eight bytes at a
// time, in the same unsigned byte-wise order as the maps' own ordering of
// std::string keys, instead of through a call to memcmp per tree level.
struct ItemName {
  std::string_view text;
};

inline uint64_t LoadWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// Negative or positive as the first differing byte of the words `x` and `y`
// (loaded from memory) sorts `x` before or after `y`.
inline int CompareWords(uint64_t x, uint64_t y) {
  if constexpr (std::endian::native == std::endian::little) {
    const int shift = std::countr_zero(x ^ y) & ~7;
    return ((x >> shift) & 0xff) < ((y >> shift) & 0xff) ? -1 : 1;
  } else {
    return x < y ? -1 : 1;
  }
}

// Negative, zero or positive as `a` sorts before, equal to or after `b`.
inline int Compare(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= common; i += sizeof(uint64_t)) {
    const uint64_t x = LoadWord(a.data() + i);
    const uint64_t y = LoadWord(b.data() + i);
    if (x != y) return CompareWords(x, y);
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() == b.size() ? 0 : 1);
}

inline bool operator<(const std::string& key, ItemName name) { return Compare(key, name.text) < 0; }
inline bool operator<(ItemName name, const std::string& key) { return Compare(name.text, key) < 0; }

inline bool Same(const std::string& key, std::string_view name) {
  return key.size() == name.size() && Compare(key, name) == 0;
}

// The entry of `name`, or the place where it would be inserted.
template <typename Map>
auto LowerBound(Map& map, std::string_view name) {
  return map.lower_bound(ItemName{name});
}

template <typename Map>
auto Find(Map& map, std::string_view name) {
  auto it = LowerBound(map, name);
  return it != map.end() && Same(it->first, name) ? it : map.end();
}

}  // namespace

const std::string* DataRecord::FindItem(std::string_view name) const {
  auto it = Find(items, name);
  return it == items.end() ? nullptr : &it->second;
}

std::string* DataRecord::FindItem(std::string_view name) {
  auto it = Find(items, name);
  return it == items.end() ? nullptr : &it->second;
}

const StringList* DataRecord::FindArray(std::string_view name) const {
  auto it = Find(arrayItems, name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

StringList* DataRecord::FindArray(std::string_view name) {
  auto it = Find(arrayItems, name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

std::string& DataRecord::Item(std::string_view name) {
  auto it = LowerBound(items, name);
  if (it == items.end() || !Same(it->first, name)) it = items.emplace_hint(it, std::string(name), std::string());
  return it->second;
}

std::pair<std::string*, std::string*> DataRecord::ItemPair(std::string_view first, std::string_view second) {
  auto it = LowerBound(items, first);
  if (it == items.end() || !Same(it->first, first)) it = items.emplace_hint(it, std::string(first), std::string());
  auto next = std::next(it);
  if (next == items.end() || !Same(next->first, second)) return {&it->second, &Item(second)};
  return {&it->second, &next->second};
}

StringList& DataRecord::Array(std::string_view name) {
  auto it = LowerBound(arrayItems, name);
  if (it == arrayItems.end() || !Same(it->first, name)) it = arrayItems.emplace_hint(it, std::string(name), StringList());
  return it->second;
}

void DataRecord::SetItem(std::string_view name, std::string value) { Item(name) = std::move(value); }

void DataRecord::AddItem(std::string_view name, std::string value) {
  auto it = LowerBound(items, name);
  if (it == items.end() || !Same(it->first, name)) items.emplace_hint(it, std::string(name), std::move(value));
}

bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
