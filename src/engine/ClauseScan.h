// What rule evaluation and code deletion share when they walk a clause over
// an array item: list membership, and the window of 1-based positions
// from..to turned into 0-based indexes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "refdata/ReferenceData.h"

namespace tarrow {

// The list entry of a code, or null. A clause without a list holds no code.
inline const ListMap::value_type* FindEntry(const ListMap* list, const std::string& code) {
  if (list == nullptr) return nullptr;
  auto it = list->find(code);
  return it == list->end() ? nullptr : &*it;
}

inline bool InList(const ListMap* list, const std::string& code) { return FindEntry(list, code) != nullptr; }

// Indexes [begin, end) of an array of `size` elements that positions
// from..to select; empty when from > to or to < 1.
struct Window {
  size_t begin = 0;
  size_t end = 0;
};

inline Window PositionWindow(const RuleClause& clause, size_t size) {
  const int64_t from = std::max<int64_t>(clause.from, 1);
  const int64_t to = std::min<int64_t>(clause.to, static_cast<int64_t>(size));
  if (from > to) return {};
  return {static_cast<size_t>(from - 1), static_cast<size_t>(to)};
}

// The first index after a 0-based trigger position; 0 for any negative position.
inline size_t IndexAfter(int64_t position) { return static_cast<size_t>(std::max<int64_t>(position + 1, 0)); }

}  // namespace tarrow
