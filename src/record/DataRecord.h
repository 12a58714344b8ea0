// One spell or one episode: its success flag, its errors and its data items,
// scalar items in `items` and array items in `arrayItems`. Every value is a
// string. Both tables compare names exactly and list them in byte-wise order.
//
// FindOrAddItem() and FindOrAddArray() are the "created empty when absent"
// lookups that the grouping rules use; Find*() look without creating.
//
// The errors, the value nodes, the item names and the array lists come from the memory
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

#include "record/ErrorList.h"
#include "record/ItemNames.h"
#include "record/ItemStore.h"
#include "record/Trace.h"

namespace tarrow {

using StringList = std::pmr::vector<std::string>;

using ItemMap = ItemStore<std::string>;
using ArrayItemMap = ItemStore<StringList>;

struct DataRecord {
  DataRecord() = default;
  explicit DataRecord(std::pmr::memory_resource* resource) : errors(resource), items(resource), arrayItems(resource) {}
  explicit DataRecord(RequestArena* arena) : errors(arena), items(arena), arrayItems(arena) {}

  // Each look-up takes a known name's constant (found by its slot) or any
  // name (found by its text, for names from a request or the reference data).
  template <typename Name>
  const std::string* FindItem(Name name) const { return items.Find(name); }
  template <typename Name>
  std::string* FindItem(Name name) { return items.Find(name); }
  template <typename Name>
  const StringList* FindArray(Name name) const { return arrayItems.Find(name); }
  template <typename Name>
  StringList* FindArray(Name name) { return arrayItems.Find(name); }

  // The scalar item, added with the empty value when absent.
  template <typename Name>
  std::string& FindOrAddItem(Name name) { return *items.FindOrAdd(name).first; }
  // The array item, added as an empty list when absent.
  template <typename Name>
  StringList& FindOrAddArray(Name name) { return *arrayItems.FindOrAdd(name).first; }

  // Hold the item, added empty when absent, for a caller that does not write
  // it: no value is made for it until one is asked for to change.
  template <typename Name>
  void AddEmptyItem(Name name) { items.AddEmpty(name); }
  template <typename Name>
  void AddEmptyArray(Name name) { arrayItems.AddEmpty(name); }
  // The scalar item for a caller that only reads it, held as AddEmptyItem()
  // holds it when absent. The reference is for reading at once: a later
  // change to the item need not show through it.
  template <typename Name>
  const std::string& ReadOrAddEmptyItem(Name name) {
    items.AddEmpty(name);
    return *std::as_const(items).Find(name);
  }

  // Sets a scalar item, creating or overwriting it.
  template <typename Name>
  void SetItem(Name name, std::string value) { FindOrAddItem(name) = std::move(value); }
  // Sets a scalar item only when the record does not hold it yet.
  template <typename Name>
  void AddItem(Name name, std::string value) { items.FindOrAdd(name, std::move(value)); }
  // True when the scalar item is present and not empty.
  template <typename Name>
  bool HasValue(Name name) const {
    const std::string* value = FindItem(name);
    return value != nullptr && !value->empty();
  }

  bool success = false;
  ErrorList errors;
  ItemMap items;
  ArrayItemMap arrayItems;
  // Where the stages explain what they did; null unless a host asked for an
  // explanation of this request. Not owned.
  Trace* trace = nullptr;
};

}  // namespace tarrow
