#include "plugin/DataRecord.h"

#include <tuple>

namespace tarrow {
namespace {

inline bool Same(std::string_view key, std::string_view name) {
  return key.size() == name.size() && ItemNameLess::Compare(key, name) == 0;
}

template <typename Map>
auto Find(Map& map, std::string_view name) {
  auto it = map.lower_bound(name);
  return it != map.end() && Same(it->first, name) ? it : map.end();
}

// Adds the entry of `name` at `hint`, its key built in place on the map's own
// memory resource.
template <typename Map, typename... Value>
auto AddAt(Map& map, typename Map::iterator hint, std::string_view name, Value&&... value) {
  return map.emplace_hint(hint, std::piecewise_construct, std::forward_as_tuple(name),
                          std::forward_as_tuple(std::forward<Value>(value)...));
}

// The entry of `name`, added with an empty value where it would sort when absent.
template <typename Map>
auto FindOrAdd(Map& map, std::string_view name) {
  auto it = map.lower_bound(name);
  if (it == map.end() || !Same(it->first, name)) it = AddAt(map, it, name);
  return it;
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

std::string& DataRecord::Item(std::string_view name) { return FindOrAdd(items, name)->second; }

std::pair<std::string*, std::string*> DataRecord::ItemPair(std::string_view first, std::string_view second) {
  auto it = FindOrAdd(items, first);
  auto next = std::next(it);
  if (next == items.end() || !Same(next->first, second)) return {&it->second, &Item(second)};
  return {&it->second, &next->second};
}

StringList& DataRecord::Array(std::string_view name) { return FindOrAdd(arrayItems, name)->second; }

void DataRecord::SetItem(std::string_view name, std::string value) { Item(name) = std::move(value); }

void DataRecord::AddItem(std::string_view name, std::string value) {
  auto it = items.lower_bound(name);
  if (it == items.end() || !Same(it->first, name)) AddAt(items, it, name, std::move(value));
}

bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
