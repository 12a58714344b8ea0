/*
 * Gives access by name to a record's scalar and array items; the Find forms leave the record as it
 * is, while the others may add an entry.
 */
#include "plugin/DataRecord.h"

namespace tarrow {

const std::string* DataRecord::FindItem(std::string_view name) const { return items.Find(name); }

std::string* DataRecord::FindItem(std::string_view name) { return items.Find(name); }

const StringList* DataRecord::FindArray(std::string_view name) const { return arrayItems.Find(name); }

StringList* DataRecord::FindArray(std::string_view name) { return arrayItems.Find(name); }

std::string& DataRecord::Item(std::string_view name) { return *items.FindOrAdd(name).first; }

StringList& DataRecord::Array(std::string_view name) { return *arrayItems.FindOrAdd(name).first; }

void DataRecord::SetItem(std::string_view name, std::string value) {
  *items.FindOrAdd(name).first = std::move(value);
}

// An item already present keeps its value: adding "Age" as "25" to a record that holds "40" leaves
// "40".
void DataRecord::AddItem(std::string_view name, std::string value) { items.FindOrAdd(name, std::move(value)); }

// Uses FindItem rather than Item, so that asking does not add an empty item.
bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
