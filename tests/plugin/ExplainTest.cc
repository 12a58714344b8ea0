// CS_Explain through the exports, on hand-built tables whose line numbers the
// test knows: the trace of a rule failing on a named clause, of a procedure
// combination, of an unbundled code and of a dominant episode chosen by the
// procedure hierarchy, and the answers to requests that reach no mode.
#include <gtest/gtest.h>

#include <string>

#include "support/ApcTables.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"
#include "support/TraceView.h"

namespace tarrow::testing {
namespace {

// AddApcTables' trigger rows take lines 2 to 26; these follow on 27 to 29.
// The combination of H011 with a later K401 is line 2 of its file.
constexpr int kUnbundledLine = 27;
constexpr int kTraumaLine = 8;  // Core4,ICD,S720 with the row rule APC_MULTITRAUMA
constexpr int kCombinationLine = 2;

// GoogleTest builds a new object of this class for each test, so rows added to fixture_ never pile
// up from one test to the next. The plug-in behind PluginHost::Get() is prepared again each time
// from the directory just written.
class ExplainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddApcTables(fixture_, true);
    fixture_.Add("ValidationLists", "OPCS,P001\n")
        .Add("Lists", "APC_K401,K401,1\nProcHier,P001,9\nAPC_P001,P001,1\n")
        .Add("RuleDefs",
             "HAS_K401,DataItemInList,Procedure,1,20,,APC_K401\n"
             "HAS_P001,DataItemInList,Procedure,1,20,,APC_P001\n")
        .Add("TriggerAndRulesToHrg",
             "UChem1,OPCS,K401,TRUE,SB01Z,,TRUE,\n"
             "UChem1,OPCS,Y701,TRUE,SB02Z,,TRUE,\n"
             "Core1,OPCS,P001,HAS_P001,XX01Z,,TRUE,\n")
        .Add("Combination", "H011,HAS_K401,H011+K401\n");
    // The other modes find none of their entries; the APC mode is complete.
    PluginHost::Get().Prepare(fixture_.Write());
  }

  // Sends one request through Explain and wraps the answer for the assertions. The same request
  // also goes through Process, and the two answers must be equal once the traces are taken out, so
  // a test using this helper also checks that tracing changes no result.
  static TraceView Explain(const std::string& request) {
    const std::string answer = PluginHost::Get().Explain(request);
    EXPECT_EQ(WithoutTraces(answer), PluginHost::Get().Process(request));
    return TraceView(answer);
  }

  RefdataFixture fixture_;
};

TEST_F(ExplainTest, ARowRuleFailsOnItsNamedClause) {
  // S720 alone: the multiple-trauma row wants a secondary S270 at positions 2 to 20.
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["S720"])")}));
  const auto steps = TraceView::Steps(*view.episode(0), "Trauma");
  // The size is asserted, not merely expected: a missing step ends the test here, before steps[0]
  // is read.
  ASSERT_EQ(steps.size(), 1u);
  const rapidjson::Value& lookup = *At(*steps[0], "Lookups/0");
  EXPECT_EQ(AsText(At(lookup, "Group")), "Core4");
  EXPECT_EQ(AsText(At(lookup, "Set")), "ICD");
  EXPECT_EQ(AsText(At(lookup, "Value")), "S720");
  EXPECT_EQ(AsText(At(lookup, "Field")), "Diagnosis");
  // Position counts from 0, while From and To in a clause count from 1. S720 at position 0 is
  // therefore the clause's place 1, outside its range of 2 to 20, which is why Values is empty
  // below.
  EXPECT_EQ(AsText(At(lookup, "Position")), "0");
  EXPECT_EQ(AsText(At(lookup, "Selected")), "false");
  const rapidjson::Value& row = *At(lookup, "Candidates/0");
  EXPECT_EQ(AsText(At(row, "Line")), std::to_string(kTraumaLine));
  EXPECT_EQ(AsText(At(row, "Hrg")), "VA01Z");
  // The gate rule passes, so the refusal of this candidate can only come from its row rule.
  EXPECT_EQ(AsText(At(row, "GateRule/Name")), "TRUE");
  EXPECT_EQ(AsText(At(row, "GateRule/Passed")), "true");
  EXPECT_EQ(AsText(At(row, "RowRule/Name")), "APC_MULTITRAUMA");
  EXPECT_EQ(AsText(At(row, "RowRule/Passed")), "false");
  const struct {
    const char* member;
    const char* value;
  } clause[] = {{"Place", "1"},     {"Type", "DataItemInList"}, {"DataItem", "Diagnosis"}, {"List", "APC_TraumaSecondary"},
                {"Line", "2"},      {"From", "2"},              {"To", "20"},               {"Values", "[]"}};
  for (const auto& [member, value] : clause) {
    EXPECT_EQ(AsText(At(row, std::string("RowRule/FailedClause/") + member)), value) << member;
  }

  // The diagnosis route then groups it, and precedence says which values it compared.
  const auto precedence = TraceView::Steps(*view.episode(0), "Precedence");
  ASSERT_EQ(precedence.size(), 1u);
  EXPECT_EQ(AsText(At(*precedence[0], "Compared/0/Route")), "D");
  EXPECT_EQ(AsText(At(*precedence[0], "Compared/0/Value")), "4");
  EXPECT_EQ(AsText(At(*precedence[0], "Sets/HRG")), "HD26Z");
  EXPECT_EQ(AsText(At(*precedence[0], "Sets/GroupingMethodFlag")), "D");
}

TEST_F(ExplainTest, AProcedureAwareClauseNamesTheProcedureItPassesOver) {
  // P001 is the dominant procedure, so its own row rule may not count it.
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["K359"],"Procedure":["P001"])")}));
  const auto steps = TraceView::Steps(*view.episode(0), "ProcedureHrg");
  ASSERT_EQ(steps.size(), 1u);
  // HAS_P001 looks for P001 at places 1 to 20, and the episode has it at the first. Values
  // therefore lists the code, yet the clause still fails, and PassesOver names the code that was
  // not counted.
  EXPECT_EQ(AsText(At(*steps[0], "Lookups/0/Value")), "P001");
  EXPECT_EQ(AsText(At(*steps[0], "Lookups/0/Candidates/0/Line")), "29");
  const rapidjson::Value* clause = At(*steps[0], "Lookups/0/Candidates/0/RowRule/FailedClause");
  ASSERT_NE(clause, nullptr);
  EXPECT_EQ(AsText(At(*clause, "Values")), "[P001]");
  EXPECT_EQ(AsText(At(*clause, "PassesOver")), "P001");
  EXPECT_EQ(AsText(At(*steps[0], "Sets/DGVP")), "P001");
}

TEST_F(ExplainTest, ACombinationReplacesTheTriggerAndEmptiesWhatItsRuleNamed) {
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["K359"],"Procedure":["H011","K401"])")}));
  const auto steps = TraceView::Steps(*view.episode(0), "Combination");
  ASSERT_EQ(steps.size(), 1u);
  const rapidjson::Value& combination = *At(*steps[0], "Combinations/0");
  EXPECT_EQ(AsText(At(combination, "Position")), "0");
  EXPECT_EQ(AsText(At(combination, "Code")), "H011");
  EXPECT_EQ(AsText(At(combination, "Rows/0/Rule/Name")), "HAS_K401");
  EXPECT_EQ(AsText(At(combination, "Rows/0/Rule/Passed")), "true");
  EXPECT_EQ(AsText(At(combination, "Line")), std::to_string(kCombinationLine));
  EXPECT_EQ(AsText(At(combination, "Replacement")), "H011+K401");
  EXPECT_EQ(AsText(At(combination, "Emptied/0/Position")), "1");
  EXPECT_EQ(AsText(At(combination, "Emptied/0/Code")), "K401");
  // The emptied position stays in the list as an empty string instead of being removed, hence the
  // comma with nothing after it. Later codes would keep their positions.
  EXPECT_EQ(AsText(At(*steps[0], "Sets/Procedure")), "[H011+K401,]");
}

TEST_F(ExplainTest, AnUnbundledCodeIsSelectedThenDeleted) {
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["K359"],"Procedure":["K401","Y701"])")}));
  const auto steps = TraceView::Steps(*view.episode(0), "Unbundled");
  ASSERT_EQ(steps.size(), 1u);
  const rapidjson::Value* lookups = At(*steps[0], "Lookups");
  ASSERT_NE(lookups, nullptr);
  const rapidjson::Value* chemistry = nullptr;
  // The step may hold lookups for several groups, so the one wanted is found by its group name and
  // not by a fixed index. The pointer stays null if no lookup matches, which the assertion after
  // the loop catches.
  for (const rapidjson::Value& lookup : lookups->GetArray()) {
    if (AsText(At(lookup, "Group")) == "UChem1") chemistry = &lookup;
  }
  ASSERT_NE(chemistry, nullptr);
  EXPECT_EQ(AsText(At(*chemistry, "Value")), "K401");
  EXPECT_EQ(AsText(At(*chemistry, "Position")), "0");
  EXPECT_EQ(AsText(At(*chemistry, "Selected/Line")), std::to_string(kUnbundledLine));
  EXPECT_EQ(AsText(At(*chemistry, "Selected/Hrg")), "SB01Z");
  // The trigger and the approach code after it are accounted for.
  EXPECT_EQ(AsText(At(*chemistry, "Deleted/0/Code")), "K401");
  EXPECT_EQ(AsText(At(*chemistry, "Deleted/1/Code")), "Y701");
  EXPECT_EQ(AsText(At(*steps[0], "Sets/UnbundledHRG")), "[SB01Z]");
  EXPECT_EQ(AsText(At(*steps[0], "Sets/Procedure")), "[,]");
}

TEST_F(ExplainTest, TheDominantEpisodeByProcedureHierarchy) {
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["K359"])"),
                                          Episode("2", R"("Diagnosis":["J181"],"Procedure":["W371"])")}));
  // Dominance is decided across episodes, so the step is looked up on the spell and not on an
  // episode.
  const auto steps = TraceView::Steps(view.spell(), "DominantEpisode");
  ASSERT_EQ(steps.size(), 1u);
  // Episode is an index from 0, not the Id in the request: "1" means the second episode, whose Id
  // is "2". It is the only one with a procedure, W371 with hierarchy value 8.
  EXPECT_EQ(AsText(At(*steps[0], "Episode")), "1");
  EXPECT_EQ(AsText(At(*steps[0], "By")), "ProcedureHierarchy");
  EXPECT_EQ(AsText(At(*steps[0], "ProcedureHierarchy/Code")), "W371");
  EXPECT_EQ(AsText(At(*steps[0], "ProcedureHierarchy/Value")), "8");
  EXPECT_EQ(AsText(At(*steps[0], "ProcedureHierarchy/Episode")), "1");
  EXPECT_EQ(AsText(At(*steps[0], "ProcedureHierarchy/Decides")), "true");
  // The diagnoses of the dominant episode lead the spell's list.
  EXPECT_EQ(AsText(At(*steps[0], "Sets/PDiag")), "J181");
  // The last value the trace records for HRG must be the one the spell finally carries. A later
  // change that went untraced would show up here.
  EXPECT_EQ(AsText(TraceView::LastSet(view.spell(), "HRG")), AsText(At(view.spell(), "HRG")));
}

TEST_F(ExplainTest, SpellChecksAndOutcomeNameTheFailure) {
  // Both episodes could be grouped, but the age goes from 50 in the first to 40 in the second. The
  // spell check rejects that, and the outcome then sets HRG to UZ01Z.
  const TraceView view = Explain(Request({Episode("1", R"("Diagnosis":["K359"],"Age":"50")"),
                                          Episode("2", R"("Diagnosis":["J181"],"Age":"40")")}));
  const auto checks = TraceView::Steps(view.spell(), "SpellChecks");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(AsText(At(*checks[0], "Errors/0/Message")), "falls in episodes in the spell");
  const auto outcome = TraceView::Steps(view.spell(), "Outcome");
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(AsText(At(*outcome[0], "SpellChecksPassed")), "false");
  EXPECT_EQ(AsText(At(*outcome[0], "Sets/HRG")), "UZ01Z");
}

TEST_F(ExplainTest, RequestsThatReachNoMode) {
  // Text that does not parse and a request without a Group both give an empty object, with no
  // trace at all.
  EXPECT_EQ(PluginHost::Get().Explain("not json"), "{}");
  EXPECT_EQ(PluginHost::Get().Explain(R"({"Spell":{}})"), "{}");
  // A Group that names no known mode does get a trace: the spell's Mode step says it is not
  // registered, and the episode's Trace holds exactly one object.
  const TraceView view = Explain(R"({"Group":"XYZ","Spell":{"Episodes":[{"Id":"1"}]}})");
  const auto mode = TraceView::Steps(view.spell(), "Mode");
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(AsText(At(*mode[0], "Group")), "XYZ");
  EXPECT_EQ(AsText(At(*mode[0], "Registered")), "false");
  EXPECT_EQ(AsText(At(*view.episode(0), "Trace")), "[<object>]");
}

}  // namespace
}  // namespace tarrow::testing
