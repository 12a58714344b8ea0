#include "engine/TriggerSelector.h"

#include <gtest/gtest.h>

#include "EngineTestKit.h"

namespace tarrow {
namespace {

using testkit::Clause;
using testkit::Record;

// Rules by name for the gate tables below: PASS has no clauses, TRUE one
// True clause, FAIL tests a code the record does not hold, NULL is a
// missing rule, and DGVP passes on "Procedure" [X] only when not procedure-aware.
struct SelectorStore {
  SelectorStore() {
    data = testkit::QualifierStore();
    data.lists["Missing"] = {{"nothing", 0}};
    data.lists["X"] = {{"X", 0}};
    data.DefineRule("PASS", {});
    data.DefineRule("TRUE", std::vector{Clause(RuleType::True, "", nullptr)});
    data.DefineRule("FAIL", std::vector{Clause(RuleType::DataItemInList, "SEX", data.FindList("Missing"))});
    data.DefineRule("DGVP", std::vector{Clause(RuleType::DataItemInList, "Procedure", data.FindList("X"))});
    context = testkit::ContextOf(data);
  }

  // "NULL" never reaches the store, so a table can spell a missing rule like any other name.
  const Rule* R(const std::string& name) const { return name == "NULL" ? nullptr : data.FindRule(name); }

  using Rows = std::vector<std::pair<const char*, const char*>>;  // HRG, row rule

  TriggerGate Gate(const std::string& gateRule, const Rows& rows) const {
    std::vector<TriggerEntry> entries;
    for (const auto& [hrg, rule] : rows) entries.push_back(TriggerEntry{hrg, R(rule)});
    return TriggerGate{R(gateRule), keep.Rows(std::move(entries))};
  }

  mutable testkit::Keep keep;
  ReferenceData data;
  TriggerContext context;
};

struct SelectionCase {
  const char* name;
  std::vector<std::pair<const char*, SelectorStore::Rows>> gates;  // gate rule, rows
  const char* first;                  // HRG that SelectTrigger picks, or "" for none
  std::vector<const char*> all;       // HRGs that SelectAllTriggers appends
};

// A gate gives at most one row: in the second case R2 and R3 both pass, yet only R2 is listed.
// With two passing gates, SelectTrigger stops at A, while SelectAllTriggers goes on, skips B and
// adds C.
const SelectionCase kSelectionCases[] = {
    {"failing gate, then second row of a passing gate", {{"FAIL", {{"G1", "PASS"}}}, {"PASS", {{"R1", "FAIL"}, {"R2", "PASS"}}}},
     "R2", {"R2"}},
    {"passing gate without a passing row does not stop the search",
     {{"PASS", {{"R1", "FAIL"}}}, {"TRUE", {{"R2", "PASS"}, {"R3", "PASS"}}}}, "R2", {"R2"}},
    {"two passing gates", {{"PASS", {{"A", "TRUE"}}}, {"TRUE", {{"B", "FAIL"}, {"C", "PASS"}}}}, "A", {"A", "C"}},
    {"True row after a failing row", {{"PASS", {{"A", "FAIL"}, {"B", "TRUE"}}}}, "B", {"B"}},
    {"missing rules never pass", {{"NULL", {{"A", "PASS"}}}, {"PASS", {{"B", "NULL"}}}}, "", {}},
    {"alternating gate rules are tried in order", {{"FAIL", {{"A", "PASS"}}}, {"PASS", {{"B", "FAIL"}}}, {"FAIL", {{"C", "PASS"}}}},
     "", {}},
    {"no gates", {}, "", {}},
};

class SelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTable, SelectsFirstAndAll) {
  const SelectionCase& c = GetParam();
  const SelectorStore store;
  std::vector<TriggerGate> gates;
  for (const auto& [rule, rows] : c.gates) gates.push_back(store.Gate(rule, rows));
  DataRecord record = Record({{"SEX", "1"}});

  // A stale match must not survive a failed selection.
  TriggerMatch match;
  if (!gates.empty()) match = {&gates[0], &gates[0].entries[0]};
  const bool found = SelectTrigger(store.context, record, gates, match, DominantProcedure::kCounted);
  EXPECT_EQ(found, std::string(c.first) != "");
  if (found) {
    ASSERT_NE(match.entry, nullptr);
    EXPECT_EQ(match.entry->hrg, c.first);
    // The gate is the one holding the row.
    EXPECT_GE(match.entry, match.gate->entries.data());
    EXPECT_LT(match.entry, match.gate->entries.data() + match.gate->entries.size());
  } else {
    EXPECT_EQ(match.gate, nullptr);
    EXPECT_EQ(match.entry, nullptr);
  }

  std::vector<TriggerMatch> matches;
  EXPECT_EQ(SelectAllTriggers(store.context, record, gates, matches), !c.all.empty());
  ASSERT_EQ(matches.size(), c.all.size());
  for (size_t i = 0; i < matches.size(); ++i) EXPECT_EQ(matches[i].entry->hrg, c.all[i]);

  // Matches already held count towards the result and stay in place.
  std::vector<TriggerMatch> held(1);
  EXPECT_TRUE(SelectAllTriggers(store.context, record, gates, held));
  EXPECT_EQ(held.size(), 1 + c.all.size());
}

INSTANTIATE_TEST_SUITE_P(Engine, SelectionTable, ::testing::ValuesIn(kSelectionCases), testkit::CaseName());

TEST(TriggerSelection, ProcedureAwarenessReachesFirstMatchOnly) {
  const SelectorStore store;
  const std::vector<TriggerGate> gates = {store.Gate("DGVP", {{"A", "PASS"}}),
                                          store.Gate("PASS", {{"B", "DGVP"}, {"C", "PASS"}})};
  DataRecord record = Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}});

  TriggerMatch match;
  ASSERT_TRUE(SelectTrigger(store.context, record, gates, match, DominantProcedure::kPassedOver));
  EXPECT_EQ(match.entry->hrg, "C");
  ASSERT_TRUE(SelectTrigger(store.context, record, gates, match, DominantProcedure::kCounted));
  EXPECT_EQ(match.entry->hrg, "A");

  std::vector<TriggerMatch> matches;
  ASSERT_TRUE(SelectAllTriggers(store.context, record, gates, matches));
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].entry->hrg, "A");
  EXPECT_EQ(matches[1].entry->hrg, "B");
}

TEST(TriggerSelection, GateTriggerPointsNextAtTheFollowingProcedure) {
  SelectorStore store;
  store.data.lists["Fourth"] = {{"D", 0}};
  store.data.DefineRule("NEXT", std::vector{Clause(RuleType::NextDataItemInList, "Procedure", store.data.FindList("Fourth"))});
  const std::vector<TriggerGate> gates = {store.Gate("PASS", {{"N", "NEXT"}})};
  DataRecord record = Record({}, {{"Procedure", {"A", "B", "C", "D"}}});

  SetGateTrigger(record, "Procedure", 2);
  EXPECT_EQ(*record.FindItem("GateTriggerField"), "Procedure");
  EXPECT_EQ(*record.FindItem("GateTriggerPos"), "2");
  TriggerMatch match;
  EXPECT_TRUE(SelectTrigger(store.context, record, gates, match, DominantProcedure::kCounted));

  SetGateTrigger(record, "Procedure", 1);
  EXPECT_EQ(*record.FindItem("GateTriggerPos"), "1");
  EXPECT_FALSE(SelectTrigger(store.context, record, gates, match, DominantProcedure::kCounted));
  // Selection leaves the trigger items for the next trigger to overwrite.
  EXPECT_EQ(*record.FindItem("GateTriggerPos"), "1");

  SetGateTrigger(record, "Diagnosis", -12);
  EXPECT_EQ(*record.FindItem("GateTriggerField"), "Diagnosis");
  EXPECT_EQ(*record.FindItem("GateTriggerPos"), "-12");
}

}  // namespace
}  // namespace tarrow
