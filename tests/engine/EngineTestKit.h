// Small builders shared by the engine suites: clauses, records and a store
// holding the two qualifier lists, all made by hand in the test.
#pragma once

#include <cctype>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "record/FieldTypeCatalogue.h"
#include "refdata/ReferenceData.h"

namespace tarrow::testkit {

// "AP" is an approach code; "Y", "Z" and "S" are site codes.
inline ReferenceData QualifierStore() {
  ReferenceData data;
  data.lists["Approach"] = {{"AP", 0}};
  data.lists["Site"] = {{"Y", 0}, {"Z", 0}, {"S", 0}};
  return data;
}

inline TriggerContext ContextOf(const ReferenceData& data) {
  TriggerContext context;
  PrepareContext(context, data);
  return context;
}

inline RuleClause Clause(RuleType type, std::string item, const ListMap* list, int32_t from = 1, int32_t to = 99,
                         int16_t threshold = 0) {
  RuleClause clause;
  clause.type = type;
  clause.dataItem = std::move(item);
  clause.itemKind = FieldType(clause.dataItem);
  clause.list = list;
  clause.from = from;
  clause.to = to;
  clause.threshold = threshold;
  return clause;
}

// Keeps the clauses, rows and gates of hand-built tables, which rules and
// gates only view, for as long as the test keeps it.
class Keep {
 public:
  Rule MakeRule(std::vector<RuleClause> clauses) { return Rule{Hold(clauses_, std::move(clauses))}; }
  std::span<const TriggerEntry> Rows(std::vector<TriggerEntry> rows) { return Hold(rows_, std::move(rows)); }
  GateList Gates(std::vector<TriggerGate> gates) { return Hold(gates_, std::move(gates)); }
  std::string_view Text(std::string text) { return texts_.emplace_back(std::move(text)); }

 private:
  template <typename T>
  static std::span<const T> Hold(std::deque<std::vector<T>>& store, std::vector<T> items) {
    return store.emplace_back(std::move(items));
  }
  std::deque<std::vector<RuleClause>> clauses_;
  std::deque<std::vector<TriggerEntry>> rows_;
  std::deque<std::vector<TriggerGate>> gates_;
  std::deque<std::string> texts_;
};

using Items = std::initializer_list<std::pair<const char*, const char*>>;
using Arrays = std::initializer_list<std::pair<const char*, StringList>>;

inline DataRecord Record(Items items, Arrays arrays = {}) {
  DataRecord record;
  for (const auto& [name, value] : items) record.SetItem(name, value);
  for (const auto& [name, values] : arrays) record.FindOrAddArray(name) = values;
  return record;
}

// Test names from a case table's `name` member.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
  }
};

}  // namespace tarrow::testkit
