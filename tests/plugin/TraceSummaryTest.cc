// The line that opens every trace, against the bundled sample set: the step
// and row that gave the HRG, the step that set it from another's row, and
// why a record got no HRG or UZ01Z (its first error, or nothing to look up).
#include <gtest/gtest.h>

#include <string>

#include "support/PluginHost.h"
#include "support/TraceView.h"

namespace tarrow::testing {
namespace {

std::string Opening(const rapidjson::Value& record) {
  const rapidjson::Value* first = At(record, "Trace/0");
  if (first == nullptr) return "<no trace>";
  EXPECT_EQ(AsText(At(*first, "Stage")), "Summary");
  return AsText(At(*first, "Text"));
}

TEST(TraceSummaryTest, EveryTraceOpensWithWhereItsHrgCameFrom) {
  PluginHost::Get().Prepare(SampleRefdata());
  const struct {
    const char* request;
    const char* spell;
    const char* episode;
  } cases[] = {
      {R"({"Group":"EM","Spell":{"Id":"s","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})",
       "No HRG for the spell: each episode is grouped on its own and its trace says how",
       "HRG VB01Z: chosen by step Combinations from line 20 of TriggerAndRulesToHrg.csv"},
      // No trigger row pairs investigation 04 with treatment 07.
      {R"({"Group":"EM","Spell":{"Id":"s","Episodes":[{"Id":"1","Age":"35","AEPatGroup":"70","Invest":["04"],"Treat":["07"]}]}})",
       nullptr,
       "HRG UZ01Z: set by step Outcome, as no row gave one: step Combinations looked up no value, as no code of the "
       "record has rows in TriggerAndRulesToHrg.csv"},
      {R"({"Group":"EM","Spell":{"Id":"s","Episodes":[{"Id":"1","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})",
       nullptr,
       "HRG UZ01Z: set by step Outcome, as no row gave one: the record has 1 error, the first raised by step "
       "Validation: Age is blank"},
      {R"({"Group":"NAC","Spell":{"Id":"s","Episodes":[{"Id":"1","Age":"40","SEX":"1","MAINSPEF":"100","TRETSPEF":"100","FIRSTATT":"1"}]}})",
       nullptr, "HRG WF01B: set by step Core, from no row of TriggerAndRulesToHrg.csv"},
      {R"({"Group":"APC","Spell":{"Id":"s","Episodes":[{"Id":"1","Age":"24","SEX":"1","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"21","DISDEST":"19","DISMETH":"1","EpiDur":"2","MAINSPEF":"100","TRETSPEF":"100","NEOCARE":"8","Diagnosis":["k359"],"Procedure":["h011"]}]}})",
       "HRG FZ18E: the spell is its only episode, whose trace says how it grouped",
       "HRG FZ18E: set by step Precedence, chosen by step ProcedureHrg from line 11 of TriggerAndRulesToHrg.csv"},
      {R"({"Group":"XYZ","Spell":{"Id":"s","Episodes":[{"Id":"1"}]}})",
       "No HRG: the mode XYZ is not one of the plug-in's modes",
       "No HRG: no step ran on this record, as the request's mode did not run"},
  };
  for (const auto& c : cases) {
    const TraceView view(PluginHost::Get().Explain(c.request));
    if (c.spell != nullptr) EXPECT_EQ(Opening(view.spell()), c.spell) << c.request;
    EXPECT_EQ(Opening(*view.episode(0)), c.episode) << c.request;
  }
}

}  // namespace
}  // namespace tarrow::testing
