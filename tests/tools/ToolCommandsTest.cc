// Exit statuses and the commands around grouping: schema, check, version,
// pack and unpack.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "ToolRun.h"
#include "support/PluginHost.h"
#include "plugin/Processor.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

// Runs each faulty command line and looks in its error output for the text that identifies the
// faulty setting. The status is 2 throughout, whether the fault is a path, an option value or a
// missing argument.
TEST(ToolCommands, UsageErrorsAndUnusableSettingsExitWithTwoNamingTheCulprit) {
  ToolRun tool;
  // An input that exists, so that a case with another fault cannot fail for want of its input.
  const std::string input = tool.Write("in.jsonl", "{}\n");
  RefdataFixture incomplete;
  incomplete.Omit("Code");
  const std::string incompleteDir = incomplete.Write();
  struct Case {
    std::vector<std::string> args;
    std::string named;  // must appear in the message
  };
  // In each case one thing is wrong. The named text is not always the argument given: --mode
  // without CSV input must be answered by naming --csv, and a missing reference set by naming
  // --refdata.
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
      {{}, "tarrow: a command is required (the commands are group, explain"},
  };
  for (const auto& c : cases) {
    // The checks in this loop are EXPECTs, so one failing case does not hide the outcome of those
    // after it.
    ToolResult result = tool.Run(c.args);
    EXPECT_EQ(result.status, 2) << c.named << ": " << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
  }
}

// Usage mistakes name what is wrong, and every message carries the tool's
// prefix.
TEST(ToolCommands, UsageMistakesAreNamedWithTheToolsPrefix) {
  ToolRun tool;
  // A well-formed extract, so that only the mode or the delimiter can be at fault in the cases
  // that read it. The runs at the end of the test group it successfully.
  const std::string extract = tool.Write("em.csv", "Id,Age,AEPatGroup,Invest\n1,45,10,05\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Messages are matched as substrings, so a case may give only the start of a long one. The
  // prefix carries the command where one was recognised: "tarrow: " for the unknown command grup,
  // but "tarrow help: " when help is asked about it.
  const std::vector<Case> cases = {
      {{"grup"}, 2, "tarrow: unknown command 'grup' (the commands are group, explain, compare, serve, schema, check"},
      {{"help", "grup"}, 2, "tarrow help: unknown command 'grup'"},
      {{"group", "--refdata", SampleRefdata(), "--jobs", "abc"}, 2,
       "tarrow group: --jobs wants a number from 1 to 4096, not 'abc'"},
      {{"group", "--refdata", SampleRefdata(), "--jobs", "5000"}, 2, "--jobs wants a number from 1 to 4096"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EMX", "--csv", extract}, 2,
       "tarrow group: unknown mode 'EMX' (the plug-in offers APC, NAC, EM, ACC, NCC, PCC, NRD)"},
      {{"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract, "--delimiter", "|"}, 2,
       "tarrow group: --delimiter wants ',', ';' or tab, not '|'"},
      {{"group", "--refdata", SampleRefdata(), "--no-such-option"}, 2, "tarrow group: "},
      {{"check"}, 2, "tarrow check: DIR is required"},
  };
  for (const auto& c : cases) {
    ToolResult result = tool.Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Checks every line of the error output, not just the one that holds the message, so a second
    // line without the prefix fails too. args[0] is read here, so each case needs at least one
    // argument.
    for (const auto& line : Lines(result.err))
      EXPECT_TRUE(line.starts_with("tarrow: ") || line.starts_with("tarrow " + c.args[0] + ": ")) << line;
  }

  // Letter case is forgiven in a mode's name.
  ToolResult lower = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "em", "--csv", extract});
  // The lower case run must give the same answers as the upper case one, not merely be accepted.
  ToolResult upper = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", extract});
  EXPECT_EQ(lower.status, 0) << lower.err;
  EXPECT_EQ(lower.out, upper.out);

  // The empty list stands for --help here. Running the tool with no arguments at all is a usage
  // error, which the first test of this file covers.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, std::vector<std::string>{}}) {
    ToolResult help = tool.Run(args.empty() ? std::vector<std::string>{"--help"} : args);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("group"), std::string::npos) << help.out;
  }
  ToolResult groupHelp = tool.Run({"help", "group"});
  EXPECT_EQ(groupHelp.status, 0);
  EXPECT_NE(groupHelp.out.find("--spell-key"), std::string::npos) << groupHelp.out;
}

// Warnings about a reference set: check exits 1 with them, group prints them
// and refuses with --strict; no table at all yielding a record means the
// pass phrase is probably wrong, which the plug-in's Problems say.
TEST(ToolCommands, ReferenceSetWarningsAndTheKeyFile) {
  ToolRun tool;
  // The sample set with a last ValidationLists record cut short.
  std::filesystem::copy(std::string(TARROW_SOURCE_DIR) + "/data", tool.Path("plain"));
  // The plain text is kept because it serves three times: to build the damaged table, to place the
  // cut in the short set, and to check what unpack gives back.
  const std::string lists = tool.Read(tool.Path("plain/ValidationLists.csv"));
  tool.Write("plain/ValidationLists.csv", lists + "BROKEN\n");
  // The two key files end their line differently, one with a line feed and one with a carriage
  // return and line feed. The good one must work although its phrase is followed by a line end.
  const std::string goodKey = tool.Write("good.key", RefdataKey() + "\n");
  const std::string wrongKey = tool.Write("wrong.key", "not the pass phrase\r\n");
  // Packed with the key from the file, yet most cases below read this set without naming a key.
  // That works only while RefdataKey() is also the key the tool uses by default.
  ASSERT_EQ(tool.Run({"pack", tool.Path("plain"), tool.Path("cut"), "--key-file", goodKey}).status, 0);
  const std::string cut = tool.Path("cut");
  // The sample set itself draws this warning, so a check of it exits with 1 even when nothing has
  // been changed.
  const std::string noCombination = "warning: Combination.csv.enc holds no record";
  const std::string endedEarly = "warning: ValidationLists.csv.enc ended early at record 1657 (line 1657); 1 record ignored";
  // The appended line is record 1657, the last of the table, so exactly one record is lost. The
  // numbers follow the length of the sample table and must change with it.
  const std::string wrongPhrase =
      "problem: pass phrase probably wrong: every file matches its manifest but none decodes (" + SampleRefdata();
  const std::string requests = tool.Write("in.jsonl", "{}\n");
  // The sample set, unsealed, with ValidationLists.csv.enc cut about half
  // way, at a block boundary inside a line.
  const std::string shortSet = tool.Path("short");
  std::filesystem::copy(SampleRefdata(), shortSet);
  // With the manifest left in place the changed size would fail the preparation and give status 2.
  // Without it the shortened table still loads and draws only a warning, which is the case wanted
  // here.
  std::filesystem::remove(shortSet + "/Manifest.json");
  // Integer division gives the largest multiple of 8 that is no more than half the length: 1000
  // bytes give 62 * 8 = 496. The loop then moves on by 8 while the byte before the cut is a line
  // feed, since a table ending in one would not draw the warning. The offset is worked out on the
  // plain text and applied to the enciphered file, so both must hold a given byte at the same
  // place.
  size_t cutAt = lists.size() / 16 * 8;
  while (lists[cutAt - 1] == '\n') cutAt += 8;
  std::filesystem::resize_file(shortSet + "/ValidationLists.csv.enc", cutAt);
  const std::string cutShort =
      "warning: ValidationLists.csv.enc ends without a line feed, where a packed file ends with one: it may have "
      "been cut short";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> named;  // all in the messages
    std::string absent;              // not in them
  };
  // The statuses follow one pattern. Warnings alone give check a 1 and leave group at 0, --strict
  // turns them into a 2, and a key file that cannot be used or does not fit the set is a 2 for any
  // command here. The absent text guards against a second, misleading message, such as a warning
  // about the tables when the key file was never readable. The long key has 4097 bytes, one more
  // than the limit.
  const std::vector<Case> cases = {
      {{"check", SampleRefdata()}, 1, {"tarrow check: " + noCombination}, "ended early"},
      {{"check", cut}, 1, {"tarrow check: " + endedEarly, noCombination}, "pass phrase"},
      {{"check", shortSet}, 1, {"tarrow check: " + cutShort, noCombination}, "ended early"},
      {{"group", "--refdata", shortSet, "--strict", requests}, 2, {cutShort, "--strict"}, ""},
      {{"check", SampleRefdata(), "--key-file", goodKey}, 1, {noCombination}, "pass phrase"},
      {{"check", SampleRefdata(), "--key-file", wrongKey}, 2, {wrongPhrase}, ""},
      {{"check", SampleRefdata(), "--key-file", tool.Path("none.key")}, 2, {"cannot read the key file"}, "warning"},
      {{"check", SampleRefdata(), "--key-file", tool.Write("empty.key", "\n")}, 2, {"is empty"}, "warning"},
      {{"check", SampleRefdata(), "--key-file", tool.Write("two.key", "a\nb\n")}, 2, {"more than one line"}, ""},
      // At most a line of 4096 bytes is read: a device that never ends is refused, not read whole.
      {{"check", SampleRefdata(), "--key-file", "/dev/zero"}, 2,
       {"the key file /dev/zero holds a first line longer than 4096 bytes"}, "warning"},
      {{"check", SampleRefdata(), "--key-file", tool.Write("long.key", std::string(4097, 'k') + "\n")}, 2,
       {"longer than 4096 bytes"}, "warning"},
      {{"group", "--refdata", cut, "--allow-failures", requests}, 0, {"tarrow group: " + endedEarly}, ""},
      {{"group", "--refdata", cut, "--strict", requests}, 2, {endedEarly, "--strict"}, "records"},
      {{"group", "--refdata", SampleRefdata(), "--strict", requests}, 2, {noCombination, "--strict"}, ""},
      {{"group", "--refdata", cut, "-q", "--allow-failures", requests}, 0, {}, "warning"},
      {{"group", "--refdata", SampleRefdata(), "--key-file", wrongKey, requests}, 2,
       {"tarrow group: " + wrongPhrase, "preparation failed"}, ""},
      {{"group", "--refdata", SampleRefdata(), "--key-file", goodKey, "--allow-failures", requests}, 0, {},
       "pass phrase"},
      {{"schema", "--refdata", SampleRefdata(), "--key-file", wrongKey}, 2, {"tarrow schema: " + wrongPhrase}, ""},
      {{"explain", "--refdata", cut, "--strict", requests}, 2, {"tarrow explain: ", "--strict"}, ""},
  };
  for (const auto& c : cases) {
    // Only the error output is searched, so a case passes only if its warnings and problems are
    // written there and not among the answers or the report.
    ToolResult result = tool.Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.args.back() << ": " << result.err;
    for (const auto& named : c.named) EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
    // An empty text is found at the start of any string, so a case with nothing to exclude has to
    // skip this check.
    if (!c.absent.empty()) EXPECT_EQ(result.err.find(c.absent), std::string::npos) << result.err;
  }

  // --json prints the plug-in's report itself.
  ToolResult json = tool.Run({"check", "--json", cut});
  // The form of the report does not alter the status: this set gives 1 in the plain form too.
  EXPECT_EQ(json.status, 1);
  rapidjson::Document report;
  report.Parse(json.out.c_str());
  ASSERT_TRUE(report.IsObject()) << json.out;
  // One entry for each of the six tables of a reference set.
  EXPECT_EQ(report["Files"].Size(), 6u);

  // pack and unpack read the key file too; every --help names the key's setting.
  ASSERT_EQ(tool.Run({"unpack", cut, tool.Path("again"), "--key-file", goodKey}).status, 0);
  // The broken last line comes back as well. Unpack restores the bytes of a table and does not
  // drop the record that preparation ignores.
  EXPECT_EQ(tool.Read(tool.Path("again/ValidationLists.csv")), lists + "BROKEN\n");
  for (const char* command : {"group", "explain", "serve", "schema", "check", "pack", "unpack", "version"}) {
    ToolResult help = tool.Run({command, "--help"});
    EXPECT_NE(help.out.find("TARROW_REFDATA_KEY"), std::string::npos) << command;
  }
}

TEST(ToolCommands, CheckPrintsTheReportAndFailsWithAFailedPreparation) {
  ToolRun tool;
  // The sample set has no procedure combinations: a warning, and exit 1.
  ToolResult good = tool.Run({"check", SampleRefdata()});
  EXPECT_EQ(good.status, 1) << good.out;
  // Compared whole, so this warning must be the only message. The report itself goes to the
  // standard output.
  EXPECT_EQ(good.err, "tarrow check: warning: Combination.csv.enc holds no record\n");
  EXPECT_NE(good.out.find("Code.csv.enc"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("Preparation: succeeded"), std::string::npos);

  // A failed preparation still prints its report, so that the reader sees which file could not be
  // opened; only the status and the last line differ from a usable set.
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
  // Takes off the closing separator, so the tool is given the directory as a user would commonly
  // type it.
  directory.pop_back();
  ToolResult schema = tool.Run({"schema", "--refdata", directory});
  EXPECT_EQ(schema.status, 0) << schema.err;
  rapidjson::Document document;
  document.Parse(schema.out.c_str());
  ASSERT_TRUE(document.IsObject());
  // The same seven modes that the message about an unknown mode lists.
  EXPECT_EQ(document["SpellEpisode"]["Modes"].Size(), 7u);
  // A line feed and two spaces before the first member show that the schema is indented; the parse
  // above would accept it on one line as well.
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
  // The quoted field with a comma inside shows that the table passes through both commands byte
  // for byte, without being split and written anew.
  const std::string table = "Name,Code\nAlpha,A01\n\"Beta, quoted\",B02\n";
  // All six tables of a set are written, with the same content, as only the round trip matters
  // here and not what the tables mean.
  for (const char* name : {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination", "Code"}) {
    tool.Write(std::string("plain/") + name + ".csv", table);
  }
  EXPECT_EQ(tool.Run({"pack", tool.Path("plain"), tool.Path("packed"), "--key", "a pass phrase"}).status, 0);
  // Without this check a pack that merely copied its input would pass the round trip below.
  EXPECT_NE(tool.Read(tool.Path("packed/Lists.csv.enc")), table);
  EXPECT_EQ(tool.Run({"unpack", tool.Path("packed"), tool.Path("again"), "--key", "a pass phrase"}).status, 0);
  EXPECT_EQ(tool.Read(tool.Path("again/Lists.csv")), table);

  // A wrong key deciphers to bytes that are no CSV text: nothing is written.
  ToolResult wrongKey = tool.Run({"unpack", tool.Path("packed"), tool.Path("junk"), "--key", "another phrase"});
  EXPECT_EQ(wrongKey.status, 2);
  EXPECT_NE(wrongKey.err.find("is the key right?"), std::string::npos) << wrongKey.err;
  // Not even the output directory may be left behind by the refused run.
  EXPECT_FALSE(std::filesystem::exists(tool.Path("junk")));
  ToolResult missing = tool.Run({"pack", tool.Path("nothing-here"), tool.Path("out")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("nothing-here"), std::string::npos);
}

// pack seals what it writes; seal writes the manifest of a set received
// without one, once the set loads with the key; check then refuses a file
// that changed.
TEST(ToolCommands, PackAndSealWriteTheManifestThatPreparationChecks) {
  ToolRun tool;
  const std::string packed = tool.Path("packed");
  ASSERT_EQ(tool.Run({"pack", std::string(TARROW_SOURCE_DIR) + "/data", packed}).status, 0);
  // Kept to compare with what seal writes later in the test.
  const std::string manifest = tool.Read(packed + "/Manifest.json");
  // 952 is the size of the packed code table. The same number returns in the last check, so both
  // change together if the sample table does.
  EXPECT_NE(manifest.find(R"({"Name":"Code.csv.enc","Size":952,)"), std::string::npos) << manifest;
  EXPECT_NE(tool.Run({"check", packed}).status, 2);  // 1: the sample set warns of its empty combinations

  std::filesystem::remove(packed + "/Manifest.json");
  // Seal must not vouch for a set it cannot read. The wrong key makes the first table undecodable,
  // the message names that table, and no manifest is left that could pass for a good one.
  ToolResult wrongKey = tool.Run({"seal", packed, "--key", "another phrase"});
  EXPECT_EQ(wrongKey.status, 2);
  EXPECT_NE(wrongKey.err.find("tarrow seal: ValidationLists.csv.enc: Damaged table"), std::string::npos) << wrongKey.err;
  EXPECT_FALSE(std::filesystem::exists(packed + "/Manifest.json"));
  ASSERT_EQ(tool.Run({"seal", packed}).status, 0);
  // Byte for byte the manifest that pack wrote, so it can hold nothing that differs between two
  // runs over the same files, such as the time.
  EXPECT_EQ(tool.Read(packed + "/Manifest.json"), manifest);

  // The code texts cut off, cleanly at a record boundary.
  std::filesystem::resize_file(packed + "/Code.csv.enc", 0);
  // An empty file has no broken record in it to show that something is missing. The size in the
  // manifest is what gives the cut away and makes the status 2.
  ToolResult cut = tool.Run({"check", packed});
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.out.find("Manifest.json: 0 bytes where the manifest says 952"), std::string::npos) << cut.out;
}

}  // namespace
}  // namespace tarrow::testing
