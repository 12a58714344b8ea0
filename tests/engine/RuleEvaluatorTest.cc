/*
 * Checks whether clauses and rules hold for a record. EvaluateClause judges one clause with the
 * qualifier lists from the context; EvaluateRule requires its clauses to hold one after another
 * and stops at the first that fails. Relative and next clauses take the trigger's field and
 * position from items in the record, so SetGateTrigger has to come before them. Evaluation can
 * also write: an auxiliary item that is read but absent is created empty, and later tests pin
 * exactly when that happens. The last test covers how the context gets its qualifier lists.
 */
#include "engine/RuleEvaluator.h"

#include <limits>

#include <gtest/gtest.h>

#include "EngineTestKit.h"
#include "engine/TriggerSelector.h"

namespace tarrow {
namespace {

using testkit::Clause;
using testkit::Record;
using T = RuleType;

// Serves as an open upper end for a window and as a weight that overflows: twice this value wraps
// to -2 in 32 bits, which is below a threshold of 0, so the sum fails.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// One row is one clause judged against one record. The window and the threshold mean something for
// some clause types only; where a type does not use them, the rows carry placeholder values such
// as 0.
struct ClauseCase {
  const char* name;
  RuleType type;
  const char* item;
  // Counts from 1. A value below 1 starts at the first element, so -5 to 1 looks at one element,
  // while 3 to 2 looks at none. Scalars ignore the window: SEX holds with 5 to 1.
  int32_t from;
  // Included in the window, and cut to the length of the array. A value below 1 leaves nothing to
  // look at.
  int32_t to;
  // The least total for a sum, the level to reach for a nest. A at 2 and B at -1 total 1, which
  // meets 1 but not 2, and an unlisted C adds nothing. An empty array meets a sum threshold of 0,
  // but a nest needs at least one element looked at.
  int16_t threshold;
  // The number beside a code is its weight in a sum and its level in a nest. Distinct sums count a
  // code once: [A, B, A] with 3 and 4 gives 7. In a nest, a repeated level starts over, so [P, Y,
  // Y, Z] does not reach level 3, and a level above the threshold is ignored.
  ListMap list;
  // The state before evaluation. Names matter as well as values: an in-list clause on a name of
  // unknown kind fails even if the record holds it, whereas a nested clause reads the array under
  // whatever name it is given.
  DataRecord record;
  // When set, one occurrence of the code in "DGVP" is passed over, so [X] fails and [X, X] holds
  // through the second X. In-list clauses do this for Procedure and ProcedureOld but not for
  // Diagnosis; nested clauses do it for Diagnosis too. An all clause passes over one X in
  // Procedure and again one in ProcedureOld.
  bool procedureAware;
  bool expected;
};

// Qualifiers: "AP" (approach), "Y", "Z", "S" (site) and the empty code.
const ClauseCase kClauseCases[] = {
    // Positions from..to, 1-based and inclusive.
    {"window looks at B and C only: D", T::DataItemInList, "Procedure", 2, 3, 0, {{"D", 0}},
     Record({}, {{"Procedure", {"A", "B", "C", "D"}}}), false, false},
    {"window looks at B and C only: A", T::DataItemInList, "Procedure", 2, 3, 0, {{"A", 0}},
     Record({}, {{"Procedure", {"A", "B", "C", "D"}}}), false, false},
    {"window looks at B and C only: C", T::DataItemInList, "Procedure", 2, 3, 0, {{"C", 0}},
     Record({}, {{"Procedure", {"A", "B", "C", "D"}}}), false, true},
    {"from above to considers nothing", T::DataItemInList, "Procedure", 3, 2, 0, {{"B", 0}, {"C", 0}},
     Record({}, {{"Procedure", {"A", "B", "C"}}}), false, false},
    {"to below 1 considers nothing", T::DataItemInList, "Procedure", -5, 0, 0, {{"A", 0}},
     Record({}, {{"Procedure", {"A"}}}), false, false},
    {"from below 1 starts at the first", T::DataItemInList, "Procedure", -5, 1, 0, {{"A", 0}},
     Record({}, {{"Procedure", {"A"}}}), false, true},
    {"to beyond the end reaches the last", T::DataItemInList, "Procedure", 1, kMax, 0, {{"C", 0}},
     Record({}, {{"Procedure", {"A", "B", "C"}}}), false, true},
    {"empty array", T::DataItemInList, "Procedure", 1, 9, 0, {{"", 0}}, Record({}, {{"Procedure", {}}}), false,
     false},
    {"absent array", T::DataItemInList, "Procedure", 1, 9, 0, {{"A", 0}}, Record({}), false, false},
    {"scalar in list", T::DataItemInList, "SEX", 5, 1, 0, {{"1", 0}}, Record({{"SEX", "1"}}), false, true},
    {"scalar not in list", T::DataItemInList, "SEX", 1, 1, 0, {{"1", 0}}, Record({{"SEX", "2"}}), false, false},
    {"scalar absent", T::DataItemInList, "SEX", 1, 1, 0, {{"", 0}}, Record({}), false, false},
    {"item of unknown kind", T::DataItemInList, "Foo", 1, 1, 0, {{"1", 0}},
     Record({{"Foo", "1"}}, {{"Foo", {"1"}}}), false, false},
    {"scalar name held only as an array", T::DataItemInList, "SEX", 1, 1, 0, {{"1", 0}},
     Record({}, {{"SEX", {"1"}}}), false, false},

    // Procedure-aware pass-over of "DGVP".
    {"DGVP [X, Y]: Y counts", T::DataItemInList, "Procedure", 1, 9, 0, {{"X", 0}, {"Y", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X", "Y"}}}), true, true},
    {"DGVP [X]", T::DataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}}), true, false},
    {"DGVP [X, X]: the second X counts", T::DataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X", "X"}}}), true, true},
    {"DGVP [X] not procedure-aware", T::DataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}}), false, true},
    {"DGVP [Q, X]: first in-list X passed over", T::DataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"Q", "X"}}}), true, false},
    {"DGVP on ProcedureOld itself", T::DataItemInList, "ProcedureOld", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"ProcedureOld", {"X"}}}), true, false},
    {"DGVP leaves Diagnosis alone", T::DataItemInList, "Diagnosis", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Diagnosis", {"X"}}}), true, true},

    // AllDataItemInList and the "Old" copy.
    {"all: item itself", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"A", 0}},
     Record({}, {{"Procedure", {"A"}}}), false, true},
    {"all: through ProcedureOld", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"B", 0}},
     Record({}, {{"Procedure", {"A"}}, {"ProcedureOld", {"B"}}}), false, true},
    {"all: ProcedureOld outside window", T::AllDataItemInList, "Procedure", 1, 2, 0, {{"B", 0}},
     Record({}, {{"Procedure", {"A"}}, {"ProcedureOld", {"C", "C", "B"}}}), false, false},
    {"all: Procedure absent", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"B", 0}},
     Record({}, {{"ProcedureOld", {"B"}}}), false, false},
    {"all: DGVP passed over in both", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}, {"ProcedureOld", {"X"}}}), true, false},
    {"all: DGVP then second X in Old", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"X", 0}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}, {"ProcedureOld", {"X", "X"}}}), true, true},
    {"all: scalar", T::AllDataItemInList, "SEX", 1, 1, 0, {{"1", 0}}, Record({{"SEX", "1"}}), false, true},

    // Sums, compared signed with the threshold.
    {"sum: empty array, threshold 0", T::SumListValues, "Procedure", 1, 9, 0, {}, Record({}, {{"Procedure", {}}}),
     false, true},
    {"sum: absent array, threshold 0", T::SumListValues, "Procedure", 1, 9, 0, {}, Record({}), false, false},
    {"sum: 2 and -1 below 2", T::SumListValues, "Procedure", 1, 9, 2, {{"A", 2}, {"B", -1}},
     Record({}, {{"Procedure", {"A", "B", "C"}}}), false, false},
    {"sum: 2 and -1 reaches 1", T::SumListValues, "Procedure", 1, 9, 1, {{"A", 2}, {"B", -1}},
     Record({}, {{"Procedure", {"A", "B", "C"}}}), false, true},
    {"sum: negative total meets negative threshold", T::SumListValues, "Procedure", 1, 9, -1, {{"B", -1}},
     Record({}, {{"Procedure", {"B"}}}), false, true},
    {"sum: [A, A] counts twice", T::SumListValues, "Procedure", 1, 9, 6, {{"A", 3}},
     Record({}, {{"Procedure", {"A", "A"}}}), false, true},
    {"sum: window", T::SumListValues, "Procedure", 2, 2, 3, {{"A", 3}}, Record({}, {{"Procedure", {"A", "B"}}}),
     false, false},
    {"sum: wraps at 32 bits", T::SumListValues, "Procedure", 1, 9, 0, {{"A", kMax}},
     Record({}, {{"Procedure", {"A", "A"}}}), false, false},
    {"distinct: [A, A] counts once", T::SumDistinctValues, "Procedure", 1, 9, 4, {{"A", 3}},
     Record({}, {{"Procedure", {"A", "A"}}}), false, false},
    {"distinct: [A, B, A] is 3 + 4", T::SumDistinctValues, "Procedure", 1, 9, 7, {{"A", 3}, {"B", 4}},
     Record({}, {{"Procedure", {"A", "B", "A"}}}), false, true},
    {"distinct: empty array, threshold 0", T::SumDistinctValues, "Procedure", 1, 9, 0, {},
     Record({}, {{"Procedure", {}}}), false, true},

    // Nest test.
    {"nest: P Y Z, threshold 3", T::NestedDataItemInList, "Procedure", 1, 9, 3, {{"P", 1}, {"Y", 2}, {"Z", 3}},
     Record({}, {{"Procedure", {"P", "Y", "Z"}}}), false, true},
    {"nest: Q closes the nest", T::NestedDataItemInList, "Procedure", 1, 9, 3, {{"P", 1}, {"Y", 2}, {"Z", 3}},
     Record({}, {{"Procedure", {"P", "Y", "Q", "Z"}}}), false, false},
    {"nest: repeated level restarts", T::NestedDataItemInList, "Procedure", 1, 9, 3, {{"P", 1}, {"Y", 2}},
     Record({}, {{"Procedure", {"P", "Y", "Y"}}}), false, false},
    {"nest: restarted nest does not keep its levels", T::NestedDataItemInList, "Procedure", 1, 9, 3,
     {{"P", 1}, {"Y", 2}, {"Z", 3}}, Record({}, {{"Procedure", {"P", "Y", "Y", "Z"}}}), false, false},
    {"nest: P then site 2, threshold 2", T::NestedDataItemInList, "Procedure", 1, 9, 2, {{"P", 1}, {"Y", 2}},
     Record({}, {{"Procedure", {"P", "Y"}}}), false, true},
    {"nest: level above threshold ignored", T::NestedDataItemInList, "Procedure", 1, 9, 2,
     {{"P", 1}, {"Z", 3}, {"Y", 2}}, Record({}, {{"Procedure", {"P", "Z", "S", "Y"}}}), false, true},
    {"nest: P alone, threshold 1", T::NestedDataItemInList, "Procedure", 1, 9, 1, {{"P", 1}},
     Record({}, {{"Procedure", {"P"}}}), false, true},
    {"nest: start outside window", T::NestedDataItemInList, "Procedure", 2, 9, 1, {{"P", 1}},
     Record({}, {{"Procedure", {"P", "Y"}}}), false, false},
    {"nest: threshold 0, one element considered", T::NestedDataItemInList, "Procedure", 1, 9, 0, {},
     Record({}, {{"Procedure", {"Q"}}}), false, true},
    {"nest: threshold 0, empty array", T::NestedDataItemInList, "Procedure", 1, 9, 0, {},
     Record({}, {{"Procedure", {}}}), false, false},
    {"nest: any item name", T::NestedDataItemInList, "Foo", 1, 9, 1, {{"P", 1}}, Record({}, {{"Foo", {"P"}}}),
     false, true},
    {"nest: DGVP start passed over", T::NestedDataItemInList, "Diagnosis", 1, 9, 2, {{"P", 1}, {"Y", 2}},
     Record({{"DGVP", "P"}}, {{"Diagnosis", {"P", "Y"}}}), true, false},
    {"nest: second start after DGVP", T::NestedDataItemInList, "Diagnosis", 1, 9, 2, {{"P", 1}, {"Y", 2}},
     Record({{"DGVP", "P"}}, {{"Diagnosis", {"P", "P", "Y"}}}), true, true},
    {"nest: DGVP skip ignores threshold 0", T::NestedDataItemInList, "Procedure", 1, 9, 0, {},
     Record({{"DGVP", "P"}}, {{"Procedure", {"P"}}}), true, false},

    // Relative look-up after the trigger.
    {"rel: qualifier not in list, then Q", T::RelDataItemInList, "Procedure", 0, 0, 0, {},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Y", "Q"}}}), false,
     false},
    {"rel: qualifier in list", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Y", "Q"}}}), false,
     true},
    {"rel: in list but not a qualifier", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Q", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Q"}}}), false, false},
    {"rel: the first code that is no qualifier ends the scan", T::RelDataItemInList, "Procedure", 0, 0, 0,
     {{"Y", 0}}, Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Q", "Y"}}}),
     false, false},
    {"rel: empty code is a qualifier", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Z", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "", "AP", "Z"}}}),
     false, true},
    {"rel: trigger at the last index", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "1"}}, {{"Procedure", {"P", "Y"}}}), false, false},
    {"rel: another field", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Diagnosis"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Y"}}}), false, false},
    {"rel: position without a number", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "x0"}}, {{"Procedure", {"Y", "Y"}}}), false,
     false},
    {"rel: leading space, sign and tail", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", " +1x"}}, {{"Procedure", {"P", "Q", "Y"}}}),
     false, true},
    {"rel: negative position walks from the start", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "-7"}}, {{"Procedure", {"Y", "P"}}}), false,
     true},
    {"rel: scalar kind", T::RelDataItemInList, "SEX", 0, 0, 0, {{"Y", 0}},
     Record({{"GateTriggerField", "SEX"}, {"GateTriggerPos", "0"}}, {{"SEX", {"P", "Y"}}}), false, false},

    // Next element after the trigger.
    {"next: following code in list", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"Q", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Q"}}}), false, true},
    {"next: only the very next code", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"Q", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Y", "Q"}}}), false,
     false},
    {"next: trigger at the last index", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"Q", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "1"}}, {{"Procedure", {"P", "Q"}}}), false, false},
    {"next: another field", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"Q", 0}},
     Record({{"GateTriggerField", "Diagnosis"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"P", "Q"}}}), false, false},
    {"next: below -1 counts as -1", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"P", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "-5"}}, {{"Procedure", {"P", "Q"}}}), false, true},
    {"next: huge position saturates", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"P", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "99999999999"}}, {{"Procedure", {"P", "P"}}}),
     false, false},
    {"next: position without a number", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"P", 0}},
     Record({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", ""}}, {{"Procedure", {"P", "P"}}}), false, false},

    {"true", T::True, "", 0, 0, 0, {}, Record({}), false, true},
    {"DGVPInList has no evaluation", T::DGVPInList, "DGVP", 1, 1, 0, {{"X", 0}}, Record({{"DGVP", "X"}}), true,
     false},
    {"NestedDGVPInList has no evaluation", T::NestedDGVPInList, "Procedure", 1, 9, 0, {{"X", 1}},
     Record({{"DGVP", "X"}}, {{"Procedure", {"X"}}}), true, false},
};

// Carries no state; the store and the context are built anew for each row in the test body.
class ClauseTable : public ::testing::TestWithParam<ClauseCase> {};

// The position rows rest on a lenient reading of text: " +1x" reads as 1, so the scan starts at
// index 2; "99999999999" is held at the upper end and finds nothing; "x0" and "" are no number and
// fail. A negative position starts at index 0.
TEST_P(ClauseTable, Evaluates) {
  const ClauseCase& c = GetParam();
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  // The clause keeps a pointer to the row's list, which the table holds for the whole run.
  const RuleClause clause = Clause(c.type, c.item, &c.list, c.from, c.to, c.threshold);
  // Evaluation may add auxiliary items, so it works on a copy and leaves the constant row as it
  // is.
  DataRecord record = c.record;
  EXPECT_EQ(EvaluateClause(context, record, clause, c.procedureAware), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, ClauseTable, ::testing::ValuesIn(kClauseCases), testkit::CaseName());

// Uses the auxiliary item as a witness: its absence proves that a clause was not evaluated, which
// the result alone could not show.
TEST(RuleEvaluation, CombinesClausesAndStopsAtTheFirstFailure) {
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  const ListMap male = {{"1", 0}};
  const RuleClause isMale = Clause(T::DataItemInList, "SEX", &male);
  // Holds for any record and reads nothing from it, so it can stand in front of the others without
  // leaving a trace.
  const RuleClause truth = Clause(T::True, "", nullptr);
  // Evaluating this clause would leave "GateTriggerField" behind.
  const RuleClause next = Clause(T::NextDataItemInList, "Procedure", &male);

  // SEX is "2", so the sex clause fails. Both procedures are "1", so the next clause would hold as
  // soon as a trigger position is set.
  DataRecord record = Record({{"SEX", "2"}}, {{"Procedure", {"1", "1"}}});
  // No rule at all counts as not fulfilled, whereas a rule without clauses is fulfilled, since
  // none of them fails.
  EXPECT_FALSE(EvaluateRule(context, record, nullptr, false));
  const Rule empty;
  EXPECT_TRUE(EvaluateRule(context, record, &empty, false));
  testkit::Keep keep;
  const Rule onlyTrue = keep.MakeRule({truth, truth});
  EXPECT_TRUE(EvaluateRule(context, record, &onlyTrue, false));
  // The next clause stands last because it is the one that leaves a trace, and the failing clause
  // stands right before it.
  const Rule failing = keep.MakeRule({truth, isMale, next});
  EXPECT_FALSE(EvaluateRule(context, record, &failing, false));
  // Shows that the failure at the second clause kept the third from running.
  EXPECT_EQ(record.FindItem("GateTriggerField"), nullptr);

  // Lets the sex clause hold, so evaluation now reaches the next clause and the outcome depends on
  // the trigger alone.
  record.SetItem("SEX", "1");
  EXPECT_FALSE(EvaluateRule(context, record, &failing, false));  // next: no trigger field
  // Sets the field name and position 0 together, which makes the next clause look at index 1,
  // where "1" is in the list.
  SetGateTrigger(record, "Procedure", 0);
  EXPECT_TRUE(EvaluateRule(context, record, &failing, false));
}

// The items a record gains are part of the result, so a look-up made too early, or for a clause
// that needs no such item, would change the record.
TEST(RuleEvaluation, AuxiliaryItemsAreCreatedOnlyWhenRead) {
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  const ListMap list = {{"Q", 0}};
  // Both types read in the same order: the array, then the trigger field, then the position. Each
  // step below gets one look-up further than the last.
  for (RuleType type : {T::RelDataItemInList, T::NextDataItemInList}) {
    const RuleClause clause = Clause(type, "Procedure", &list);
    DataRecord absent = Record({});
    EXPECT_FALSE(EvaluateClause(context, absent, clause, false));
    // Without the array the clause fails at once and leaves no item behind.
    EXPECT_TRUE(absent.items.empty());

    DataRecord present = Record({}, {{"Procedure", {"P", "Q"}}});
    EXPECT_FALSE(EvaluateClause(context, present, clause, false));
    ASSERT_NE(present.FindItem("GateTriggerField"), nullptr);
    EXPECT_EQ(*present.FindItem("GateTriggerField"), "");
    // The field was created empty and does not name Procedure, so the position was not needed and
    // must not appear.
    EXPECT_EQ(present.FindItem("GateTriggerPos"), nullptr);

    DataRecord matching = Record({{"GateTriggerField", "Procedure"}}, {{"Procedure", {"P", "Q"}}});
    // Q does follow P, but the clause still fails: the position is absent, is created empty, and
    // an empty text gives no number.
    EXPECT_FALSE(EvaluateClause(context, matching, clause, false));
    ASSERT_NE(matching.FindItem("GateTriggerPos"), nullptr);
    EXPECT_EQ(*matching.FindItem("GateTriggerPos"), "");
  }

  // These types need no trigger; the one auxiliary item they may read is the DGVP code, and that
  // only when evaluated as procedure-aware.
  for (RuleType type : {T::DataItemInList, T::AllDataItemInList, T::NestedDataItemInList}) {
    const RuleClause clause = Clause(type, "Procedure", &list);
    DataRecord absent = Record({});
    // The result is of no interest here. The flag is set, yet with no array to scan the DGVP code
    // must not be asked for.
    EvaluateClause(context, absent, clause, true);
    EXPECT_EQ(absent.FindItem("DGVP"), nullptr);

    DataRecord present = Record({}, {{"Procedure", {"P"}}});
    // Has to come before the call with the flag set, because both use the same record and the item
    // would otherwise already exist.
    EvaluateClause(context, present, clause, false);
    EXPECT_EQ(present.FindItem("DGVP"), nullptr);
    EvaluateClause(context, present, clause, true);
    ASSERT_NE(present.FindItem("DGVP"), nullptr);
    EXPECT_EQ(*present.FindItem("DGVP"), "");
    // P is not in the list, so the all clause goes on to the ProcedureOld copy. That look-up must
    // not add an array, unlike the one for DGVP.
    EXPECT_TRUE(present.arrayItems.size() == 1);
  }
}

// Pins the order and identity of the qualifier lists as well as the test of a single code.
TEST(TriggerContextTest, QualifiersComeFromApproachAndSite) {
  ReferenceData store = testkit::QualifierStore();
  TriggerContext context;
  // True when both lists are in the store; the last step of this test shows the answer when one is
  // missing.
  ASSERT_TRUE(PrepareContext(context, store));
  ASSERT_EQ(context.qualifierLists.size(), 2u);
  // The context holds the address of the store's own list and no copy, so it is usable only while
  // the store keeps that list.
  EXPECT_EQ(context.qualifierLists[0], store.FindList("Approach"));
  EXPECT_EQ(context.qualifierLists[1], store.FindList("Site"));
  // The empty code is in neither list but counts as a qualifier here, so a relative scan passes
  // over it. The deletion marks treat it differently and end a run at it.
  EXPECT_TRUE(IsQualifier(context, ""));
  EXPECT_TRUE(IsQualifier(context, "AP"));
  EXPECT_TRUE(IsQualifier(context, "Z"));
  // Codes are compared exactly, so the lower-case form of a listed code does not match.
  EXPECT_FALSE(IsQualifier(context, "z"));
  EXPECT_FALSE(IsQualifier(context, "P"));

  // Ends the life of the list that the second entry of the context points to, so the qualifier
  // checks come before it and the context is only prepared again afterwards.
  store.lists.erase("Site");
  EXPECT_FALSE(PrepareContext(context, store));
}

}  // namespace
}  // namespace tarrow
