// `tarrow group --summary-json` and `--summary`: the run summary is the same
// whichever form the records come in and however many jobs of either kind
// group them, holds the figures of a known file, and the report page embeds
// everything it needs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <filesystem>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

// A text that does not parse is a test failure showing that text, yet the document is still
// returned, since an ASSERT cannot be used in a function that returns a value. Callers index the
// result at once, so they count on JSON of the expected shape.
rapidjson::Document Json(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

// Takes the mode from the first request alone: a first line of {"Group":"EM",...} gives "EM". The
// CSV runs need it because their mode comes from --mode. It stands for the whole file only while
// each example keeps to one mode, which the test checks further down by the size of Modes. A text
// with no line feed is parsed whole.
std::string ModeOf(const std::string& jsonLines) {
  rapidjson::Document request = Json(jsonLines.substr(0, jsonLines.find('\n')));
  return request["Group"].GetString();
}

TEST(GroupSummary, EveryExampleGivesOneSummaryInEitherFormAndOnAnyJobs) {
  ToolRun tool;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".jsonl") continue;
    std::filesystem::path csv = entry.path();
    csv.replace_extension(".csv");
    const std::string mode = ModeOf(tool.Read(entry.path().string()));
    const std::vector<std::string> lines = {entry.path().string()};
    const std::vector<std::string> rows = {"--mode", mode, "--csv", csv.string(), "--spell-key", "SpellId"};
    // Every call writes the same two scratch files, so the summary is handed back as text before
    // the next run replaces it. --allow-failures keeps the status at 0 for examples that hold
    // failing records.
    auto summaryOf = [&](std::vector<std::string> input, std::vector<std::string> jobs) {
      std::vector<std::string> args = {"group", "--refdata", SampleRefdata(), "-q", "--allow-failures", "-o",
                                       tool.Path("out"), "--summary-json", tool.Path("summary.json")};
      args.insert(args.end(), input.begin(), input.end());
      args.insert(args.end(), jobs.begin(), jobs.end());
      ToolResult result = tool.Run(args);
      EXPECT_EQ(result.status, 0) << result.err;
      return tool.Read(tool.Path("summary.json"));
    };
    // The single-job run is the yardstick. Summaries are compared as text, so the order of their
    // lists and their layout must agree as well as the figures.
    const std::string first = summaryOf(lines, {"--jobs", "1"});
    EXPECT_EQ(summaryOf(lines, {"--jobs", "3", "--job-kind", "processes"}), first) << entry.path();
    const std::string fromRows = summaryOf(rows, {"--jobs", "1"});
    EXPECT_EQ(summaryOf(rows, {"--jobs", "2"}), fromRows) << csv;
    // A CSV twin holds every spell that rows can give (not a spell of no
    // episodes, nor one longer than a request may be).
    if (Json(fromRows)["Records"] == Json(first)["Records"]) EXPECT_EQ(fromRows, first) << csv;
    rapidjson::Document summary = Json(first);
    // Each line of the example is one record, and each record counts in exactly one of Grouped,
    // NoHrg and Failed. A record dropped or counted twice would break one of the two sums.
    const uint64_t records = summary["Records"].GetUint64();
    EXPECT_EQ(records, Lines(tool.Read(entry.path().string())).size()) << entry.path();
    EXPECT_EQ(summary["Grouped"].GetUint64() + summary["NoHrg"].GetUint64() + summary["Failed"].GetUint64(), records);
    // An ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(summary["Modes"].Size(), 1u);
    EXPECT_EQ(summary["Modes"][0]["Mode"].GetString(), mode);
  }
}

TEST(GroupSummary, TheEmergencyExamplesGiveTheirKnownFigures) {
  ToolRun tool;
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "-q", "--allow-failures", "-o",
                                tool.Path("out"), "--summary-json", tool.Path("summary.json"),
                                std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl"});
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document summary = Json(tool.Read(tool.Path("summary.json")));
  // Nine answers succeed; one of them, with no matching pair, has UZ01Z and no
  // errors, so it found no HRG; three have errors.
  EXPECT_EQ(summary["Grouped"].GetUint64(), 8u);
  // The three figures cover all twelve records: 8 + 1 + 3.
  EXPECT_EQ(summary["NoHrg"].GetUint64(), 1u);
  EXPECT_EQ(summary["Failed"].GetUint64(), 3u);
  const auto& em = summary["Modes"][0];
  // Shows the head of a list as name=count, such as "V=8", so one comparison checks both. It looks
  // at entry 0 only, so the expected values below also depend on the order in which the summary
  // lists its entries.
  auto first = [](const rapidjson::Value& list, const char* name) {
    return std::string(list[0][name].GetString()) + "=" + std::to_string(list[0]["Count"].GetUint64());
  };
  EXPECT_EQ(first(em["Hrgs"], "Hrg"), "UZ01Z=4");
  EXPECT_EQ(first(em["Chapters"], "Chapter"), "V=8");
  EXPECT_EQ(first(em["ErrorsByField"], "Field"), "Invest=2");
  EXPECT_EQ(first(em["ErrorsByMessage"], "Message"), "is blank=3");
  // A single entry that counts all 12 records means that every spell in the file has the same
  // number of episodes.
  EXPECT_EQ(em["EpisodesPerSpell"].Size(), 1u);
  EXPECT_EQ(em["EpisodesPerSpell"][0]["Count"].GetUint64(), 12u);
}

TEST(GroupSummary, TheReportPageEmbedsTheLibraryAndTheSummaryAndNeedsTheLibrary) {
  ToolRun tool;
  const std::string em = std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl";
  const std::string library = tool.Write("chart.js", "window.Chart = function () {}; /* </script> inside */");
  // Set in the test's own environment, which the tool inherits when Run starts it.
  setenv("TARROW_CHART_JS", library.c_str(), 1);
  ToolResult made = tool.Run({"group", "--refdata", SampleRefdata(), "-q", "--allow-failures", "-o", tool.Path("out"),
                              "--summary", tool.Path("report.html"), em});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string page = tool.Read(tool.Path("report.html"));
  EXPECT_NE(page.find("window.Chart = function () {}; /* <\\/script> inside */"), std::string::npos);
  EXPECT_NE(page.find("\"Grouped\": 8"), std::string::npos);
  // The policy forbids the page to load anything by default, and the lack of any src attribute
  // shows that it does not try: library and figures are both inline.
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);

  // With the library unreadable the run must be refused before it creates anything, so neither the
  // answers nor the page may exist afterwards.
  setenv("TARROW_CHART_JS", tool.Path("no-such-library.js").c_str(), 1);
  ToolResult missing = tool.Run({"group", "--refdata", SampleRefdata(), "-q", "-o", tool.Path("never"), "--summary",
                                 tool.Path("never.html"), em});
  // Cleared as soon as the run is over, so that later tests in this process do not pass the
  // missing path on to their tools.
  unsetenv("TARROW_CHART_JS");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the charting library " + tool.Path("no-such-library.js")),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("libjs-chart.js"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tool.Path("never")));
  EXPECT_FALSE(std::filesystem::exists(tool.Path("never.html")));
}

TEST(GroupSummary, ASummaryNamedAsAnInputIsRefused) {
  ToolRun tool;
  // Works on a scratch copy, so that a tool that did overwrite its input would spoil the copy and
  // leave the example whole. The last check compares the two to show that the refusal came before
  // any write.
  const std::string input = tool.Write("em.jsonl", tool.Read(std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl"));
  ToolResult run = tool.Run({"group", "--refdata", SampleRefdata(), "-q", "--summary-json", input, input});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the summary " + input + " is the input"), std::string::npos) << run.err;
  EXPECT_EQ(tool.Read(input), tool.Read(std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl"));
}

}  // namespace
}  // namespace tarrow::testing
