// `tarrow compare`: two reference sets that differ by known rows give
// exactly those changes and transitions, in both directions, for JSON Lines
// and CSV; a set compared with itself changes nothing.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <set>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

// A parse error is recorded together with the text but does not stop the test: the document goes
// back to the caller either way.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

// "OLD>NEW" -> count, for one mode of a compare summary.
std::map<std::string, uint64_t> Transitions(const rapidjson::Value& summary, const std::string& mode) {
  // The counts are assigned, not added up, so the map relies on a summary listing each old and new
  // pair once within a mode. A mode that the summary lacks gives an empty map, which then fails
  // against the expected moves.
  std::map<std::string, uint64_t> moves;
  for (const auto& entry : summary["Modes"].GetArray()) {
    if (entry["Mode"].GetString() != mode) continue;
    for (const auto& move : entry["Transitions"].GetArray())
      moves[std::string(move["Old"].GetString()) + ">" + move["New"].GetString()] = move["Count"].GetUint64();
  }
  return moves;
}

TEST(CompareCommand, KnownDifferencesGiveExactlyTheirChangesAndTransitions) {
  ToolRun tool;
  const std::string changed = ChangedSampleSet(tool, "changed");
  const std::string sample = SampleRefdata();
  struct Case {
    std::string before, after;
    uint64_t core, failing, grouped;
    std::map<std::string, uint64_t> moves;
  };
  // The numbers are core, failing and grouped, in that order. Four of the twelve records change in
  // both directions, 2 + 2 + 0 forwards and 1 + 0 + 3 back, but the split is not a mirror image:
  // forwards there are three moves to UZ01Z and only two records counted as newly failing.
  const Case cases[] = {
      {sample, changed, 2, 2, 0, {{"VB01Z>VB02Z", 1}, {"VB08Z>UZ01Z", 1}, {"VB05Z>UZ01Z", 1}, {"VB04Z>UZ01Z", 1}}},
      {changed, sample, 1, 0, 3, {{"VB02Z>VB01Z", 1}, {"UZ01Z>VB08Z", 1}, {"UZ01Z>VB05Z", 1}, {"UZ01Z>VB04Z", 1}}},
  };
  const std::string em = std::string(TARROW_SOURCE_DIR) + "/examples/em";
  for (const Case& c : cases) {
    for (const bool csv : {false, true}) {
      std::vector<std::string> args = {"compare", "--old", c.before, "--new", c.after, "--json", "-q",
                                       "-o", tool.Path(csv ? "changes.csv" : "changes.jsonl")};
      // CSV rows carry neither a mode nor a grouping into spells, so both come from options. The
      // JSON Lines requests name their own group.
      if (csv) args.insert(args.end(), {"--mode", "EM", "--spell-key", "SpellId", em + ".csv"});
      else args.push_back(em + ".jsonl");
      ToolResult run = tool.Run(args);
      ASSERT_EQ(run.status, 0) << run.err;
      rapidjson::Document summary = Json(run.out);
      EXPECT_EQ(summary["Records"].GetUint64(), 12u);
      EXPECT_EQ(summary["ChangedCoreHrg"].GetUint64(), c.core) << csv;
      EXPECT_EQ(summary["NewlyFailing"].GetUint64(), c.failing) << csv;
      EXPECT_EQ(summary["NewlyGrouped"].GetUint64(), c.grouped) << csv;
      EXPECT_EQ(summary["ChangedOtherOutputs"].GetUint64(), 0u);
      // The kinds of change are counted as disjoint, each record in one of them, so what is left
      // over is unchanged: 12 - 4 = 8 in both directions.
      EXPECT_EQ(summary["Unchanged"].GetUint64(), 12 - c.core - c.failing - c.grouped);
      EXPECT_EQ(Transitions(summary, "EM"), c.moves) << csv;

      // Exactly the changed records are written, with both answers.
      std::set<std::string> ids;
      if (csv) {
        auto rows = ParseCsv(tool.Read(tool.Path("changes.csv")));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].back(), "Change");
        // A changed record fills two rows, its old answer and then its new one. With four changed
        // records that makes 1 + 2 * 4 = 9 rows, the header included.
        EXPECT_EQ(rows.size(), 1 + 2 * (c.core + c.failing + c.grouped));
        for (size_t row = 1; row < rows.size(); ++row) {
          ids.insert(rows[row][1]);
          // Row 0 is the header, so the odd rows are the old answers and the even ones the new.
          // The marker stands in the last cell but one, just before the Change column.
          EXPECT_EQ(rows[row][rows[row].size() - 2], row % 2 == 1 ? "old" : "new");
        }
      } else {
        for (const std::string& line : Lines(tool.Read(tool.Path("changes.jsonl")))) {
          rapidjson::Document change = Json(line);
          ids.insert(change["New"]["Id"].GetString());
          EXPECT_STRNE(change["Old"]["Episodes"][0]["HRG"].GetString(), change["New"]["Episodes"][0]["HRG"].GetString());
        }
      }
      // The set folds the old and new row of a record into one id, so both formats and both
      // directions are held to the same four spells. The row and transition counts above catch a
      // record written twice in CSV.
      EXPECT_EQ(ids, (std::set<std::string>{"em-ct-resus", "em-ecg-only", "em-child-bloods", "em-adult-bloods"})) << csv;
    }
  }
}

TEST(CompareCommand, ASetAgainstItselfChangesNothingOnAnyNumberOfJobs) {
  ToolRun tool;
  std::string all;
  // The files are joined as they stand, so each has to end with a line end, or its last request
  // would run into the first of the next file. The directory order does not matter, because both
  // runs read the one joined file.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples"))
    if (entry.path().extension() == ".jsonl") all += tool.Read(entry.path().string());
  const std::string input = tool.Write("all.jsonl", all);
  std::string first;
  for (const char* jobs : {"1", "4"}) {
    ToolResult run = tool.Run({"compare", "--old", SampleRefdata(), "--new", SampleRefdata(), "--json", "-q",
                               "--jobs", jobs, "-o", tool.Path("changes.jsonl"), input});
    ASSERT_EQ(run.status, 0) << run.err;
    rapidjson::Document summary = Json(run.out);
    EXPECT_EQ(summary["Records"].GetUint64(), Lines(all).size());
    EXPECT_EQ(summary["Unchanged"].GetUint64(), Lines(all).size());
    // A mode is listed even when nothing in it moved. Without this count, an empty list of modes
    // would let the loop below pass with nothing checked.
    EXPECT_EQ(summary["Modes"].Size(), 7u);
    for (const auto& mode : summary["Modes"].GetArray()) EXPECT_EQ(mode["Transitions"].Size(), 0u);
    EXPECT_EQ(tool.Read(tool.Path("changes.jsonl")), "");
    // The first pass stores its summary and is compared with itself; the pass with four jobs is
    // the real comparison, byte for byte with what one job printed.
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first);
  }
}

TEST(CompareCommand, UsageMistakesAreNamed) {
  ToolRun tool;
  const std::string em = std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case is complete except for one mistake, so that the message can come from that mistake
  // alone. All of them must end with status 2, whether the fault lies in the options or in an
  // input that cannot be opened.
  const Case cases[] = {
      {{"compare", "--new", SampleRefdata(), em}, "--old is required"},
      {{"compare", "--old", SampleRefdata(), "--new", SampleRefdata(), "--mode", "XX", em}, "unknown mode 'XX'"},
      {{"compare", "--old", SampleRefdata(), "--new", SampleRefdata(), tool.Path("missing.jsonl")}, "cannot open"},
  };
  for (const Case& c : cases) {
    ToolResult run = tool.Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find("tarrow compare: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tarrow::testing
