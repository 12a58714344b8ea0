// The host core's conventions, on a small schema written here: columns to
// requests, answers to columns, and the outcome of an answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Outcome.h"
#include "host/SchemaModel.h"
#include "host/TableRows.h"

namespace tarrow::host {
namespace {

// APC has a required field, an optional one and a code array, plus both spell and episode output;
// EM hides its spell output and has one field each way. The expected texts below depend on these
// names and on their order.
const char* kSchema = R"({"SpellEpisode":{"Modes":[
  {"Name":"APC","HideSpellOutput":false,
   "InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"},{"Name":"Age","Type":"string"},
                         {"Name":"Diagnosis","Type":"stringarray"}],
   "OutputSpellFields":[{"Name":"Id"},{"Name":"HRG","Type":"string"}],
   "OutputEpisodeFields":[{"Name":"Id"},{"Name":"HRG","Type":"string"},{"Name":"UnbundledHRG","Type":"stringarray"}]},
  {"Name":"EM","HideSpellOutput":true,"InputEpisodeFields":[{"Name":"Id"}],"OutputEpisodeFields":[{"Name":"HRG"}]}]}})";

// Each test gets a new fixture with its own parsed schema. A failed ASSERT in SetUp keeps the test
// body from running, so Apc() is not called on a schema that did not parse.
class HostCore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(schema_.Parse(kSchema, error)) << error;
  }
  const ModeSchema& Apc() { return *schema_.Find("APC"); }
  SchemaModel schema_;
};

TEST_F(HostCore, ModeNamesIgnoreLetterCase) {
  std::string error;
  // Addresses are compared, not contents: the parsed name has to lead to the very ModeSchema that
  // Find returns.
  EXPECT_EQ(schema_.ParseModeName("apc", error), &Apc());
  EXPECT_EQ(schema_.ParseModeName("Em", error), schema_.Find("EM"));
  EXPECT_EQ(schema_.ParseModeName("APX", error), nullptr);
  // The message repeats the name as typed and lists the modes in schema order.
  EXPECT_EQ(error, "unknown mode 'APX' (the plug-in offers APC, EM)");
}

TEST_F(HostCore, RowsBecomeRequestsOnePerSpell) {
  struct Case {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    ColumnOptions options;
    std::vector<std::string> requests;
  };
  // Without a key column each row is a spell and its Id comes from the row's Id, as in the first
  // two cases. With key S the spell takes the value of S: the rows (a,1) and (a,2) give one
  // request with Id "a" and two episodes. The key " " counts as blank but is sent as it stands.
  const std::vector<Case> cases = {
      // Numbered columns in code order whatever their order in the header; trailing blanks dropped.
      {{"Id", "Diagnosis_2", "Diagnosis_1", "Diagnosis_3"},
       {{"1", "I10X", "J181", ""}},
       {},
       {R"({"Group":"APC","Spell":{"Id":"1","Episodes":[{"Id":"1","Diagnosis":["J181","I10X"]}]}})"}},
      // One cell of ";"-separated codes, trimmed; an empty cell is left out; a kept column is not sent.
      {{"Id", "Age", "Diagnosis", "Ward"},
       {{"1", "", " J181 ; I10X", "W1"}},
       {"", {"Ward"}, ','},
       {R"({"Group":"APC","Spell":{"Id":"1","Episodes":[{"Id":"1","Diagnosis":["J181","I10X"]}]}})"}},
      // Consecutive rows sharing a key form one spell; a blank key is a spell of its own.
      {{"S", "Id"},
       {{"a", "1"}, {"a", "2"}, {"", "3"}, {"", "4"}, {" ", "5"}},
       {"S", {}, ','},
       {R"({"Group":"APC","Spell":{"Id":"a","Episodes":[{"Id":"1"},{"Id":"2"}]}})",
        R"({"Group":"APC","Spell":{"Id":"","Episodes":[{"Id":"3"}]}})",
        R"({"Group":"APC","Spell":{"Id":"","Episodes":[{"Id":"4"}]}})",
        R"({"Group":"APC","Spell":{"Id":" ","Episodes":[{"Id":"5"}]}})"}},
  };
  // The last argument, "t", is the label that opens each message and warning in the tests below.
  for (const auto& c : cases) {
    TableRequests built = BuildTableRequests({c.columns, c.rows}, Apc(), c.options, "t");
    ASSERT_TRUE(built.status.ok()) << built.status.message();
    EXPECT_EQ(built.requests, c.requests);
  }
}

TEST_F(HostCore, ColumnsThatCannotBeMappedAreRefusedByName) {
  struct Case {
    std::vector<std::string> columns;
    ColumnOptions options;
    std::string message;
  };
  // Column names are matched with their letter case, unlike mode names: "id" is refused, with Id
  // offered as the likely meaning. Diagnosis_01 reads as number 1, so beside Diagnosis_1 it is a
  // repeat and not a second code.
  const std::vector<Case> cases = {
      {{"Id", "Age", "Age"}, {}, "t: columns named more than once: Age"},
      {{"Id", "Diagnosis", "Diagnosis_1"}, {}, "t: code arrays given both as one column and as numbered columns: Diagnosis"},
      {{"Id"}, {"SpellId", {}, ','}, "t: the spell key column SpellId is not in the header"},
      {{"Id"}, {"", {"Ward"}, ','}, "t: the column Ward given to --keep is not in the header"},
      // A misspelt column would silently shift codes or drop a field.
      {{"Id", "Diagnsis_1", "Diagnosis_2"}, {}, "t: unknown columns: Diagnsis_1 (did you mean Diagnosis_1?)"},
      {{"id", "age"}, {}, "t: unknown columns: id (did you mean Id?), age (did you mean Age?)"},
      {{"Id", "Diagnosis_2", "Diagnosis_3"}, {}, "t: numbered columns with a gap: Diagnosis_2 is given without Diagnosis_1"},
      {{"Id", "Diagnosis_1", "Diagnosis_01"}, {}, "t: numbered columns with a gap: Diagnosis_01 gives code 1 again"},
      {{"Age"}, {}, "t: no column for the fields that mode APC requires: Id"},
  };
  for (const auto& c : cases) {
    // The table has no rows, so each refusal has to come from the header alone.
    TableRequests built = BuildTableRequests({c.columns, {}}, Apc(), c.options, "t");
    EXPECT_FALSE(built.status.ok());
    EXPECT_EQ(built.status.message(), c.message);
    // A refused table yields no layout, so callers must check the status before they dereference
    // it for FlattenTableAnswers.
    EXPECT_EQ(built.layout, nullptr);
  }
  // Rows are counted from 1 without the header: the second data row, with one cell for two
  // columns, is reported as row 2.
  TableRequests ragged = BuildTableRequests({{"Id", "Age"}, {{"1", "2"}, {"2"}}}, Apc(), {}, "t");
  EXPECT_EQ(ragged.status.message(), "t: row 2 has 1 cells where the table has 2 columns");
}

TEST_F(HostCore, OtherColumnsAndBlankKeysAreNamedOnceInAWarning) {
  // Two blank keys and one "a" make three spells. Ward and Sx are neither input fields, nor the
  // key, nor kept, so they are the two named as ignored; S and Note have a role and stay out of
  // the warning.
  Table table{{"S", "Id", "Ward", "Note", "Sx"}, {{"", "1", "", "", ""}, {"", "2", "", "", ""}, {"a", "3", "", "", ""}}};
  TableRequests built = BuildTableRequests(table, Apc(), {"S", {"Note"}, ','}, "t");
  ASSERT_TRUE(built.status.ok()) << built.status.message();
  // Ignored columns share one warning and blank keys another, in that order, however many rows are
  // affected.
  EXPECT_EQ(built.warnings, (std::vector<std::string>{"t: columns not among the input fields of APC, ignored: Ward, Sx",
                                                      "t: 2 rows have a blank spell key S; each is a spell of its own"}));
  EXPECT_EQ(built.requests.size(), 3u);
  EXPECT_EQ(built.requests[0], R"({"Group":"APC","Spell":{"Id":"","Episodes":[{"Id":"1"}]}})");
}

TEST_F(HostCore, AnswersBecomeOneRowPerInputRow) {
  // Both rows have the key "a", so they form one spell with one request, and the single answer
  // below has to fill two rows.
  Table table{{"S", "Id", "Ward"}, {{"a", "1", "W1"}, {"a", "2", "W2"}}};
  TableRequests built = BuildTableRequests(table, Apc(), {"S", {"Ward"}, ','}, "t");
  ASSERT_TRUE(built.status.ok());
  const std::string answer =
      R"({"Success":false,"Errors":[{"Field":"SEX","Message":"is inconsistent in spell"}],"Id":"a","HRG":"UZ01Z",)"
      R"("Episodes":[{"Id":"1","Success":true,"HRG":"FZ18E","UnbundledHRG":["VC04Z*12","XD01Z"]},)"
      R"({"Id":"2","Success":false,"Errors":[{"Field":"Age","Index":"0","Message":"is invalid","Value":"x"}]}]})";
  // The layout and the spells come from the same build as the request, and the list holds one
  // answer for that one request. The table is passed again because key and kept columns are copied
  // from it, not from the answer.
  TableColumns out = FlattenTableAnswers(*built.layout, table, built.spells, {answer});
  // Id, key and kept columns lead, then episode output, then spell output under the prefix Spell_,
  // then the success flags and the errors. The prefix keeps the two HRG columns apart.
  EXPECT_EQ(out.names, (std::vector<std::string>{"Id", "S", "Ward", "HRG", "UnbundledHRG", "Spell_HRG", "Success",
                                                  "Spell_Success", "Errors"}));
  // Cells are held by column, then by row. Episode 2 has no HRG, so its cell is blank, while the
  // spell's UZ01Z is repeated on both rows. Array items are joined with ";". A spell error appears
  // on each row behind "spell ", and an episode's own error follows after " | " with its index in
  // brackets and its value in quotes.
  const std::vector<std::vector<std::string>> cells = {
      {"1", "2"}, {"a", "a"}, {"W1", "W2"}, {"FZ18E", ""}, {"VC04Z*12;XD01Z", ""}, {"UZ01Z", "UZ01Z"},
      {"true", "false"}, {"false", "false"},
      {"spell SEX: is inconsistent in spell",
       "spell SEX: is inconsistent in spell | Age[0]: is invalid 'x'"}};
  EXPECT_EQ(out.cells, cells);
  // Both rows carry error text, yet the count of failures is one.
  EXPECT_EQ(out.counts.failed(), 1u);

  // An empty object is valid JSON but answers no episode. Each of the two rows still gets a cell,
  // with the reason in the last column, Errors.
  TableColumns unusable = FlattenTableAnswers(*built.layout, table, built.spells, {"{}"});
  EXPECT_EQ(unusable.cells.back(), (std::vector<std::string>(2, "the plug-in could not use the request")));
}

TEST(Outcome, EveryAnswerIsGroupedNoHrgOrFailed) {
  struct Case {
    const char* answer;
    Outcome outcome;
  };
  // Errors come first: an episode with an error makes the answer failed even where the top-level
  // "Success" is true and an HRG is present. Next the spell's HRG decides; without one, a single
  // episode lacking an HRG is enough for "no HRG". The code UZ01Z counts as having no HRG at
  // either level.
  const std::vector<Case> cases = {
      {R"({"Success":true,"Id":"a","Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z"}]})", Outcome::kGrouped},
      {R"({"Success":true,"Id":"a","HRG":"FZ18E","Episodes":[{"Id":"1","Success":true,"HRG":"FZ18E"}]})",
       Outcome::kGrouped},
      // The spell's HRG decides where there is one.
      {R"({"Success":true,"Id":"a","HRG":"UZ01Z","Episodes":[{"Id":"1","Success":true,"HRG":"UZ01Z"}]})",
       Outcome::kNoHrg},
      // No row grouped it: "Success" false, but no error.
      {R"({"Success":false,"Id":"a","Episodes":[{"Id":"1","Success":false,"HRG":"UZ01Z"}]})", Outcome::kNoHrg},
      // An absent HRG on any day.
      {R"({"Success":true,"Id":"a","Episodes":[{"Id":"1","Success":true,"HRG":"XB01Z"},{"Id":"2","Success":true}]})",
       Outcome::kNoHrg},
      {R"({"Success":true,"Id":"a","Episodes":[]})", Outcome::kNoHrg},
      {R"({"Success":true,"Id":"a","Episodes":[{"Id":"1","Success":false,"Errors":[{"Field":"PerWt"}],"HRG":"UZ01Z"}]})",
       Outcome::kFailed},
      {R"({"Success":false,"Errors":[{"Field":"Id"}],"Episodes":[]})", Outcome::kFailed},
      {R"({})", Outcome::kFailed},
      {R"(not json)", Outcome::kFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyAnswerText(c.answer), c.outcome) << c.answer;
  EXPECT_EQ(OutcomeName(Outcome::kNoHrg), "no HRG");

  OutcomeCounts counts;
  // The same ten answers are tallied: cases 1 and 2 are grouped, 3 to 6 have no HRG and 7 to 10
  // failed, which gives the 2, 4 and 4 in the text. The share for the mode is grouped answers over
  // all answers, so failures stay in the denominator.
  for (const auto& c : cases) counts.Count("APC", ClassifyAnswerText(c.answer));
  EXPECT_EQ(counts.TotalsText() + counts.ModesText(), "10 records, 2 grouped, 4 no HRG, 4 failed (APC 2/10 grouped)");
}

}  // namespace
}  // namespace tarrow::host
