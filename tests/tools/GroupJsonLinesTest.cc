// `tarrow group` on JSON Lines: every line answered in order with exactly
// the plug-in's own response, whatever the line holds and however many
// worker processes share the work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

// Runs the command-line tool on request files and compares its output, messages and exit status
// with expected ones. Each test builds its own ToolRun, writes or picks an input there, runs the
// tool and takes the expected answers from SampleAnswer, so no response text is kept here except
// the prefixes that one test pins. In these tests exit status 0 means that no record failed and no
// line was unreadable, or that failures were allowed, and 1 that some did. The request below is
// the plain one that groups cleanly, and the tests repeat it, damage it or mix it with bad lines.
const std::string kEm =
    R"({"Group":"EM","Spell":{"Id":"a","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})";

TEST(GroupJsonLines, EveryExampleFileAnswersLineForLineAsThePlugin) {
  ToolRun tool;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".jsonl") continue;
    ++files;
    const std::string path = entry.path().string();
    ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", "1", path});
    // An example file may hold records that fail, so 1 is accepted as well as 0; another status
    // means that the run itself broke down.
    EXPECT_TRUE(result.status == 0 || result.status == 1) << path << ": " << result.err;
    std::vector<std::string> requests;
    for (auto& line : Lines(tool.Read(path)))
      if (!line.empty()) requests.push_back(line);
    std::vector<std::string> responses = Lines(result.out);
    // The sizes must match before the loop below, which indexes the responses by request number.
    ASSERT_EQ(responses.size(), requests.size()) << path;
    for (size_t i = 0; i < requests.size(); ++i)
      EXPECT_EQ(responses[i], SampleAnswer(requests[i])) << path << ":" << i + 1;
  }
  // Without this the test would pass on a folder that holds no example at all.
  EXPECT_GT(files, 0);
}

TEST(GroupJsonLines, UnusableLinesAreAnsweredAndBlankLinesSkippedAndCounted) {
  ToolRun tool;
  // Ten characters reach just past the opening quote of the group's value, so the NUL lands inside
  // a JSON string and the text on both sides of it stays as it was.
  const std::string withNul = kEm.substr(0, 10) + std::string(1, '\0') + kEm.substr(10);
  // The last request has no line feed after it.
  const std::string input = kEm + "\n\n  \r\n" + withNul + "\nnot json\n" + kEm;
  const std::string path = tool.Write("edge.jsonl", input);
  const std::string grouped = SampleAnswer(kEm);

  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, grouped + "\n{}\n{}\n" + grouped + "\n");
  // Lines answered "{}" are named with their line numbers and counted apart.
  EXPECT_NE(result.err.find("tarrow: " + path + ":4: the line holds a NUL byte; answered {}"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("tarrow: " + path + ":5: the plug-in could not read the line; answered {}"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("2 records, 2 grouped, 0 no HRG, 0 failed, 2 unreadable lines"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("2 blank lines skipped"), std::string::npos) << result.err;

  // Allowing failures changes the exit status alone; the answers must stay byte for byte the same.
  ToolResult allowed = tool.Run({"group", "--refdata", SampleRefdata(), "--allow-failures", "--quiet", path});
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.out, result.out);
  EXPECT_EQ(allowed.err.find("grouped"), std::string::npos) << "--quiet prints no summary";
}

// The first 20 unreadable lines are named, then only counted; a byte-order
// mark before the first request is not part of it.
TEST(GroupJsonLines, UnreadableLinesAreNamedUpToTwentyAndAByteOrderMarkIsSkipped) {
  ToolRun tool;
  std::string input = "\xEF\xBB\xBF" + kEm + "\n";
  for (int i = 0; i < 25; ++i) input += "[" + std::to_string(i) + "]\n";
  // The limit of twenty and the line numbers belong to the whole run, so four workers must give
  // the same messages as one, not twenty each.
  for (const char* jobs : {"1", "4"}) {
    const std::string path = tool.Write("bom.jsonl", input);
    ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", jobs, path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Lines(result.out).front(), SampleAnswer(kEm));
    EXPECT_NE(result.err.find(path + ":21: the plug-in could not read the line"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(path + ":22:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("tarrow: 5 more unreadable lines not named"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("1 record, 1 grouped, 0 no HRG, 0 failed, 25 unreadable lines"), std::string::npos) << result.err;
  }
}

// A record counts as grouped only when its spell and all its episodes
// succeeded: an NCC stay whose days failed answers spell success true.
// Grouped: no errors and an HRG outside chapter U; no HRG: no errors but an
// HRG of chapter U (whatever "Success" says); failed: errors.
TEST(GroupJsonLines, EveryRecordIsGroupedNoHrgOrFailed) {
  ToolRun tool;
  const std::string nccDaysFailed =
      R"({"Group":"NCC","Spell":{"Id":"s","Episodes":[{"Id":"1","CCDate":"20240701","DISDATE":"20240702","NCC_CCUF":"14","Age_days":"10","DISMETH":"1","GestLen":"38","PerWt":"1,5","CCAC":["07"]}]}})";
  const std::string emFailed = R"({"Group":"EM","Spell":{"Id":"b","Episodes":[{"Id":"1","Age":"abc"}]}})";
  const std::string emNoPair =
      R"({"Group":"EM","Spell":{"Id":"c","Episodes":[{"Id":"1","Age":"40","AEPatGroup":"10","Invest":["04"],"Treat":["07"]}]}})";
  const std::string apcNoRow =
      R"({"Group":"APC","Spell":{"Id":"d","Episodes":[{"Id":"1","Age":"67","SEX":"2","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"21","DISDEST":"19","DISMETH":"1","EpiDur":"4","MAINSPEF":"300","TRETSPEF":"300","NEOCARE":"8","Diagnosis":["I10X"]}]}})";
  struct Case {
    std::string request;
    int status;
    std::string summary;
  };
  // Only a failed record raises the exit status to 1; one without an HRG leaves it at 0. The
  // summary is looked for as a part of the message, so the breakdown by mode in brackets is
  // checked just where a case spells it out.
  const std::vector<Case> cases = {
      {kEm, 0, "1 record, 1 grouped, 0 no HRG, 0 failed"},
      {nccDaysFailed, 1, "1 record, 0 grouped, 0 no HRG, 1 failed (NCC 0/1 grouped)"},
      {emFailed, 1, "1 record, 0 grouped, 0 no HRG, 1 failed"},
      {emNoPair, 0, "1 record, 0 grouped, 1 no HRG, 0 failed (EM 0/1 grouped)"},
      {apcNoRow, 0, "1 record, 0 grouped, 1 no HRG, 0 failed (APC 0/1 grouped)"},
  };
  for (const auto& c : cases) {
    ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), tool.Write("one.jsonl", c.request + "\n")});
    EXPECT_EQ(result.status, c.status) << c.request;
    EXPECT_NE(result.err.find(c.summary), std::string::npos) << result.err;
    EXPECT_EQ(result.out, SampleAnswer(c.request) + "\n");
  }
  // These pin what the cases above rely on: the failed stay says success true, and of the two
  // records without an HRG one says false and the other true. If the sample answers changed, the
  // cases could pass without testing that the flag is ignored. A search from the end limited to
  // position 0 can match only at the start, so each is a prefix test.
  ASSERT_EQ(SampleAnswer(nccDaysFailed).rfind(R"({"Success":true)", 0), 0u) << "the stay itself succeeds";
  ASSERT_EQ(SampleAnswer(emNoPair).rfind(R"({"Success":false,"Id":"c","Episodes":[{"Id":"1","Success":false,"HRG":"UZ01Z"}]})", 0), 0u);
  ASSERT_EQ(SampleAnswer(apcNoRow).rfind(R"({"Success":true,"Id":"d","HRG":"UZ01Z")", 0), 0u);
}

TEST(GroupJsonLines, ResponseLargerThanAnyFirstBufferArrivesWhole) {
  ToolRun tool;
  std::string request = R"({"Group":"EM","Spell":{"Id":"big","Episodes":[)";
  for (int i = 0; i < 5000; ++i)
    request += std::string(i > 0 ? "," : "") + R"({"Id":")" + std::to_string(i) +
               R"(","Age":"45","AEPatGroup":"10","Invest":["05"]})";
  request += "]}}";
  const std::string expected = SampleAnswer(request);
  // Makes sure the answer really is large; should responses become shorter, this fails rather than
  // letting the test pass on a small one.
  ASSERT_GT(expected.size(), 200000u);
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), tool.Write("big.jsonl", request + "\n")});
  EXPECT_EQ(result.out, expected + "\n");
}

TEST(GroupJsonLines, StandardInputAndOutputFile) {
  ToolRun tool;
  const std::string input = tool.Write("in.jsonl", kEm + "\n" + kEm + "\n");
  const std::string expected = SampleAnswer(kEm) + "\n" + SampleAnswer(kEm) + "\n";
  // A lone dash and no input argument at all must both read standard input. Both rounds write the
  // same output file, so the second also replaces the answers of the first.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
    std::vector<std::string> command = {"group", "--refdata", SampleRefdata(), "-o", tool.Path("out.jsonl")};
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result = tool.Run(command, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tool.Read(tool.Path("out.jsonl")), expected);
  }
}

TEST(GroupJsonLines, EveryNumberAndKindOfJobsWritesWhatOneJobWrites) {
  ToolRun tool;
  // Enough lines for many units of work, with blank and unusable lines
  // scattered so that every worker meets some.
  std::string examples;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples"))
    if (entry.path().extension() == ".jsonl") examples += tool.Read(entry.path().string());
  std::ostringstream input;
  // Every seventh copy, from copy 0 to copy 119, is followed by a line feed and a cut-off request,
  // which makes 18 bad lines spread over the input. The extra line feed leaves a blank line when
  // the examples end with one of their own.
  for (int copy = 0; copy < 120; ++copy) input << examples << (copy % 7 == 0 ? "\n{\"Group\":\n" : "");
  const std::string path = tool.Write("many.jsonl", input.str());
  // Guards the premise that the input is big enough to be split; with few or short examples the
  // comparison below would prove little.
  ASSERT_GT(input.str().size(), 2u * 1024 * 1024);

  ToolResult one = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", "1", path});
  size_t requests = 0;
  // Counts the lines that need an answer without asking the tool. A line of spaces, tabs or a
  // carriage return is blank, while the cut-off request counts, as it is answered with "{}".
  for (const auto& line : Lines(input.str()))
    if (line.find_first_not_of(" \t\r") != std::string::npos) ++requests;
  EXPECT_EQ(Lines(one.out).size(), requests);
  // Only the first entry names std::pair; the braces after it take their type from that one.
  for (const auto& [jobs, kind] : {std::pair{"2", "threads"}, {"7", "threads"}, {"4", "processes"}}) {
    ToolResult many = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", jobs, "--job-kind", kind, path});
    EXPECT_EQ(one.status, many.status) << jobs << " " << kind;
    EXPECT_EQ(one.out.size(), many.out.size()) << jobs << " " << kind;
    // Compared as a plain truth value, so that a mismatch does not print megabytes of answers; the
    // size check above gives a short first clue.
    EXPECT_TRUE(one.out == many.out) << jobs << " " << kind;
    // The same messages and summary, but for the summary's time and rate.
    auto untimed = [](const std::string& err) { return err.substr(0, err.rfind(", ", err.rfind(" s, "))); };
    // The helper finds the last " s, " and cuts at the comma before the number in front of it: "x,
    // 0.5 s, 9/s" becomes "x". All that comes earlier, line numbers and counts included, must be
    // equal.
    EXPECT_EQ(untimed(one.err), untimed(many.err)) << jobs << " " << kind;
  }
}

}  // namespace
}  // namespace tarrow::testing
