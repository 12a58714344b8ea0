// `tarrow group --releases`: an extract spanning two releases is grouped
// record by record with the release covering its date, in JSON Lines and in
// CSV; a date outside every release fails that record, by name, and the
// summary counts the records of each release.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

// Checks that each record is grouped with the reference data of the period its date falls in.
// TwoReleases builds the two sets and the file that lists them, the JSON Lines and CSV tests send
// the same four dates through the tool, and both compare with kExpected by position and then hand
// the summary file to CheckSummary. The four records must therefore keep their order in both
// inputs. The last test covers releases files that must be refused before any answer is written.
// The parser here reports bad text but still returns, as a fatal gtest assertion cannot be used in
// a function that returns a value.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

// The sample set until March 2024, the changed one (in which the pair of
// em-ct-resus gives VB02Z, not VB01Z) from April 2024, named relative to the
// releases file.
std::string TwoReleases(const ToolRun& tool) {
  // The newer release is listed first on purpose: CheckSummary expects 2023/24 at index 0, so the
  // summary's order cannot simply be that of the file.
  ChangedSampleSet(tool, "changed");
  return tool.Write("releases.json", "[{\"From\":\"20240401\",\"To\":\"20250331\",\"Refdata\":\"changed\",\"Name\":\"2024/25\"},"
                                     "{\"From\":\"20230401\",\"To\":\"20240331\",\"Refdata\":\"" +
                                         SampleRefdata() + "\",\"Name\":\"2023/24\"}]");
}

struct Expected {
  std::string hrg;
  std::string release;  // empty: outside every release
};
// One entry for each record, a to d, with dates at the edges of the periods: 20240331 is the last
// day of 2023/24, 20240401 the first of 2024/25, 20230331 one day before either, and 20230401 the
// first of 2023/24. Both ends of a period thus count as inside it.
const Expected kExpected[] = {{"VB01Z", "2023/24"}, {"VB02Z", "2024/25"}, {"", ""}, {"VB01Z", "2023/24"}};

// Records a and d fall in 2023/24 and b in 2024/25, which gives the counts 2 and 1. Record c
// belongs to no release, so it shows up under the failures and not in either count.
void CheckSummary(const std::string& text, const std::string& field) {
  rapidjson::Document summary = Json(text);
  EXPECT_EQ(summary["Grouped"].GetUint64(), 3u);
  EXPECT_EQ(summary["Failed"].GetUint64(), 1u);
  // A fatal failure here leaves only this helper, and the calling test goes on; it keeps the lines
  // below from indexing a shorter array.
  ASSERT_EQ(summary["Releases"].Size(), 2u);
  EXPECT_STREQ(summary["Releases"][0]["Release"].GetString(), "2023/24");
  EXPECT_EQ(summary["Releases"][0]["Count"].GetUint64(), 2u);
  EXPECT_EQ(summary["Releases"][1]["Count"].GetUint64(), 1u);
  const auto& em = summary["Modes"][0];
  EXPECT_EQ(em["ErrorsByField"][0]["Field"].GetString(), field);
  EXPECT_STREQ(em["ErrorsByMessage"][0]["Message"].GetString(), "is outside every release");
}

TEST(GroupReleases, EachJsonLinesRecordUsesTheReleaseOfItsDate) {
  ToolRun tool;
  const std::string releases = TwoReleases(tool);
  // The closing brace is left off so that a record can add its own date to the episode, as b does;
  // the others close it with the brace that starts their ending.
  const std::string episode = R"({"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"])";
  // The date in the spell, or else in the first episode.
  const std::string input = tool.Write(
      "span.jsonl", R"({"Group":"EM","Spell":{"Id":"a","Arrival":"20240331","Episodes":[)" + episode + "}]}}\n" +
                        R"({"Group":"EM","Spell":{"Id":"b","Episodes":[)" + episode +
                        R"(,"Arrival":"20240401"}]}})" + "\n" +
                        R"({"Group":"EM","Spell":{"Id":"c","Arrival":"20230331","Episodes":[)" + episode + "}]}}\n" +
                        R"({"Group":"EM","Spell":{"Id":"d","Arrival":"20230401","Episodes":[)" + episode + "}]}}\n");
  // Three jobs must pick the same releases and add up to the same summary as one, so the summary
  // is read again in each round.
  for (const char* jobs : {"1", "3"}) {
    ToolResult run = tool.Run({"group", "--releases", releases, "--release-date-field", "Arrival", "--jobs", jobs,
                               "-q", "--summary-json", tool.Path("summary.json"), input});
    // Record c has no release and fails, which alone makes the status 1.
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i) {
      rapidjson::Document answer = Json(lines[i]);
      const Expected& expected = kExpected[i];
      // A record outside every release still gets an answer that carries its own id. Its release
      // is null rather than an empty string, and the error gives the date field and the value
      // found there, so there is no HRG to compare.
      if (expected.release.empty()) {
        EXPECT_TRUE(answer["Release"].IsNull());
        EXPECT_FALSE(answer["Success"].GetBool());
        EXPECT_STREQ(answer["Errors"][0]["Field"].GetString(), "Arrival");
        EXPECT_STREQ(answer["Errors"][0]["Value"].GetString(), "20230331");
        EXPECT_STREQ(answer["Id"].GetString(), "c");
        continue;
      }
      EXPECT_EQ(answer["Episodes"][0]["HRG"].GetString(), expected.hrg) << i;
      EXPECT_EQ(answer["Release"].GetString(), expected.release) << i;
    }
    CheckSummary(tool.Read(tool.Path("summary.json")), "Arrival");
  }
}

TEST(GroupReleases, EachCsvSpellUsesTheReleaseOfItsFirstRowsDate) {
  ToolRun tool;
  const std::string releases = TwoReleases(tool);
  const std::string input = tool.Write("span.csv",
                                       "SpellId,Id,Arrival,Age,AEPatGroup,Invest,Treat\n"
                                       "a,1,20240331,45,10,05,01\n"
                                       "b,1,20240401,45,10,05,01\n"
                                       "c,1,20230331,45,10,05,01\n"
                                       "d,1,20230401,45,10,05,01\n");
  // CSV names the date column with --release-date, where JSON Lines uses --release-date-field. The
  // column is also kept, so it appears in the output between the spell key and the HRG.
  ToolResult run = tool.Run({"group", "--releases", releases, "--release-date", "Arrival", "--mode", "EM", "--csv",
                             input, "--spell-key", "SpellId", "--keep", "Arrival", "-q", "--summary-json",
                             tool.Path("summary.json")});
  EXPECT_EQ(run.status, 1) << run.err;
  auto rows = ParseCsv(run.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Id", "SpellId", "Arrival", "HRG", "Success", "Spell_Success", "Errors",
                                               "Release"}));
  // Row 0 is the header, hence the shift by one; columns 3 and 7 are HRG and Release. For spell c
  // both cells are empty, as is its entry in kExpected, so no special case is needed as it is for
  // JSON.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i + 1][3], kExpected[i].hrg) << i;
    EXPECT_EQ(rows[i + 1][7], kExpected[i].release) << i;
  }
  EXPECT_EQ(rows[3][6], "spell Arrival: is outside every release '20230331'");
  CheckSummary(tool.Read(tool.Path("summary.json")), "Arrival");
}

TEST(GroupReleases, AFaultyReleasesFileIsNamedAndNothingIsGrouped) {
  ToolRun tool;
  const std::string sample = SampleRefdata();
  const std::string em = std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl";
  struct Case {
    std::string file;
    std::string message;
  };
  // Each file has one fault, and the message must point to it, counting releases from 1. In the
  // fifth, A ends on 20240331 and B starts that same day, so a single shared day is already an
  // overlap. In the sixth the periods only adjoin, 20240331 and then 20240401, which leaves the
  // repeated name as the fault.
  const Case cases[] = {
      {"{}", "a releases file is a JSON array"},
      {R"([{"From":"2023-04-01","To":"20240331","Refdata":")" + sample + "\"}]", "release 1: From and To are days"},
      {R"([{"From":"20240401","To":"20240331","Refdata":")" + sample + "\"}]", "From not after To"},
      {R"([{"From":"20230401","To":"20240331","Refdata":"nowhere"}])", "is not a directory"},
      {R"([{"From":"20230401","To":"20240331","Refdata":")" + sample + R"(","Name":"A"},)" +
           R"({"From":"20240331","To":"20250331","Refdata":")" + sample + R"(","Name":"B"}])",
       "the releases A and B both cover 20240331"},
      {R"([{"From":"20230401","To":"20240331","Refdata":")" + sample + R"(","Name":"A"},)" +
           R"({"From":"20240401","To":"20250331","Refdata":")" + sample + R"(","Name":"A"}])",
       "release 2: the name A is another release's too"},
  };
  for (const Case& c : cases) {
    const std::string file = tool.Write("releases.json", c.file);
    ToolResult run = tool.Run({"group", "--releases", file, "--release-date-field", "Arrival", em});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The file still holds the last faulty case, yet the message must be about the missing option.
  ToolResult noField = tool.Run({"group", "--releases", tool.Path("releases.json"), em});
  EXPECT_EQ(noField.status, 2);
  EXPECT_NE(noField.err.find("needs --release-date-field"), std::string::npos) << noField.err;
}

}  // namespace
}  // namespace tarrow::testing
