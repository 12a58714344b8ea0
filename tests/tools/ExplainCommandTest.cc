// tarrow explain: the plug-in's traced answers one per line with --json, and
// otherwise each record's steps as an indented tree.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

const char kRequests[] =
    R"({"Group":"EM","Spell":{"Episodes":[{"Id":"A1","Age":"30","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})"
    "\n\nnot json\n";

TEST(ExplainCommand, JsonPrintsTheTracedAnswersLineForLine) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  ToolRun tool;
  const std::string input = tool.Write("requests.jsonl", kRequests);
  const ToolResult result = tool.Run({"explain", "--refdata", SampleRefdata(), "--json", input});
  ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  const std::string first(kRequests, std::string(kRequests).find('\n'));
  EXPECT_EQ(lines[0], PluginHost::Get().Explain(first));
  EXPECT_EQ(lines[1], "{}");
}

TEST(ExplainCommand, TreeNamesEachRecordAndNumbersItsSteps) {
  ToolRun tool;
  const std::string input = tool.Write("requests.jsonl", kRequests);
  const ToolResult result = tool.Run({"explain", "--refdata", SampleRefdata()}, input);
  ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
  const std::string& out = result.out;
  EXPECT_NE(out.find("Request on line 1\nSpell"), std::string::npos) << out;
  EXPECT_NE(out.find("  1 Mode\n      Group: EM\n      Registered: true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Episode 1  Id A1"), std::string::npos) << out;
  // The trace's opening line comes first, unnumbered.
  EXPECT_NE(out.find("Success true\n  HRG VB01Z: chosen by step Combinations from line 20 of "
                     "TriggerAndRulesToHrg.csv\n  1 Codes\n  2 Validation\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("        - Group: EM\n          Set: Combination\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Request on line 3\n  unusable request: the answer is {}\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarrow::testing
