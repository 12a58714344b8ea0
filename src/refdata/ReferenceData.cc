/*
 * Answers look-ups in the loaded tables and adds rules one at a time. Each finder returns a
 * pointer into the store itself, or null when the key is absent; the nested finders go from group
 * to set to gate list and stop at the first level that is missing. DefineRule is the one function
 * here that changes the store, and it keeps the clause ranges of existing rules in step with the
 * shared clause array.
 */
#include "refdata/ReferenceData.h"

namespace tarrow {

std::string_view RuleTypeName(RuleType type) {
  static constexpr std::string_view kNames[kRuleTypeCount] = {
      "DataItemInList", "NestedDataItemInList", "DGVPInList",        "NestedDGVPInList",  "True",
      "SumListValues",  "SumDistinctValues",    "RelDataItemInList", "AllDataItemInList", "NextDataItemInList"};
  const auto index = static_cast<int32_t>(type);
  // The names stand in enumerator order, since the value itself is the index; a value outside 0 to
  // 9 gives an empty view.
  return index >= 0 && index < kRuleTypeCount ? kNames[index] : std::string_view();
}
namespace {

template <typename Map>
const typename Map::mapped_type* FindIn(const Map& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const Rule& ReferenceData::DefineRule(const std::string& name, std::span<const RuleClause> clauses) {
  const RuleClause* before = ruleClauses.data();
  const size_t first = ruleClauses.size();
  ruleClauses.insert(ruleClauses.end(), clauses.begin(), clauses.end());
  // Growth moved the array, so each range is rebased by its old offset: clauses that began at
  // index 3 begin at index 3 of the new block. Empty ranges have no position to carry over.
  if (ruleClauses.data() != before) {
    for (Rule& rule : ruleTable) {
      if (!rule.clauses.empty()) rule.clauses = {ruleClauses.data() + (rule.clauses.data() - before), rule.clauses.size()};
    }
  }
  // A redefined name keeps its Rule object, so rows already pointing at it see the new clauses;
  // the old ones stay in the array, unreferenced.
  auto [it, added] = rules.try_emplace(name, nullptr);
  if (added) it->second = &ruleTable.emplace_back();
  it->second->clauses = {ruleClauses.data() + first, clauses.size()};
  return *it->second;
}

const ListMap* ReferenceData::FindList(const std::string& name) const { return FindIn(lists, name); }

const CodeSet* ReferenceData::FindValidationList(const std::string& name) const {
  return FindIn(validationLists, name);
}

const Rule* ReferenceData::FindRule(const std::string& name) const {
  // The map holds pointers, so the stored pointer is returned rather than the address of the map's
  // slot.
  auto it = rules.find(name);
  return it == rules.end() ? nullptr : it->second;
}

const RuleSource* ReferenceData::FindRuleSource(const Rule* rule) const {
  auto it = ruleSources.find(rule);
  return it == ruleSources.end() ? nullptr : &it->second;
}

const TriggerGroup* ReferenceData::FindGroup(const std::string& groupKey) const {
  return FindIn(triggers, groupKey);
}

const TriggerSet* ReferenceData::FindTriggerSet(const std::string& groupKey, const std::string& setName) const {
  const TriggerGroup* group = FindGroup(groupKey);
  return group == nullptr ? nullptr : FindIn(*group, setName);
}

const GateList* ReferenceData::FindGates(const std::string& groupKey, const std::string& setName,
                                         const std::string& value) const {
  const TriggerSet* set = FindTriggerSet(groupKey, setName);
  return set == nullptr ? nullptr : FindIn(*set, value);
}

}  // namespace tarrow
