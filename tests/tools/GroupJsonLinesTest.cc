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

const std::string kEm =
    R"({"Group":"EM","Spell":{"Id":"a","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})";

std::string Expected(const std::string& request) {
  static const bool prepared = PluginHost::Get().Prepare(SampleRefdata());
  EXPECT_TRUE(prepared);
  return PluginHost::Get().Process(request);
}

TEST(GroupJsonLines, EveryExampleFileAnswersLineForLineAsThePlugin) {
  ToolRun tool;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".jsonl") continue;
    ++files;
    const std::string path = entry.path().string();
    ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", "1", path});
    EXPECT_TRUE(result.status == 0 || result.status == 1) << path << ": " << result.err;
    std::vector<std::string> requests;
    for (auto& line : Lines(tool.Read(path)))
      if (!line.empty()) requests.push_back(line);
    std::vector<std::string> responses = Lines(result.out);
    ASSERT_EQ(responses.size(), requests.size()) << path;
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(responses[i], Expected(requests[i])) << path << ":" << i + 1;
  }
  EXPECT_GT(files, 0);
}

TEST(GroupJsonLines, UnusableLinesAreAnsweredAndBlankLinesSkippedAndCounted) {
  ToolRun tool;
  const std::string withNul = kEm.substr(0, 10) + std::string(1, '\0') + kEm.substr(10);
  // The last request has no line feed after it.
  const std::string input = kEm + "\n\n  \r\n" + withNul + "\nnot json\n" + kEm;
  const std::string path = tool.Write("edge.jsonl", input);
  const std::string grouped = Expected(kEm);

  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, grouped + "\n{}\n{}\n" + grouped + "\n");
  EXPECT_NE(result.err.find("edge.jsonl:4:"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("4 records, 2 grouped, 2 failed"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("2 blank lines skipped"), std::string::npos) << result.err;

  ToolResult allowed = tool.Run({"group", "--refdata", SampleRefdata(), "--allow-failures", "--quiet", path});
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.out, result.out);
  EXPECT_EQ(allowed.err.find("grouped"), std::string::npos) << "--quiet prints no summary";
}

TEST(GroupJsonLines, ResponseLargerThanAnyFirstBufferArrivesWhole) {
  ToolRun tool;
  std::string request = R"({"Group":"EM","Spell":{"Id":"big","Episodes":[)";
  for (int i = 0; i < 5000; ++i)
    request += std::string(i > 0 ? "," : "") + R"({"Id":")" + std::to_string(i) +
               R"(","Age":"45","AEPatGroup":"10","Invest":["05"]})";
  request += "]}}";
  const std::string expected = Expected(request);
  ASSERT_GT(expected.size(), 200000u);
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), tool.Write("big.jsonl", request + "\n")});
  EXPECT_EQ(result.out, expected + "\n");
}

TEST(GroupJsonLines, StandardInputAndOutputFile) {
  ToolRun tool;
  const std::string input = tool.Write("in.jsonl", kEm + "\n" + kEm + "\n");
  const std::string expected = Expected(kEm) + "\n" + Expected(kEm) + "\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
    std::vector<std::string> command = {"group", "--refdata", SampleRefdata(), "-o", tool.Path("out.jsonl")};
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result = tool.Run(command, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tool.Read(tool.Path("out.jsonl")), expected);
  }
}

TEST(GroupJsonLines, FourJobsWriteExactlyWhatOneJobWrites) {
  ToolRun tool;
  // Enough lines for many units of work, with blank and unusable lines
  // scattered so that every worker meets some.
  std::string examples;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples"))
    if (entry.path().extension() == ".jsonl") examples += tool.Read(entry.path().string());
  std::ostringstream input;
  for (int copy = 0; copy < 120; ++copy) input << examples << (copy % 7 == 0 ? "\n{\"Group\":\n" : "");
  const std::string path = tool.Write("many.jsonl", input.str());
  ASSERT_GT(input.str().size(), 2u * 1024 * 1024);

  ToolResult one = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", "1", path});
  ToolResult four = tool.Run({"group", "--refdata", SampleRefdata(), "--jobs", "4", path});
  EXPECT_EQ(one.status, four.status);
  EXPECT_EQ(one.out.size(), four.out.size());
  EXPECT_TRUE(one.out == four.out);
  size_t requests = 0;
  for (const auto& line : Lines(input.str()))
    if (line.find_first_not_of(" \t\r") != std::string::npos) ++requests;
  EXPECT_EQ(Lines(one.out).size(), requests);
}

}  // namespace
}  // namespace tarrow::testing
