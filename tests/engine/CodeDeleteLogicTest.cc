/*
 * Checks how procedure codes are marked and emptied, and how a combination puts a new code in the
 * place of an old one. A rule's clauses set bits in a bitset that runs parallel to the procedure
 * list. Deletion then empties the marked elements together with the trigger code and the
 * qualifiers after it, and the combiner builds on the deleter and writes the replacement at the
 * trigger's index. Emptied elements stay in the list as "", so the indices of the remaining codes
 * hold. Rules and gates only view their clauses and rows, so the store, the lists and the Keep
 * have to outlive the calls that use them.
 */
#include "engine/CodeDeleteLogic.h"

#include <gtest/gtest.h>

#include <limits>

#include "EngineTestKit.h"
#include "engine/ProcedureCombiner.h"

namespace tarrow {
namespace {

using testkit::Clause;
using testkit::Record;
using T = RuleType;

// Marks as a text of '0' and '1', index 0 first.
std::string MarkText(const boost::dynamic_bitset<>& marks) {
  // Index 0 comes first so that the text lines up with the procedure list as it is written in the
  // table. Boost's own text form puts the highest index first: bits 0 and 1 of four give "1100"
  // here and "0011" there.
  std::string text;
  for (size_t i = 0; i < marks.size(); ++i) text += marks.test(i) ? '1' : '0';
  return text;
}

// One row is one clause, made into a rule of its own and run over one procedure list. `from` and
// `to` count from 1 and include both ends, while `position` counts from 0: the window 2 to 3 over
// four codes marks "0110", and a next clause at position 0 marks index 1.
struct MarkCase {
  const char* name;
  RuleType type;
  const char* item;
  int32_t from;
  int32_t to;
  // Matters to the nested clauses, as the level a nest has to reach for its marks to stay. With
  // threshold 2, [P, Y, Z, Q, P, Y] gives "000011": Q closes the first nest and takes its marks
  // away, and the second nest is still open at the end.
  int16_t threshold;
  // Maps a code to a number. The nested clauses read that number as a level, with level 1 starting
  // a nest; for the plain in-list clause it is enough that the code is present.
  ListMap list;
  StringList procedures;
  // Index of the trigger code, from which the relative and next clauses start. The relative clause
  // looks at the codes after it, so [P, Y, Z] at 0 with qualifiers marks Y alone.
  int32_t position;
  // When set, an in-list hit takes the qualifiers after it along, even past `to`, and the walk
  // ends with that run: [A, Y, C, A] gives "1100". When clear, each listed code in the window is
  // marked by itself: "1001". A listed code that is itself a qualifier is marked but opens no run:
  // with Y and A listed, [Y, A, Z, C, A] gives "11100", since the walk goes on from Y to A.
  bool withQualifiers;
  // One character per procedure, index 0 first, so its length has to equal that of `procedures`.
  const char* marks;
};

// Deletion qualifiers: "AP" (approach), "Y", "Z", "S" (site); the empty code is not one.
const MarkCase kMarkCases[] = {
    {"in list with qualifiers: run ends at C", T::DataItemInList, "Procedure", 1, 4, 0, {{"A", 0}},
     {"A", "Y", "C", "A"}, 0, true, "1100"},
    {"in list without qualifiers: every A", T::DataItemInList, "Procedure", 1, 4, 0, {{"A", 0}},
     {"A", "Y", "C", "A"}, 0, false, "1001"},
    {"in list: window", T::DataItemInList, "Procedure", 2, 3, 0, {{"A", 0}}, {"A", "A", "A", "A"}, 0, false,
     "0110"},
    {"in list: run goes past to", T::DataItemInList, "Procedure", 1, 1, 0, {{"A", 0}}, {"A", "Y", "Z", "C"}, 0,
     true, "1110"},
    {"in list: empty code ends the run", T::DataItemInList, "Procedure", 1, 4, 0, {{"A", 0}}, {"A", "", "Y"}, 0,
     true, "100"},
    {"in list: listed qualifier starts no run", T::DataItemInList, "Procedure", 1, 4, 0, {{"Y", 0}, {"A", 0}},
     {"Y", "A", "Z", "C", "A"}, 0, true, "11100"},
    {"in list: range beyond the list", T::DataItemInList, "Procedure", 5, 9, 0, {{"A", 0}}, {"A", "A"}, 0, false,
     "00"},
    {"nest: threshold 1 marks the first start only", T::NestedDataItemInList, "Procedure", 1, 9, 1,
     {{"P", 1}, {"Y", 2}}, {"Q", "P", "Y", "P"}, 0, false, "0100"},
    {"nest: closed nest leaves no marks", T::NestedDataItemInList, "Procedure", 1, 9, 2,
     {{"P", 1}, {"Y", 2}, {"Z", 3}}, {"P", "Y", "Z", "Q", "P", "Y"}, 0, false, "000011"},
    {"nest: qualifiers with qualifiers", T::NestedDataItemInList, "Procedure", 1, 9, 2, {{"P", 1}},
     {"P", "Y", "S"}, 0, true, "111"},
    {"nest: nest closed at the end", T::NestedDataItemInList, "Procedure", 1, 9, 2, {{"P", 1}, {"Y", 2}},
     {"P", "Y", "Q"}, 0, false, "000"},
    {"nest: window", T::NestedDataItemInList, "Procedure", 1, 2, 2, {{"P", 1}, {"Y", 2}}, {"P", "Y", "Q"}, 0,
     false, "110"},
    {"rel with qualifiers: the code after the trigger", T::RelDataItemInList, "Procedure", 0, 0, 0, {},
     {"P", "Y", "Z"}, 0, true, "010"},
    {"rel without: first listed qualifier", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Z", 0}},
     {"P", "Y", "Z", "S"}, 0, false, "0010"},
    {"rel: other code ends without a mark", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Y", 0}},
     {"P", "Q", "Y"}, 0, false, "000"},
    {"rel: empty code is no qualifier", T::RelDataItemInList, "Procedure", 0, 0, 0, {},
     {"P", "", "Y"}, 0, true, "000"},
    {"next with qualifiers", T::NextDataItemInList, "Procedure", 0, 0, 0, {}, {"P", "Q"}, 0, true, "01"},
    {"next without: not in list", T::NextDataItemInList, "Procedure", 0, 0, 0, {}, {"P", "Q"}, 0, false, "00"},
    {"next at the last index", T::NextDataItemInList, "Procedure", 0, 0, 0, {{"P", 0}}, {"P", "P"}, 1, true, "00"},
    {"all marks nothing", T::AllDataItemInList, "Procedure", 1, 9, 0, {{"A", 0}}, {"A"}, 0, true, "0"},
    {"sum marks nothing", T::SumListValues, "Procedure", 1, 9, 0, {{"A", 1}}, {"A"}, 0, true, "0"},
    {"other items are passed over", T::DataItemInList, "Diagnosis", 1, 9, 0, {{"A", 0}}, {"A"}, 0, true, "0"},
};

// Holds no state of its own. It is instantiated twice, with the ordinary rows and with the extreme
// ones, so both sets go through the same test body.
class MarkTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkTable, Marks) {
  const MarkCase& c = GetParam();
  // The context points at the qualifier lists inside the store, so the store is made first and
  // outlives both the context and the deleter.
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  CodeDeleteLogic deleter;
  deleter.Init(context);
  testkit::Keep keep;
  // The rule is a view of the clause held by `keep`, and the clause points at the list in the
  // table row. Without `keep` the clause vector would be gone at the end of this statement.
  const Rule rule = keep.MakeRule({Clause(c.type, c.item, &c.list, c.from, c.to, c.threshold)});
  // One clear bit per procedure. The caller sizes the bitset, and an index in it means the same
  // index in the list.
  boost::dynamic_bitset<> marks(c.procedures.size());
  deleter.MarkFromRule(c.position, &rule, c.procedures, marks, c.withQualifiers);
  EXPECT_EQ(MarkText(marks), c.marks);
}

// CaseName puts the row index in front and turns characters other than letters and digits into
// underscores, because the test framework accepts only such names and wants them distinct. The
// third row becomes "2_in_list__window".
INSTANTIATE_TEST_SUITE_P(Engine, MarkTable, ::testing::ValuesIn(kMarkCases), testkit::CaseName());

// Marks gather over several clauses and several calls, which lets a gate rule and a row rule share
// one bitset. A clause that finds nothing must therefore leave the bits it was given alone.
TEST(CodeDeletion, MarksAreOnlyEverAdded) {
  ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  CodeDeleteLogic deleter;
  deleter.Init(context);
  const ListMap list = {{"B", 0}};
  testkit::Keep keep;
  // Both clauses pick B at index 1: the first finds it in its window of 1 to 99, the second
  // because it follows trigger position 0. Marking the same element twice leaves it marked once.
  const Rule rule =
      keep.MakeRule({Clause(T::DataItemInList, "Procedure", &list), Clause(T::NextDataItemInList, "Procedure", &list)});
  const StringList procedures = {"A", "B", "C"};
  boost::dynamic_bitset<> marks(3);
  // Neither clause selects C at index 2, so this bit survives only if marking adds to the bitset
  // instead of rebuilding it.
  marks.set(2);
  deleter.MarkFromRule(0, &rule, procedures, marks, false);
  EXPECT_EQ(MarkText(marks), "011");
  // A null rule is accepted and changes nothing, so a caller may pass an absent rule without
  // testing for it.
  deleter.MarkFromRule(0, nullptr, procedures, marks, false);
  EXPECT_EQ(MarkText(marks), "011");
}

// Emptying draws on three sources: the trigger code with its following qualifiers, the gate's rule
// and the rule of the matched row. The lists below are built so that a different source accounts
// for the result in each step.
TEST(CodeDeletion, DeletesTriggerQualifiersAndRuleMarks) {
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  CodeDeleteLogic deleter;
  deleter.Init(context);
  const ListMap listA = {{"A", 0}};
  // A rule without clauses marks nothing, so wherever it stands in a gate or a row, the emptied
  // codes must come from another source.
  const Rule empty;
  testkit::Keep keep;
  const Rule gateOnA = keep.MakeRule({Clause(T::DataItemInList, "Procedure", &listA)});
  // A gate pairs one rule with its rows, and a match names the gate and the row that was chosen.
  // Both rules are empty here, which leaves the trigger's own run as the only cause.
  const TriggerGate plainGate{&empty, keep.Rows({TriggerEntry{"H", &empty}})};
  const TriggerGate gateA{&gateOnA, keep.Rows({TriggerEntry{"H", &empty}})};

  // The trigger at 1 takes its site codes along; the empty element does not end the walk.
  StringList procedures = {"A", "B", "Y", "", "Z", "C"};
  // B at index 1 goes, then the walk passes Y, the empty element and Z and stops at C. This
  // differs from the run of an in-list mark, which an empty code ends.
  deleter.DeleteMatchedCodes(1, TriggerMatch{&plainGate, &plainGate.entries[0]}, procedures);
  EXPECT_EQ(procedures, (StringList{"A", "", "", "", "", "C"}));

  // The gate rule marks A with its qualifier Y, with qualifiers; the second A stays.
  procedures = {"A", "Y", "C", "A"};
  // The trigger is C at index 2, and the A after it is no qualifier, so C goes alone. The rule's
  // run starts at index 0 and ends at C, which is why the last A is not reached.
  deleter.DeleteMatchedCodes(2, TriggerMatch{&gateA, &gateA.entries[0]}, procedures);
  EXPECT_EQ(procedures, (StringList{"", "", "", "A"}));

  // The row rule counts as well.
  const TriggerGate rowA{&empty, keep.Rows({TriggerEntry{"H", &gateOnA}})};
  procedures = {"C", "A"};
  // C is emptied as the trigger and A through the row's rule, since the gate's own rule is empty.
  deleter.DeleteMatchedCodes(0, TriggerMatch{&rowA, &rowA.entries[0]}, procedures);
  EXPECT_EQ(procedures, (StringList{"", ""}));

  // A trigger position outside the list empties nothing of its own.
  procedures = {"C", "Y"};
  // Index 2 is one past the end, and the default-made match brings no rule. Y at index 1 would
  // show a walk that began too early.
  deleter.DeleteMatchedCodes(2, TriggerMatch{}, procedures);
  EXPECT_EQ(procedures, (StringList{"C", "Y"}));
}

// The expected list is as long as the input, because a combination writes over the trigger's
// element and empties its partners in place.
struct CombinationCase {
  const char* name;
  StringList procedures;
  StringList expected;
};

// P combines into R when Q is present; K into N when the code right after K
// is Q; E empties itself and is replaced by F; R combines into RR, Q into QQ.
const CombinationCase kCombinationCases[] = {
    // Neither the new R nor the emptied Q is looked up again.
    {"pair combines, partner emptied", {"P", "Q"}, {"R", ""}},
    {"rule fails, nothing changes", {"P", "X"}, {"P", "X"}},
    {"partner anywhere in the list", {"X", "P", "Y", "Q"}, {"X", "R", "Y", ""}},
    {"next partner after the trigger position", {"X", "K", "Q"}, {"X", "N", ""}},
    {"next partner missing", {"K", "X", "Q"}, {"K", "X", "QQ"}},
    {"replacement even when the trigger was emptied", {"E"}, {"F"}},
    {"a rule without procedure clauses marks nothing", {"Q", "E"}, {"QQ", "F"}},
    {"no procedures", {}, {}},
};

// Stateless as well; each row builds a fresh CombinerStore in the test body, so no row sees
// another's tables.
class CombinationTable : public ::testing::TestWithParam<CombinationCase> {};

// The members point into one another: the rows in `data` view vectors held by `keep`, and the
// context points at lists in `data`. Declaring `keep` first means it is destroyed last. A copy of
// this struct would still point into the original.
struct CombinerStore {
  // The order of the steps matters. Lists must exist before the clauses that look up their
  // addresses, and rules before the rows that refer to them.
  CombinerStore() {
    // Has to come first, since the assignment replaces the whole store and would drop lists added
    // earlier.
    data = testkit::QualifierStore();
    data.lists["Q"] = {{"Q", 0}};
    data.lists["E"] = {{"E", 0}};
    // The window of 1 to 99 spans the short lists used here, so the partner counts before and
    // after the trigger alike.
    data.DefineRule("HAS_Q", std::vector{Clause(T::DataItemInList, "Procedure", data.FindList("Q"), 1, 99)});
    // Depends on the trigger position: in [X, K, Q] the code after K is Q and the rule holds, in
    // [K, X, Q] it is X and K stays.
    data.DefineRule("NEXT_Q", std::vector{Clause(T::NextDataItemInList, "Procedure", data.FindList("Q"))});
    // E satisfies its own rule, so the deletion empties the very element that is to be replaced. F
    // must be written all the same.
    data.DefineRule("HAS_E", std::vector{Clause(T::DataItemInList, "Procedure", data.FindList("E"), 1, 99)});
    // Holds without reading the record and, having no procedure item, marks no partner.
    data.DefineRule("TRUE", std::vector{Clause(T::True, "", nullptr)});
    // A row without a rule is passed over; the next row is tried.
    data.combinations["P"] = keep.Rows({TriggerEntry{"Z0", nullptr}, TriggerEntry{"R", data.FindRule("HAS_Q")}});
    data.combinations["K"] = keep.Rows({TriggerEntry{"N", data.FindRule("NEXT_Q")}});
    data.combinations["E"] = keep.Rows({TriggerEntry{"F", data.FindRule("HAS_E")}});
    // Makes a second look at a new code visible: if the R just written were visited again, [P, Q]
    // would end in RR instead of R.
    data.combinations["R"] = keep.Rows({TriggerEntry{"RR", data.FindRule("TRUE")}});
    // Q combines by itself when it is still there on its turn. In [X, P, Y, Q] the trigger P comes
    // first and empties it, so no QQ appears.
    data.combinations["Q"] = keep.Rows({TriggerEntry{"QQ", data.FindRule("TRUE")}});
    context = testkit::ContextOf(data);
    deleter.Init(context);
  }
  testkit::Keep keep;
  ReferenceData data;
  TriggerContext context;
  CodeDeleteLogic deleter;
};

TEST_P(CombinationTable, Combines) {
  const CombinationCase& c = GetParam();
  const CombinerStore store;
  ProcedureCombiner combiner;
  combiner.Init(store.deleter, store.context, store.data);
  DataRecord record = Record({}, {{"Procedure", c.procedures}});
  combiner.Apply(record);
  EXPECT_EQ(record.arrayItems.at("Procedure"), c.expected);
  // The field name is expected in each row, also where no combination applies and where the list
  // is empty.
  EXPECT_EQ(*record.FindItem("GateTriggerField"), "Procedure");
}

INSTANTIATE_TEST_SUITE_P(Engine, CombinationTable, ::testing::ValuesIn(kCombinationCases), testkit::CaseName());

// Covers what the combiner leaves in the record besides the codes: an empty array where there was
// none, the field name, and the position once a code has combined.
TEST(ProcedureCombination, AbsentProcedures) {
  CombinerStore store;
  ProcedureCombiner combiner;
  combiner.Init(store.deleter, store.context, store.data);
  DataRecord record = Record({});
  combiner.Apply(record);
  ASSERT_NE(record.FindArray("Procedure"), nullptr);
  EXPECT_TRUE(record.FindArray("Procedure")->empty());
  EXPECT_EQ(*record.FindItem("GateTriggerField"), "Procedure");
  // With no code in the list there was no trigger, so no position may be written, although the
  // field name is.
  EXPECT_EQ(record.FindItem("GateTriggerPos"), nullptr);

  // The position of the last combined code stays behind.
  record = Record({}, {{"Procedure", {"A", "Q"}}});
  combiner.Apply(record);
  // A at index 0 has no combination, Q at index 1 has one. The position is stored as text and
  // counts from 0.
  EXPECT_EQ(*record.FindItem("GateTriggerPos"), "1");
}

// The lowest start of a window and the lowest trigger position. Turning a 1-based bound into an
// index by subtracting 1 would overflow at this value.
constexpr int32_t kMinPos = std::numeric_limits<int32_t>::min();
// The step to the code after the trigger would overflow here: in 32 bits, adding 1 wraps to the
// lowest value, and a walk that takes low positions as the start would then mark codes at the
// front.
constexpr int32_t kMaxPos = std::numeric_limits<int32_t>::max();

// Positions and thresholds at the ends of their ranges: the arithmetic on
// them must neither wrap into the list nor run past it.
const MarkCase kExtremeMarkCases[] = {
    {"in list: widest window", T::DataItemInList, "Procedure", kMinPos, kMaxPos, 0, {{"A", 0}}, {"A", "C", "A"}, 0,
     false, "101"},
    {"in list: run after the last code", T::DataItemInList, "Procedure", kMaxPos, kMaxPos, 0, {{"A", 0}}, {"A", "Y"},
     0, true, "00"},
    {"nest: lowest threshold stops after the first code", T::NestedDataItemInList, "Procedure", 1, 9, -32768,
     {{"P", 1}}, {"Q", "P"}, 0, false, "00"},
    {"nest: highest threshold keeps the open nest", T::NestedDataItemInList, "Procedure", kMinPos, kMaxPos, 32767,
     {{"P", 1}}, {"P", "Y", "Z"}, 0, true, "111"},
    {"rel: highest trigger position", T::RelDataItemInList, "Procedure", 0, 0, 0, {}, {"Y", "Z"}, kMaxPos, true, "00"},
    {"rel: lowest trigger position walks from the start", T::RelDataItemInList, "Procedure", 0, 0, 0, {{"Z", 0}},
     {"Y", "Z"}, kMinPos, false, "01"},
    {"next: highest trigger position", T::NextDataItemInList, "Procedure", 0, 0, 0, {}, {"P", "Q"}, kMaxPos, true,
     "00"},
    {"next: lowest trigger position", T::NextDataItemInList, "Procedure", 0, 0, 0, {}, {"P", "Q"}, kMinPos, true,
     "00"},
    {"next: position -1 is the first code", T::NextDataItemInList, "Procedure", 0, 0, 0, {}, {"P", "Q"}, -1, true,
     "10"},
};

// The prefix has to differ from the first one, since both instantiate the same suite. Among these
// rows, next at position -1 marks index 0, while the lowest position marks nothing.
INSTANTIATE_TEST_SUITE_P(Extremes, MarkTable, ::testing::ValuesIn(kExtremeMarkCases), testkit::CaseName());

// The rule's marks must be applied even when the trigger position is out of range; only the
// trigger's own part falls away.
TEST(CodeDeletion, TriggerPositionsBeyondTheListEmptyOnlyRuleMarks) {
  const ReferenceData store = testkit::QualifierStore();
  const TriggerContext context = testkit::ContextOf(store);
  CodeDeleteLogic deleter;
  deleter.Init(context);
  const ListMap listA = {{"A", 0}};
  const Rule empty;
  testkit::Keep keep;
  const Rule onA = keep.MakeRule({Clause(T::DataItemInList, "Procedure", &listA)});
  const TriggerGate gate{&onA, keep.Rows({TriggerEntry{"H", &empty}})};
  // 3 is the first index past a list of three codes, and the highest value also tests the step
  // beyond the position.
  for (int32_t position : {3, kMaxPos}) {
    // Built anew in each round because deletion changes it. Y at the front is the telltale: a
    // position that wrapped to the start would empty it, whereas the rule empties A and its
    // qualifier Z.
    StringList procedures = {"Y", "A", "Z"};
    deleter.DeleteMatchedCodes(position, TriggerMatch{&gate, &gate.entries[0]}, procedures);
    EXPECT_EQ(procedures, (StringList{"Y", "", ""})) << position;
  }
}

}  // namespace
}  // namespace tarrow
