// One spell or one episode: its success flag, its errors and its data items,
// scalar items in `items` and array items in `arrayItems`. Every value is a
// string. Both maps order their keys byte-wise and compare names exactly.
//
// Item() and Array() are the "created empty when absent" lookups that the
// grouping rules use; Find*() look without creating.
//
// The map nodes, the item names and the array lists come from the memory
// resource the record is built with: the decoder builds a request's records
// on that request's arena, any other record uses the default heap. A copy
// always takes the default heap, so only a move carries the arena along, and
// a record moved out of a request must not outlive it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/ErrorEntry.h"

namespace tarrow {

using StringList = std::pmr::vector<std::string>;

// The order of a record's item names: unsigned byte-wise, the order of
// std::string's own comparison, and transparent, so that a name is looked up
// as a view without building a key. Every stage reads and writes items by
// name many times per record, so this comparison is the hottest code of a
// request: it runs inline, eight bytes at a time, instead of through a call
// to memcmp per tree level.
struct ItemNameLess {
  using is_transparent = void;

  // Negative, zero or positive as `a` sorts before, equal to or after `b`.
  static int Compare(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= common; i += sizeof(uint64_t)) {
      uint64_t x, y;
      std::memcpy(&x, a.data() + i, sizeof(x));
      std::memcpy(&y, b.data() + i, sizeof(y));
      if (x != y) return CompareWords(x, y);
    }
    for (; i < common; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() == b.size() ? 0 : 1);
  }

  bool operator()(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

 private:
  // Negative or positive as the first differing byte of the words `x` and
  // `y`, as loaded from memory, sorts `x` before or after `y`.
  static int CompareWords(uint64_t x, uint64_t y) {
    if constexpr (std::endian::native == std::endian::little) {
      const int shift = std::countr_zero(x ^ y) & ~7;
      return ((x >> shift) & 0xff) < ((y >> shift) & 0xff) ? -1 : 1;
    } else {
      return x < y ? -1 : 1;
    }
  }
};

using ItemMap = std::pmr::map<std::pmr::string, std::string, ItemNameLess>;
using ArrayItemMap = std::pmr::map<std::pmr::string, StringList, ItemNameLess>;

struct DataRecord {
  DataRecord() = default;
  explicit DataRecord(std::pmr::memory_resource* resource) : items(resource), arrayItems(resource) {}

  const std::string* FindItem(std::string_view name) const;
  std::string* FindItem(std::string_view name);
  const StringList* FindArray(std::string_view name) const;
  StringList* FindArray(std::string_view name);

  // The scalar item, added with the empty value when absent.
  std::string& Item(std::string_view name);
  // The scalar items `first` and `second`, as Item() gives them, where
  // `second` sorts after `first`: a single search serves both when no other
  // item sorts between them.
  std::pair<std::string*, std::string*> ItemPair(std::string_view first, std::string_view second);
  // The array item, added as an empty list when absent.
  StringList& Array(std::string_view name);

  // Sets a scalar item, creating or overwriting it.
  void SetItem(std::string_view name, std::string value);
  // Sets a scalar item only when the record does not hold it yet.
  void AddItem(std::string_view name, std::string value);
  // True when the scalar item is present and not empty.
  bool HasValue(std::string_view name) const;

  bool success = false;
  std::vector<ErrorEntry> errors;
  ItemMap items;
  ArrayItemMap arrayItems;
};

}  // namespace tarrow
