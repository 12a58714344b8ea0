// Exit statuses and the commands around grouping: schema, check, version,
// pack and unpack.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "ToolRun.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

TEST(ToolCommands, UsageErrorsAndUnusableSettingsExitWithTwoNamingTheCulprit) {
  ToolRun tool;
  const std::string input = tool.Write("in.jsonl", "{}\n");
  RefdataFixture incomplete;
  incomplete.Omit("Code");
  const std::string incompleteDir = incomplete.Write();
  struct Case {
    std::vector<std::string> args;
    std::string named;  // must appear in the message
  };
  const std::vector<Case> cases = {
      {{"group", "--refdata", tool.Path("no-such-dir"), input}, "no-such-dir"},
      {{"group", "--refdata", incompleteDir, input}, incompleteDir},
      {{"group", "--refdata", SampleRefdata(), tool.Path("missing.jsonl")}, "missing.jsonl"},
      {{"group", "--refdata", SampleRefdata(), input, "-o", tool.Path("no-dir/out")}, "no-dir/out"},
      {{"group", "--refdata", SampleRefdata(), "--plugin", tool.Path("none.so"), input}, "none.so"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", input}, "--csv"},
      {{"group", "--refdata", SampleRefdata(), "--jobs", "0", input}, "--jobs"},
      {{"group", input}, "--refdata"},
      {{"check", tool.Path("no-such-dir")}, "no-such-dir"},
      {{}, "subcommand"},
  };
  for (const auto& c : cases) {
    ToolResult result = tool.Run(c.args);
    EXPECT_EQ(result.status, 2) << c.named << ": " << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
  }
}

TEST(ToolCommands, CheckPrintsTheReportAndFailsWithAFailedPreparation) {
  ToolRun tool;
  ToolResult good = tool.Run({"check", SampleRefdata()});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("Code.csv.enc"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("Preparation: succeeded"), std::string::npos);

  RefdataFixture incomplete;
  incomplete.Omit("Code");
  std::string directory = incomplete.Write();
  directory.pop_back();  // the tool adds the separator
  ToolResult bad = tool.Run({"check", directory});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("Code.csv.enc"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("not opened"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("Preparation: FAILED"), std::string::npos);
}

TEST(ToolCommands, SchemaIsPrettyPrintedAndHelpAndVersionAnswer) {
  ToolRun tool;
  std::string directory = SampleRefdata();
  directory.pop_back();
  ToolResult schema = tool.Run({"schema", "--refdata", directory});
  EXPECT_EQ(schema.status, 0) << schema.err;
  rapidjson::Document document;
  document.Parse(schema.out.c_str());
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["SpellEpisode"]["Modes"].Size(), 7u);
  EXPECT_NE(schema.out.find("\n  \"SpellEpisode\""), std::string::npos);

  for (const char* command : {"group", "schema", "check", "pack", "unpack", "version"}) {
    ToolResult help = tool.Run({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << command;
  }
  ToolResult version = tool.Run({"version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("Tarrow 1.1"), std::string::npos) << version.out;
}

TEST(ToolCommands, UnpackGivesBackWhatPackEnciphered) {
  ToolRun tool;
  std::filesystem::create_directory(tool.Path("plain"));
  const std::string table = "Name,Code\nAlpha,A01\n\"Beta, quoted\",B02\n";
  for (const char* name : {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination", "Code"}) {
    tool.Write(std::string("plain/") + name + ".csv", table);
  }
  EXPECT_EQ(tool.Run({"pack", tool.Path("plain"), tool.Path("packed"), "--key", "a pass phrase"}).status, 0);
  EXPECT_NE(tool.Read(tool.Path("packed/Lists.csv.enc")), table);
  EXPECT_EQ(tool.Run({"unpack", tool.Path("packed"), tool.Path("again"), "--key", "a pass phrase"}).status, 0);
  EXPECT_EQ(tool.Read(tool.Path("again/Lists.csv")), table);

  // A wrong key deciphers to bytes that are no CSV text: nothing is written.
  ToolResult wrongKey = tool.Run({"unpack", tool.Path("packed"), tool.Path("junk"), "--key", "another phrase"});
  EXPECT_EQ(wrongKey.status, 2);
  EXPECT_NE(wrongKey.err.find("is the key right?"), std::string::npos) << wrongKey.err;
  EXPECT_FALSE(std::filesystem::exists(tool.Path("junk")));
  ToolResult missing = tool.Run({"pack", tool.Path("nothing-here"), tool.Path("out")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("nothing-here"), std::string::npos);
}

}  // namespace
}  // namespace tarrow::testing
