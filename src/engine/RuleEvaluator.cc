#include "engine/RuleEvaluator.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include "engine/ClauseScan.h"
#include "engine/TextRules.h"
#include "record/FieldTypeCatalogue.h"

namespace tarrow {
namespace {

using ListEntry = ListMap::value_type;

// The clause's item, by the slot resolved when the rule was loaded.
ItemKey Key(const RuleClause& clause) { return ItemKey{clause.itemSlot, clause.dataItem}; }

// Some element in the window is in the list. With `dgvp`, the first in-list
// element equal to it is passed over once: the code that the mode has
// already grouped must not count a second time.
bool AnyInWindow(const RuleClause& clause, const StringList& array, const std::string* dgvp) {
  const Window window = PositionWindow(clause, array.size());
  bool passedOver = false;
  for (size_t i = window.begin; i < window.end; ++i) {
    const std::string& code = array[i];
    if (!InList(clause.list, code)) continue;
    if (dgvp != nullptr && !passedOver && code == *dgvp) {
      passedOver = true;
      continue;
    }
    return true;
  }
  return false;
}

// DataItemInList on an array item that is present.
bool ArrayInList(const RuleClause& clause, DataRecord& record, const StringList& array, bool procedureAware) {
  const std::string* dgvp = nullptr;
  if (procedureAware && PassesOverDominant(clause)) dgvp = &record.FindOrAddItem(item::kDGVP);
  return AnyInWindow(clause, array, dgvp);
}

bool ScalarInList(const RuleClause& clause, const DataRecord& record) {
  const std::string* value = record.FindItem(Key(clause));
  return value != nullptr && InList(clause.list, *value);
}

bool DataItemInList(const RuleClause& clause, DataRecord& record, bool procedureAware) {
  switch (clause.itemKind) {
    case kFieldScalar:
      return ScalarInList(clause, record);
    case kFieldArray: {
      const StringList* array = record.FindArray(Key(clause));
      return array != nullptr && ArrayInList(clause, record, *array, procedureAware);
    }
    default:
      return false;
  }
}

// The array item named `dataItem` followed by "Old", or null. The name is
// composed on the stack so that no string is built per request.
const StringList* FindOldCopy(const DataRecord& record, const RuleClause& clause) {
  if (clause.itemSlot == static_cast<int16_t>(item::kProcedure.index())) return record.FindArray(item::kProcedureOld);
  const std::string& dataItem = clause.dataItem;
  constexpr std::string_view kSuffix = "Old";
  char buffer[128];
  if (dataItem.size() + kSuffix.size() > sizeof(buffer)) return record.FindArray(dataItem + std::string(kSuffix));
  std::memcpy(buffer, dataItem.data(), dataItem.size());
  std::memcpy(buffer + dataItem.size(), kSuffix.data(), kSuffix.size());
  return record.FindArray(std::string_view(buffer, dataItem.size() + kSuffix.size()));
}

bool AllDataItemInList(const RuleClause& clause, DataRecord& record, bool procedureAware) {
  switch (clause.itemKind) {
    case kFieldScalar:
      return ScalarInList(clause, record);
    case kFieldArray: {
      const StringList* array = record.FindArray(Key(clause));
      if (array == nullptr) return false;
      if (ArrayInList(clause, record, *array, procedureAware)) return true;
      const StringList* old = FindOldCopy(record, clause);
      // The copy's name begins with "Procedure" exactly when the item's does.
      return old != nullptr && ArrayInList(clause, record, *old, procedureAware);
    }
    default:
      return false;
  }
}

// A nest is a start code of value 1 followed by qualifier codes whose values
// are its distinct levels; the test passes once a nest holds `threshold` levels.
bool NestTest(const TriggerContext& context, const RuleClause& clause, const StringList& array,
              const std::string* dgvp) {
  const Window window = PositionWindow(clause, array.size());
  const int32_t threshold = clause.threshold;
  boost::container::small_vector<int32_t, 8> levels;
  bool nestOpen = false;
  bool passedOver = false;
  for (size_t i = window.begin; i < window.end; ++i) {
    const std::string& code = array[i];
    bool tryStart = !nestOpen;
    if (nestOpen) {
      if (!IsQualifier(context, code)) {
        tryStart = true;
      } else if (const ListEntry* entry = FindEntry(clause.list, code); entry != nullptr && entry->second <= threshold) {
        if (std::find(levels.begin(), levels.end(), entry->second) == levels.end()) {
          levels.push_back(entry->second);
        } else {
          tryStart = true;  // a repeated level restarts the nest
        }
      }
      if (tryStart) {
        levels.clear();
        nestOpen = false;
      }
    }
    if (tryStart) {
      if (dgvp != nullptr && !passedOver && code == *dgvp) {
        passedOver = true;
        continue;
      }
      const ListEntry* entry = FindEntry(clause.list, code);
      if (entry != nullptr && entry->second == 1) {
        levels.push_back(1);
        nestOpen = true;
      }
    }
    if (static_cast<int64_t>(levels.size()) >= threshold) return true;
  }
  return false;
}

int32_t SumOfValues(const RuleClause& clause, const StringList& array) {
  const Window window = PositionWindow(clause, array.size());
  int32_t sum = 0;
  for (size_t i = window.begin; i < window.end; ++i) {
    if (const ListEntry* entry = FindEntry(clause.list, array[i])) sum = WrapAdd(sum, entry->second);
  }
  return sum;
}

// Distinct codes are distinct entries of the list, so collecting entry
// addresses and dropping duplicates counts each code once.
int32_t SumOfDistinctValues(const RuleClause& clause, const StringList& array) {
  const Window window = PositionWindow(clause, array.size());
  boost::container::small_vector<const ListEntry*, 16> entries;
  for (size_t i = window.begin; i < window.end; ++i) {
    if (const ListEntry* entry = FindEntry(clause.list, array[i])) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  int32_t sum = 0;
  for (const ListEntry* entry : entries) sum = WrapAdd(sum, entry->second);
  return sum;
}

// The 0-based trigger position for a relative clause on a present array, or
// none when the trigger is not in this clause's item or its position holds no number.
std::optional<int32_t> TriggerPosition(const RuleClause& clause, DataRecord& record) {
  if (record.FindOrAddItem(item::kGateTriggerField) != clause.dataItem) return std::nullopt;
  return ReadLeadingIntIfAny(record.FindOrAddItem(item::kGateTriggerPos));
}

bool RelDataItemInList(const TriggerContext& context, const RuleClause& clause, DataRecord& record) {
  if (clause.itemKind != kFieldArray) return false;
  const StringList* array = record.FindArray(Key(clause));
  if (array == nullptr) return false;
  const std::optional<int32_t> position = TriggerPosition(clause, record);
  if (!position) return false;
  for (size_t i = IndexAfter(*position); i < array->size(); ++i) {
    const std::string& code = (*array)[i];
    if (!IsQualifier(context, code)) return false;
    if (InList(clause.list, code)) return true;
  }
  return false;
}

bool NextDataItemInList(const RuleClause& clause, DataRecord& record) {
  if (clause.itemKind != kFieldArray) return false;
  const StringList* array = record.FindArray(Key(clause));
  if (array == nullptr) return false;
  const std::optional<int32_t> position = TriggerPosition(clause, record);
  if (!position) return false;
  const int64_t next = std::max<int64_t>(*position, -1) + 1;
  return next < static_cast<int64_t>(array->size()) && InList(clause.list, (*array)[static_cast<size_t>(next)]);
}

}  // namespace

bool EvaluateRule(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware) {
  if (rule == nullptr) return false;
  for (const RuleClause& clause : rule->clauses) {
    if (clause.type == RuleType::True) continue;
    if (!EvaluateClause(context, record, clause, procedureAware)) return false;
  }
  return true;
}

size_t FirstFailingClause(const TriggerContext& context, DataRecord& record, const Rule& rule, bool procedureAware) {
  for (size_t i = 0; i < rule.clauses.size(); ++i) {
    const RuleClause& clause = rule.clauses[i];
    if (clause.type == RuleType::True) continue;
    if (!EvaluateClause(context, record, clause, procedureAware)) return i;
  }
  return rule.clauses.size();
}

bool EvaluateClause(const TriggerContext& context, DataRecord& record, const RuleClause& clause,
                    bool procedureAware) {
  switch (clause.type) {
    case RuleType::DataItemInList:
      return DataItemInList(clause, record, procedureAware);
    case RuleType::AllDataItemInList:
      return AllDataItemInList(clause, record, procedureAware);
    case RuleType::NestedDataItemInList: {
      const StringList* array = record.FindArray(Key(clause));
      if (array == nullptr) return false;
      const std::string* dgvp =
          procedureAware && PassesOverDominant(clause) ? &record.FindOrAddItem(item::kDGVP) : nullptr;
      return NestTest(context, clause, *array, dgvp);
    }
    case RuleType::SumListValues: {
      const StringList* array = record.FindArray(Key(clause));
      return array != nullptr && SumOfValues(clause, *array) >= clause.threshold;
    }
    case RuleType::SumDistinctValues: {
      const StringList* array = record.FindArray(Key(clause));
      return array != nullptr && SumOfDistinctValues(clause, *array) >= clause.threshold;
    }
    case RuleType::RelDataItemInList:
      return RelDataItemInList(context, clause, record);
    case RuleType::NextDataItemInList:
      return NextDataItemInList(clause, record);
    case RuleType::True:
      return true;
    case RuleType::DGVPInList:
    case RuleType::NestedDGVPInList:
      // These types have no evaluation: a rule holding one never passes.
      return false;
  }
  return false;
}

}  // namespace tarrow
