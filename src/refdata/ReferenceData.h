// The store of all reference tables, filled from the six enciphered files of
// a reference directory. After loading it is read-only: modes keep pointers
// to its lists, rules and gate lists until the next preparation reloads it.
// The tables keyed by name are node-based hash maps, which keep every element
// at a fixed address while others are inserted, which is what those pointers
// rely on. The tables keyed by a request's codes (valued lists, validation
// lists, trigger sets, combinations) are flat open-addressed tables: a
// look-up per code reads a compact index and one entry instead of a bucket
// and a node, and a code the table lacks reads the index alone. Their entries
// move while they are filled, so nothing keeps the address of an entry until
// loading is done. What rules and trigger rows are made of lies in flat
// arrays laid out once per load (the rule table and its clause array, the
// row pools), which the tables hold ranges of: evaluation walks short runs
// of memory instead of a chain of separate allocations.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered_map.hpp>

#include "util/CodeHash.h"
#include "util/FlatCodeTable.h"

namespace tarrow {

struct Manifest;
struct PrepareReport;

// A valued list: code to signed value. The lists hold most of the codes of
// a reference set, so their codes sit in each table's pool of text.
using ListMap = PooledCodeMap<int32_t>;
// A validation list: a set of codes.
using CodeSet = PooledCodeSet;

enum class RuleType : int32_t {
  DataItemInList = 0,
  NestedDataItemInList = 1,
  DGVPInList = 2,
  NestedDGVPInList = 3,
  True = 4,
  SumListValues = 5,
  SumDistinctValues = 6,
  RelDataItemInList = 7,
  AllDataItemInList = 8,
  NextDataItemInList = 9,
};

constexpr int32_t kRuleTypeCount = 10;
// The clause type's name as the rule definitions file spells it.
std::string_view RuleTypeName(RuleType type);

struct RuleClause {
  RuleType type = RuleType::DataItemInList;
  std::string dataItem;
  // The field kind of dataItem, resolved by the loader's ItemKindResolver
  // as the rule is built, so that no evaluation looks it up.
  int32_t itemKind = 0;
  const ListMap* list = nullptr;
  int32_t from = 1;
  int32_t to = 1;
  int16_t threshold = 0;
  // The record slot of dataItem as the resolver gives it (-1 when it gives
  // none); resolved as the kind is.
  int16_t itemSlot = -1;
};

// Where a rule came from, for explanations: its name and, for each clause,
// the name of its list and its line in the rule definitions file. Kept apart
// from the rules, so that the tables evaluation walks stay as compact.
struct ClauseSource {
  std::string list;
  int32_t line = 0;
};
struct RuleSource {
  std::string name;
  std::vector<ClauseSource> clauses;
};

// The clauses that share one rule name, in file order; all must pass. They
// are a range of ReferenceData::ruleClauses, which holds every rule's clauses
// side by side, so that walking a rule reads one short run of memory.
struct Rule {
  std::span<const RuleClause> clauses;
};

// One selectable row: the result code, its free text, the rule that must
// pass, and its line in its file (for explanations). The texts lie in the
// text block of the row pool that holds the row, the free text right after
// the code, so that the row keeps one view and a length.
struct TriggerEntry {
  std::string_view hrg;
  const Rule* rule = nullptr;
  uint32_t detailSize = 0;
  int32_t line = 0;

  std::string_view detail() const { return {hrg.data() + hrg.size(), detailSize}; }
};

// Consecutive rows of one trigger value that share a gate rule: a range of
// its pool's rows.
struct TriggerGate {
  const Rule* gateRule = nullptr;
  std::span<const TriggerEntry> entries;
};

// The gates of one trigger value, in file order: a range of its pool's gates.
using GateList = std::span<const TriggerGate>;
// Trigger value to its gates.
using TriggerSet = FlatCodeMap<GateList>;
// Trigger-set name to trigger set.
using TriggerGroup = boost::unordered_map<std::string, TriggerSet, CodeHash>;
// Validation-list name to its codes.
using ValidationLists = boost::unordered_map<std::string, CodeSet, CodeHash>;
// The rows that may replace one combination code: a range of its pool's rows.
using CombinationRows = std::span<const TriggerEntry>;
// Combination code to the rows that may replace it.
using CombinationTable = FlatCodeMap<CombinationRows>;

// The memory that a table's gate lists and row ranges point into: one block
// holding, for each trigger value, its gates and then their rows, and every
// row's texts in one text block. Filled once, by a RowPoolBuilder, and
// read-only after; moving the pool keeps every range valid.
struct RowPool {
  std::vector<uint64_t> block;  // gates and rows, placed in the words
  std::vector<char> text;
};

struct ReferenceData {
  boost::unordered_map<std::string, std::string, CodeHash> codeTexts;
  ValidationLists validationLists;
  boost::unordered_map<std::string, ListMap, CodeHash> lists;
  // Rule name to its rule.
  boost::unordered_map<std::string, Rule*, CodeHash> rules;
  // The rules, side by side in the order they were defined (a deque keeps
  // each in place while others are added), and the clauses of every rule,
  // each rule's side by side.
  std::deque<Rule> ruleTable;
  std::vector<RuleClause> ruleClauses;
  // Each rule's source, keyed by the rule (whose address stays put).
  boost::unordered_map<const Rule*, RuleSource> ruleSources;
  boost::unordered_map<std::string, TriggerGroup, CodeHash> triggers;
  CombinationTable combinations;
  RowPool triggerRows;
  RowPool combinationRows;

  ReferenceData() = default;
  // Moving keeps the ranges that point into the pools valid; a copy would not.
  ReferenceData(ReferenceData&&) = default;
  ReferenceData& operator=(ReferenceData&&) = default;
  ReferenceData(const ReferenceData&) = delete;
  ReferenceData& operator=(const ReferenceData&) = delete;

  // Defines (or redefines) rule `name` as a copy of `clauses`, appended to
  // ruleClauses; the other rules follow the clauses when they move. For
  // tables built a rule at a time; the loader lays all rules out at once.
  const Rule& DefineRule(const std::string& name, std::span<const RuleClause> clauses);

  // Lookups that answer null for a missing key; modes use them in Initialise.
  const ListMap* FindList(const std::string& name) const;
  const CodeSet* FindValidationList(const std::string& name) const;
  const Rule* FindRule(const std::string& name) const;
  const RuleSource* FindRuleSource(const Rule* rule) const;
  const TriggerGroup* FindGroup(const std::string& groupKey) const;
  const TriggerSet* FindTriggerSet(const std::string& groupKey, const std::string& setName) const;
  const GateList* FindGates(const std::string& groupKey, const std::string& setName, const std::string& value) const;
};

// The field kind (scalar, array, ...) of a data item that a rule clause
// names, and optionally its record slot (-1: none). The tables know no record
// fields: whoever loads them says how a name is read, and every clause keeps
// the answer.
struct ItemKindResolver {
  using Resolve = int32_t (*)(const std::string& item);

  // Any function, or lambda without captures, of that form.
  template <typename Kind>
  ItemKindResolver(Kind kind, Resolve slot = nullptr) : kind_(kind), slot_(slot) {}

  int32_t operator()(const std::string& item) const { return kind_(item); }
  int32_t Slot(const std::string& item) const { return slot_ == nullptr ? -1 : slot_(item); }

 private:
  Resolve kind_;
  Resolve slot_;
};

// Loads the six files from `directory` (the text is used unchanged: each file
// name is appended to it directly) with the pass phrase `key`, resolving each
// clause's item kind through `itemKind`. Every loader runs; the result is
// true only when all six files could be opened, none is damaged, the rule
// definitions named no missing list and, when `manifest` is given, every
// file is what it says. `report`, when given, receives what each loader saw.
bool LoadReferenceData(ReferenceData& data, const std::string& directory, const std::string& key,
                       ItemKindResolver itemKind, PrepareReport* report, const Manifest* manifest = nullptr);

}  // namespace tarrow
