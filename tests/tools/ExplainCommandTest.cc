// tarrow explain: the plug-in's traced answers one per line with --json, and
// otherwise each record's steps as an indented tree.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

// Three lines: a request, a blank line and a line that is not JSON. The line ends stand in an
// ordinary literal after the raw one, since a raw string would keep the backslashes as text.
const char kRequests[] =
    R"({"Group":"EM","Spell":{"Episodes":[{"Id":"A1","Age":"30","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})"
    "\n\nnot json\n";

TEST(ExplainCommand, JsonPrintsTheTracedAnswersLineForLine) {
  // The plug-in is also called inside the test process to get the expected answer, so it has to be
  // prepared with the same reference set that the command is given.
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  ToolRun tool;
  const std::string input = tool.Write("requests.jsonl", kRequests);
  const ToolResult result = tool.Run({"explain", "--refdata", SampleRefdata(), "--json", input});
  ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // The blank line gets no answer, so three input lines give two output lines. The unreadable line
  // does get one, the empty object, which keeps the answers in step with the requests that are not
  // blank.
  ASSERT_EQ(lines.size(), 2u) << result.out;
  // Takes the characters before the first line end, which is the first request alone, as the
  // command passes it on.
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
  // Steps are numbered from 1 under their record, and the members of a step are indented below its
  // name, one to a line.
  EXPECT_NE(out.find("  1 Mode\n      Group: EM\n      Registered: true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Episode 1  Id A1"), std::string::npos) << out;
  // The trace's opening line comes first, unnumbered.
  EXPECT_NE(out.find("Success true\n  HRG VB01Z: chosen by step Combinations from line 20 of "
                     "TriggerAndRulesToHrg.csv\n  1 Codes\n  2 Validation\n"),
            std::string::npos)
      << out;
  // An item of a list starts with a dash, and its further members line up under the first one
  // rather than under the dash.
  EXPECT_NE(out.find("        - Group: EM\n          Set: Combination\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Request on line 3\n  unusable request: the answer is {}\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarrow::testing

namespace tarrow::testing {
namespace {

// explain --csv reads rows as group --csv does: an extract explains as the
// requests group --csv would send, and a column the rules refuse is refused here too.
TEST(ExplainCommand, CsvRowsAreReadAsGroupReadsThem) {
  ToolRun tool;
  const std::string csv = tool.Write("spells.csv",
                                     "SpellId,Id,Age,AEPatGroup,Invest_1,Invest_2,Treat\n"
                                     "s1,1,45,10,05,,01;05\n"
                                     "s2,1,62,60,02,01,\n");
  // The same two spells by hand. Empty cells send nothing: s1 has one Invest code although
  // Invest_2 is a column, and s2 has no Treat member at all. The cell "01;05" becomes two codes,
  // and the spell key becomes the Id of the spell.
  const std::string twins = tool.Write(
      "spells.jsonl",
      R"({"Group":"EM","Spell":{"Id":"s1","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01","05"]}]}})"
      "\n"
      R"({"Group":"EM","Spell":{"Id":"s2","Episodes":[{"Id":"1","Age":"62","AEPatGroup":"60","Invest":["02","01"]}]}})"
      "\n");
  // The mode is given in lower case here while the twin requests say EM, so equal output also
  // shows that the case of the option makes no difference.
  ToolResult fromCsv = tool.Run({"explain", "--refdata", SampleRefdata(), "--json", "--csv", "--mode", "em",
                                 "--spell-key", "SpellId", csv});
  ToolResult fromLines = tool.Run({"explain", "--refdata", SampleRefdata(), "--json", twins});
  EXPECT_EQ(fromCsv.status, fromLines.status) << fromCsv.err;
  EXPECT_EQ(fromCsv.out, fromLines.out);
  EXPECT_EQ(Lines(fromCsv.out).size(), 2u);

  ToolResult tree = tool.Run({"explain", "--refdata", SampleRefdata(), "--csv", "--mode", "EM",
                              tool.Write("two.csv", "Id,Age,AEPatGroup,Invest\n1,45,10,05\n2,45,10\n")});
  EXPECT_EQ(tree.out.rfind("Row on line 2\nSpell  Id 1  Success true\n", 0), 0u) << tree.out;
  EXPECT_NE(tree.out.find("Row on line 3\n  not grouped: line 3 does not have the header's number of columns"),
            std::string::npos)
      << tree.out;
  // A malformed row fails by itself: the row before it is still explained and the status is 1. A
  // header with an unknown column, as below, refuses the whole file with status 2.
  EXPECT_EQ(tree.status, 1);
  ToolResult misspelt = tool.Run({"explain", "--refdata", SampleRefdata(), "--csv", "--mode", "EM",
                                  tool.Write("typo.csv", "Id,Age,AEPatGroup,Invset\n1,45,10,05\n")});
  EXPECT_EQ(misspelt.status, 2);
  EXPECT_NE(misspelt.err.find("unknown columns: Invset (did you mean Invest?)"), std::string::npos) << misspelt.err;
}

}  // namespace
}  // namespace tarrow::testing
