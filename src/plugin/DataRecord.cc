#include "plugin/DataRecord.h"

namespace tarrow {

const std::string* DataRecord::FindItem(std::string_view name) const {
  auto it = items.find(name);
  return it == items.end() ? nullptr : &it->second;
}

std::string* DataRecord::FindItem(std::string_view name) {
  auto it = items.find(name);
  return it == items.end() ? nullptr : &it->second;
}

const StringList* DataRecord::FindArray(std::string_view name) const {
  auto it = arrayItems.find(name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

StringList* DataRecord::FindArray(std::string_view name) {
  auto it = arrayItems.find(name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

std::string& DataRecord::Item(std::string_view name) {
  auto it = items.lower_bound(name);
  if (it == items.end() || it->first != name) it = items.emplace_hint(it, std::string(name), std::string());
  return it->second;
}

StringList& DataRecord::Array(std::string_view name) {
  auto it = arrayItems.lower_bound(name);
  if (it == arrayItems.end() || it->first != name) it = arrayItems.emplace_hint(it, std::string(name), StringList());
  return it->second;
}

void DataRecord::SetItem(std::string_view name, std::string value) { Item(name) = std::move(value); }

void DataRecord::AddItem(std::string_view name, std::string value) {
  auto it = items.lower_bound(name);
  if (it == items.end() || it->first != name) items.emplace_hint(it, std::string(name), std::move(value));
}

bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
