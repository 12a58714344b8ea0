// `tarrow group --csv`: rows become requests (consecutive rows of one spell
// key together), and every input row comes back as one output row, failed
// rows included.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;

// A missing name fails the test but still returns 0, an index that is valid in any table with a
// header cell, so the caller can go on and report its other checks. An empty table makes at()
// throw.
size_t Column(const Table& table, const std::string& name) {
  for (size_t i = 0; i < table.at(0).size(); ++i)
    if (table[0][i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// Looks at the first line only, so a file is taken to hold one mode throughout. Text that is not a
// JSON object, or has no Group, gives an empty mode.
std::string GroupOf(const std::string& jsonLines) {
  rapidjson::Document request;
  request.Parse(jsonLines.substr(0, jsonLines.find('\n')).c_str());
  return request.IsObject() && request.HasMember("Group") ? request["Group"].GetString() : "";
}

// Each example extract groups row for row as its JSON Lines twin does.
TEST(GroupCsv, EveryExampleExtractMatchesItsJsonLines) {
  ToolRun tool;
  // Counts the pairs compared, so that the test fails rather than passing with nothing checked
  // when the directory holds no extract with a twin.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TARROW_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".csv") continue;
    std::filesystem::path twin = entry.path();
    twin.replace_extension(".jsonl");
    if (!std::filesystem::exists(twin)) continue;
    ++files;
    const std::string mode = GroupOf(tool.Read(twin.string()));
    ToolResult csv = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", mode, "--csv",
                               entry.path().string(), "--spell-key", "SpellId"});
    ToolResult json = tool.Run({"group", "--refdata", SampleRefdata(), twin.string()});
    // The statuses are compared with each other and not with 0, because an example may hold
    // records that fail. Such a record has to fail in both forms.
    EXPECT_EQ(csv.status, json.status) << entry.path() << csv.err;
    Table rows = ParseCsv(csv.out);
    ASSERT_FALSE(rows.empty()) << entry.path();
    const size_t hrg = Column(rows, "HRG");
    const size_t success = Column(rows, "Success");
    const size_t spellSuccess = Column(rows, "Spell_Success");
    // Runs on over all answers of the file, starting below the header. If the first spell has two
    // episodes and the second three, they are checked against rows 1 to 2 and 3 to 5.
    size_t row = 1;
    for (const auto& line : Lines(json.out)) {
      rapidjson::Document response;
      response.Parse(line.c_str());
      for (const auto& episode : response["Episodes"].GetArray()) {
        ASSERT_LT(row, rows.size()) << entry.path();
        // An episode that was not given an HRG has no such member in JSON; in CSV the cell is
        // there but empty.
        std::string expectedHrg = episode.HasMember("HRG") ? episode["HRG"].GetString() : "";
        EXPECT_EQ(rows[row][hrg], expectedHrg) << entry.path() << " row " << row;
        EXPECT_EQ(rows[row][success], episode["Success"].GetBool() ? "true" : "false") << entry.path();
        // The success of the spell is repeated on each of its rows, beside the episode's own.
        EXPECT_EQ(rows[row][spellSuccess], response["Success"].GetBool() ? "true" : "false") << entry.path();
        ++row;
      }
    }
    // The check inside the loop catches too few rows, this one too many: after the last episode no
    // output row may be left.
    EXPECT_EQ(row, rows.size()) << entry.path();
  }
  EXPECT_GT(files, 0);
}

// Numbered columns and ";" lists give the same request; quoting carries
// separators and line ends inside a cell.
TEST(GroupCsv, ArrayColumnsInEitherFormAndQuotedCells) {
  ToolRun tool;
  // Invest_2 stands before Invest_1 on purpose: codes are ordered by the number in the column
  // name, not by position, so 05 and 01 are sent as 01, 05. The other file gives that order
  // directly, with a space after the semicolon and CRLF line ends, neither of which may reach the
  // codes.
  const std::string numbered = tool.Write("numbered.csv",
                                          "Id,Age,AEPatGroup,Invest_2,Invest_1,Treat_1\n"
                                          "1,51,60,05,01,05\n");
  const std::string listed = tool.Write("listed.csv",
                                        "Id,Age,AEPatGroup,Invest,Treat\r\n"
                                        "1,51,60,\"01; 05\",05\r\n");
  ToolResult a = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", numbered});
  ToolResult b = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", listed});
  EXPECT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_EQ(a.out, b.out);
  // If the plug-in cannot be prepared the text stays empty, which does not parse to an object, and
  // the assertion below ends the test before a member is read.
  const std::string expected = PluginHost::Get().Prepare(SampleRefdata())
                                   ? PluginHost::Get().Process(
                                         R"({"Group":"EM","Spell":{"Id":"1","Episodes":[{"Id":"1","Age":"51","AEPatGroup":"60","Invest":["01","05"],"Treat":["05"]}]}})")
                                   : "";
  rapidjson::Document response;
  response.Parse(expected.c_str());
  ASSERT_TRUE(response.IsObject());
  // Without a spell key or kept columns the HRG follows directly after the Id, hence cell 1 of row
  // 1.
  EXPECT_EQ(ParseCsv(a.out).at(1).at(1), response["Episodes"][0]["HRG"].GetString());

  // An Id holding a comma, a quote and a line end comes back intact.
  const std::string quoted = tool.Write("quoted.csv", "Id,Age,AEPatGroup,Invest\n\"x,\"\"y\"\"\nz\",51,60,01\n");
  ToolResult c = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", quoted});
  Table rows = ParseCsv(c.out);
  // The line end inside the quoted Id must not split the record, in the input or in the output:
  // one header and one row, though the text has more lines.
  ASSERT_EQ(rows.size(), 2u) << c.out;
  EXPECT_EQ(rows[1][0], "x,\"y\"\nz");
}

TEST(GroupCsv, BadRowsAreReportedAndWrittenAsFailedRows) {
  ToolRun tool;
  const std::string path = tool.Write("spells.csv",
                                      "Stay,Id,Age,AEPatGroup,Invest\n"
                                      "s1,1,45,10,05\n"
                                      "s2,1,62,60\n"  // one column short: fails its whole spell
                                      "s2,2,62,60,02\n"
                                      "\n"
                                      ",,,,\n"
                                      "s3,1,30,40,02\n");
  ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path,
                                "--spell-key", "Stay", "--jobs", "2"});
  // One failed spell is enough for status 1, even though the other two are grouped and written.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("spells.csv:3: 4 columns where the header has 5"), std::string::npos) << result.err;
  // Records are spells, not rows: s1, s2 and s3 make three, and s2 fails as a whole because one of
  // its two rows is short.
  EXPECT_NE(result.err.find("3 records, 2 grouped, 0 no HRG, 1 failed"), std::string::npos) << result.err;
  // The empty line and the row of nothing but commas both count as blank. Neither starts a spell
  // or gives an output row.
  EXPECT_NE(result.err.find("2 blank lines skipped"), std::string::npos) << result.err;
  Table rows = ParseCsv(result.out);
  // The header and the four rows that hold data. The rows of the failed spell are kept, in their
  // places, so the output can still be matched with the input.
  ASSERT_EQ(rows.size(), 5u) << result.out;
  const size_t success = Column(rows, "Success");
  const size_t errors = Column(rows, "Errors");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"s1", "true"}, {"s2", "false"}, {"s2", "false"}, {"s3", "true"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i + 1][1], expected[i].first);
    EXPECT_EQ(rows[i + 1][success], expected[i].second) << rows[i + 1][errors];
  }
  EXPECT_EQ(rows[2][errors], "4 columns where the header has 5");
  EXPECT_EQ(rows[3][errors], "not grouped: line 3 of this spell is malformed");

}

TEST(GroupCsv, KeptColumnsAndTheKeyAreWrittenAndOtherDelimitersRead) {
  ToolRun tool;
  const std::string path = tool.Write("kept.csv",
                                      "Stay,Id,Age,AEPatGroup,Invest,Ward,Note\n"
                                      "s1,1,45,10,05,W2,\"first, of two\"\n"
                                      "s1,2,45,10,05,W3,\n");
  ToolResult kept = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path, "--spell-key",
                              "Stay", "--keep", "Note,Ward,Stay"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  Table rows = ParseCsv(kept.out);
  ASSERT_EQ(rows.size(), 3u) << kept.out;
  // Kept columns follow the order given to --keep, Note before Ward, and not that of the file.
  // Stay is already written as the spell key, so naming it again does not add a second column.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Id", "Stay", "Note", "Ward", "HRG", "Success", "Spell_Success",
                                               "Errors"}));
  EXPECT_EQ(rows[1][2], "first, of two");
  EXPECT_EQ(rows[2][3], "W3");
  EXPECT_EQ(kept.err.find("ignored"), std::string::npos) << "kept columns are the user's own";
  // Without --keep they are ignored, named once in a warning.
  ToolResult sent = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path});
  // This run has no --spell-key, so Stay is an ignored column like the others. The names are
  // listed in header order.
  EXPECT_NE(sent.err.find("columns not among the input fields of EM, ignored: Stay, Ward, Note"), std::string::npos)
      << sent.err;

  // ";" and tab separate cells as "," does, in the output too.
  const std::string comma = "Id,Age,AEPatGroup,Invest,Treat\n1,51,60,01,05\n2,45,10,05,01\n";
  ToolResult expected =
      tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", tool.Write("comma.csv", comma)});
  for (const std::string& delimiter : {std::string(";"), std::string("\t")}) {
    std::string input = comma;
    // Swapping each comma is enough only because no cell of this table holds one, and because no
    // cell has a list of codes, whose semicolons would clash with the first delimiter. The
    // expected output below is converted in the same way.
    std::replace(input.begin(), input.end(), ',', delimiter[0]);
    std::string output = expected.out;
    std::replace(output.begin(), output.end(), ',', delimiter[0]);
    ToolResult result = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv",
                                  tool.Write("other.csv", input), "--delimiter", delimiter});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, output);
  }
}

TEST(GroupCsv, HeadersThatCannotBeMappedAreRefused) {
  ToolRun tool;
  struct Case {
    std::string header;
    std::vector<std::string> extra;
    std::string message;
  };
  // The files consist of a header alone, so each refusal comes from the header and not from a row.
  // The third case mixes the two ways of giving a code array, which are accepted only one at a
  // time.
  const std::vector<Case> cases = {
      {"Id,Age,Age,AEPatGroup", {}, "columns named more than once: Age"},
      {"Id,Invest_1,Age,Invest_1", {}, "columns named more than once: Invest_1"},
      {"Id,Invest,Age,Invest_1", {}, "code arrays given both as one column and as numbered columns: Invest"},
      {"Id,Age,AEPatGroup", {"--keep", "Ward"}, "the column Ward given to --keep is not in the header"},
      {"Id,Age,AEPatGroup", {"--spell-key", "Stay"}, "the spell key column Stay is not in the header"},
  };
  for (const auto& c : cases) {
    const std::string path = tool.Write("bad.csv", c.header + "\n");
    std::vector<std::string> args = {"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolResult result = tool.Run(args);
    EXPECT_EQ(result.status, 2) << c.header;
    // Nothing may be written before the refusal, not even an output header.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("tarrow group: " + path + ": " + c.message), std::string::npos) << result.err;
  }
}

// Several inputs are grouped in order, one after another, as if joined, and
// a key met again after other keys is named.
TEST(GroupCsv, SeveralInputsInOrderAndAKeyThatComesBack) {
  ToolRun tool;
  const std::string header = "Stay,Id,Age,AEPatGroup,Invest\n";
  const std::string a = tool.Write("a.csv", header + "s1,1,45,10,05\ns2,1,62,60,02\ns1,2,30,40,02\n");
  const std::string b = tool.Write("b.csv", header + "s3,1,45,10,05\n");
  const std::string both = tool.Write("both.csv", header + "s1,1,45,10,05\ns2,1,62,60,02\ns1,2,30,40,02\n"
                                                           "s3,1,45,10,05\n");
  for (const char* jobs : {"1", "3"}) {
    ToolResult joined = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--spell-key", "Stay",
                                  "--jobs", jobs, "--csv", a, b});
    ToolResult single = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--spell-key", "Stay",
                                  "--jobs", jobs, "--csv", both});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, single.out);
    // One header and four rows: the header of the second input is read for its columns and not
    // passed on as data or written again.
    EXPECT_EQ(ParseCsv(joined.out).size(), 5u);
    EXPECT_NE(joined.err.find("tarrow: " + a + ":4: the spell key s1 appears again after other keys"),
              std::string::npos)
        << joined.err;
    // Four rows with the keys s1, s2, s1, s3 make four records. The returning key is warned about
    // but does not fail the run, whose status is 0.
    EXPECT_NE(joined.err.find("4 records, 4 grouped"), std::string::npos) << joined.err;
  }
  // An input without a column the mode requires is refused before anything is written.
  const std::string other = tool.Write("other.csv", "Age,AEPatGroup,Invest\n45,10,05\n");
  ToolResult mismatch =
      tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", b, other});
  // The sound input comes first and still nothing is written, so the headers of all inputs have to
  // be checked before the first row is answered.
  EXPECT_EQ(mismatch.status, 2);
  EXPECT_NE(mismatch.err.find(other + ": no column for the fields that mode EM requires: Id"), std::string::npos)
      << mismatch.err;
  EXPECT_EQ(mismatch.out, "");

  // JSON Lines files, likewise.
  const std::string em = R"({"Group":"EM","Spell":{"Id":"x","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10"}]}})";
  const std::string nrd = R"({"Group":"NRD","Spell":{"Id":"y","Episodes":[{"Id":"1"}]}})";
  ToolResult lines = tool.Run({"group", "--refdata", SampleRefdata(), tool.Write("1.jsonl", em + "\n"),
                               tool.Write("2.jsonl", nrd + "\n{\n"), "--jobs", "2", "--allow-failures"});
  // The answers follow the order of the files, also across a change of mode, and the unreadable
  // last line keeps its place as an empty object.
  EXPECT_EQ(lines.out, SampleAnswer(em) + "\n" + SampleAnswer(nrd) + "\n{}\n");
  EXPECT_NE(lines.err.find(tool.Path("2.jsonl") + ":2:"), std::string::npos) << lines.err;
}

TEST(GroupCsv, EveryNumberAndKindOfJobsWritesWhatOneJobWrites) {
  ToolRun tool;
  std::string extract = "Stay,Id,Age,AEPatGroup,Invest,Treat\n";
  // Makes 4000 spells of three rows each, with ages running from 0 to 129: i = 7 gives stay s2,
  // episode 2, age 7. A spell divided between two jobs would change the answers.
  for (int i = 0; i < 12000; ++i)
    extract += "s" + std::to_string(i / 3) + "," + std::to_string(i % 3 + 1) + "," + std::to_string(i % 130) +
               ",10,05;02,01\n";
  const std::string path = tool.Write("many.csv", extract);
  ToolResult one = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path, "--spell-key",
                             "Stay", "--jobs", "1"});
  EXPECT_EQ(ParseCsv(one.out).size(), 12001u);
  // The first element names std::pair so that the type of the list can be deduced; the second then
  // needs only braces.
  for (const auto& [jobs, kind] : {std::pair{"4", "threads"}, {"4", "processes"}}) {
    ToolResult many = tool.Run({"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", path, "--spell-key",
                                "Stay", "--jobs", jobs, "--job-kind", kind});
    EXPECT_EQ(one.status, many.status) << kind;
    // Compared as a plain condition, since EXPECT_EQ would print both outputs, 12001 rows each,
    // when they differ.
    EXPECT_TRUE(one.out == many.out) << kind;
  }
}

}  // namespace
}  // namespace tarrow::testing
