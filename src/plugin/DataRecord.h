// One spell or one episode: its success flag, its errors and its data items,
// scalar items in `items` and array items in `arrayItems`. Every value is a
// string. Both maps order their keys byte-wise and compare names exactly.
//
// Item() and Array() are the "created empty when absent" lookups that the
// grouping rules use; Find*() look without creating.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/ErrorEntry.h"

namespace tarrow {

using StringList = std::vector<std::string>;

struct DataRecord {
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
  std::map<std::string, std::string, std::less<>> items;
  std::map<std::string, StringList, std::less<>> arrayItems;
};

}  // namespace tarrow
