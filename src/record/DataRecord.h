// One spell or one episode: its success flag, its errors and its data items,
// scalar items in `items` and array items in `arrayItems`. Every value is a
// string. Both tables compare names exactly and list them in byte-wise order.
//
// Item() and Array() are the "created empty when absent" lookups that the
// grouping rules use; Find*() look without creating.
//
// The table nodes, the item names and the array lists come from the memory
// resource the record is built with: the decoder builds a request's records
// on that request's arena, any other record uses the default heap. A copy
// always takes the default heap, so only a move carries the arena along, and
// a record moved out of a request must not outlive it.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ErrorEntry.h"
#include "record/ItemTable.h"
#include "record/Trace.h"

namespace tarrow {

using StringList = std::pmr::vector<std::string>;

using ItemMap = ItemTable<std::string>;
using ArrayItemMap = ItemTable<StringList>;

struct DataRecord {
  DataRecord() = default;
  explicit DataRecord(std::pmr::memory_resource* resource) : items(resource), arrayItems(resource) {}
  explicit DataRecord(RequestArena* arena) : items(arena), arrayItems(arena) {}

  const std::string* FindItem(std::string_view name) const;
  std::string* FindItem(std::string_view name);
  const StringList* FindArray(std::string_view name) const;
  StringList* FindArray(std::string_view name);

  // The scalar item, added with the empty value when absent.
  std::string& Item(std::string_view name);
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
  // Where the stages explain what they did; null unless a host asked for an
  // explanation of this request. Not owned.
  Trace* trace = nullptr;
};

// The lookups are defined here so that a call with a constant name compiles
// to a probe with the name's hash input folded in.
inline const std::string* DataRecord::FindItem(std::string_view name) const { return items.Find(name); }
inline std::string* DataRecord::FindItem(std::string_view name) { return items.Find(name); }
inline const StringList* DataRecord::FindArray(std::string_view name) const { return arrayItems.Find(name); }
inline StringList* DataRecord::FindArray(std::string_view name) { return arrayItems.Find(name); }
inline std::string& DataRecord::Item(std::string_view name) { return *items.FindOrAdd(name).first; }
inline StringList& DataRecord::Array(std::string_view name) { return *arrayItems.FindOrAdd(name).first; }
inline void DataRecord::SetItem(std::string_view name, std::string value) { Item(name) = std::move(value); }
inline void DataRecord::AddItem(std::string_view name, std::string value) { items.FindOrAdd(name, std::move(value)); }
inline bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
