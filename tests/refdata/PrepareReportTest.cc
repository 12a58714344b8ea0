/*
 * Checks the JSON text of a prepare report and the escaping that keeps it printable. One test
 * writes a report built by hand and compares the whole text and the returned length. Others write
 * tables with a fixture, let the plugin host prepare their directory and search the report it
 * hands back, so Prepare has to come before each reading. A table of byte strings checks
 * PrintableText and IsPrintableUtf8 directly.
 */
#include "plugin/PrepareReportWriter.h"
#include "plugin/PrintableText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

// Fills the parts that kSmallReportJson spells out, so a change here needs the same change there.
// The loaded flag is not set and comes out as false; no warning is added, and the text then has no
// Warnings key.
PrepareReport SmallReport() {
  PrepareReport report;
  PrepareReport::File lists;
  lists.name = "RuleDefs.csv.enc";
  lists.opened = true;
  lists.rowsLoaded = 3;
  lists.skipped.push_back({"empty rule name", 1});
  lists.endedEarly = PrepareReport::TableEnd{4, 5, 1, 7, true, 2};
  lists.failure = "Rule missing from list table";
  report.files.push_back(lists);
  report.undefinedRules.push_back({"Ghost", "Combination.csv.enc", 2, 9});
  report.missingList = PrepareReport::MissingList{"R", "L", 6};
  report.failingClauseRules.push_back({"G", "DGVPInList"});
  report.modes.push_back({"ACC", std::nullopt});
  // Only the kind and the name of a missing entry reach the JSON; Core5 and Default appear nowhere
  // in it.
  report.modes.push_back({"APC", MissingEntry{"trigger value", "0", "Core5", "Default"}});
  report.modes.push_back({"NAC", MissingEntry{"list", "Site", "", ""}});
  return report;
}

// The Problems entries come from the missing list and the two unprepared modes. The undefined rule
// Ghost and the failing clause rule G get none.
const std::string kSmallReportJson =
    R"({"Loaded":false,"Files":[{"Name":"RuleDefs.csv.enc","Opened":true,"RowsLoaded":3,)"
    R"("RowsSkipped":[{"Reason":"empty rule name","Rows":1}],)"
    R"("EndedEarly":{"Record":4,"Line":5,"FieldsFound":1,"FieldsExpected":7,"Width":"exact","RecordsIgnored":2},)"
    R"("Failure":"Rule missing from list table"}],)"
    R"("UndefinedRules":[{"Rule":"Ghost","File":"Combination.csv.enc","Rows":2,"FirstLine":9}],)"
    R"("MissingList":{"Rule":"R","List":"L","Line":6,"Message":"Rule missing from list table"},)"
    R"("FailingClauseRules":[{"Rule":"G","Type":"DGVPInList"}],)"
    R"("Modes":[{"Mode":"ACC","Prepared":true},)"
    R"({"Mode":"APC","Prepared":false,"Missing":{"Kind":"trigger value","Name":"0"}},)"
    R"({"Mode":"NAC","Prepared":false,"Missing":{"Kind":"list","Name":"Site"}}],)"
    R"("Problems":[{"Kind":"MissingList","File":"RuleDefs.csv.enc","Path":"RuleDefs.csv.enc",)"
    R"("Reason":"rule R on line 6 names the list L, which Lists.csv.enc does not hold"},)"
    R"({"Kind":"Mode","File":"","Path":"","Reason":"mode APC not prepared: missing trigger value 0"},)"
    R"({"Kind":"Mode","File":"","Path":"","Reason":"mode NAC not prepared: missing list Site"}]})";

TEST(PrepareReportWriter, LayoutAndBufferConvention) {
  const PrepareReport report = SmallReport();
  const int32_t length = static_cast<int32_t>(kSmallReportJson.size());

  std::string buffer(2048, 'x');
  // When everything fits, the result counts the terminating zero too.
  EXPECT_EQ(WritePrepareReport(report, buffer.data(), buffer.size()), length + 1);
  EXPECT_EQ(std::string(buffer.c_str()), kSmallReportJson);

  // Too small: cut and terminated in the last byte, the result tells the full length.
  std::string small(11, 'x');
  // Eleven bytes hold ten characters of text and the zero. The result is now the text length
  // without the terminator.
  EXPECT_EQ(WritePrepareReport(report, small.data(), small.size()), length);
  EXPECT_EQ(small, kSmallReportJson.substr(0, 10) + '\0');

  // Nowhere to write: only the length.
  char untouched = 'x';
  EXPECT_EQ(WritePrepareReport(report, nullptr, 100), length);
  EXPECT_EQ(WritePrepareReport(report, &untouched, 0), length);
  // With size 0 not even a terminator may be written.
  EXPECT_EQ(untouched, 'x');
}

TEST(PrepareReportWriter, PluginReportsWhereATableEnded) {
  testing::RefdataFixture fixture;
  // The second line has one field instead of two and ends the table after one loaded row. Two
  // records are ignored: the broken one itself and VL,B behind it.
  fixture.Add("ValidationLists", "VL,A\nbroken\nVL,B\n");
  const testing::PluginHost& host = testing::PluginHost::Get();
  EXPECT_FALSE(host.Prepare(fixture.Write()));
  const std::string report = host.PrepareReport();
  EXPECT_NE(report.find(R"({"Name":"ValidationLists.csv.enc","Opened":true,"RowsLoaded":1,"RowsSkipped":[],)"
                        R"("EndedEarly":{"Record":2,"Line":2,"FieldsFound":1,"FieldsExpected":2,"Width":"exact",)"
                        R"("RecordsIgnored":2},"Failure":"Damaged table: data follows record 2 on line 2, )"
                        R"(which holds 1 field where 2 are expected"})"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(R"("Loaded":false)"), std::string::npos) << report;
}

// The file names are appended to the directory text as given, so a
// directory named without its separator loads the files beside it: that
// loads, as it always has, with a warning.
TEST(PrepareReportWriter, ADirectoryWithoutItsSeparatorIsAWarning) {
  testing::RefdataFixture fixture;
  fixture.Add("ValidationLists", "VL,A\n");
  const std::string directory = fixture.Write();
  // The fixture's directory ends with its separator, so sib is a folder inside it and the renamed
  // tables lie next to that folder. The folder has to exist, since a path that names no directory
  // draws no warning.
  std::filesystem::create_directory(directory + "sib");
  for (const char* name : {"ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToHrg", "Combination", "Code"}) {
    const std::string file = std::string(name) + ".csv.enc";
    std::filesystem::rename(directory + file, directory + "sib" + file);
  }
  const testing::PluginHost& host = testing::PluginHost::Get();
  host.Prepare(directory + "sib");
  const std::string report = host.PrepareReport();
  EXPECT_EQ(report.rfind(R"({"Loaded":true,)", 0), 0u) << report;
  EXPECT_NE(report.find(R"("Warnings":["the directory \")" + directory +
                        R"(sib\" does not end with a path separator: the tables were looked for as \")" + directory +
                        R"(sibValidationLists.csv.enc\" and so on, beside it, not in it"])"),
            std::string::npos)
      << report;
  // With its separator, or naming no directory, nothing is said.
  host.Prepare(directory + "sib/");
  // The folder sib is empty, so its tables are not found, yet that alone brings no warning.
  EXPECT_EQ(host.PrepareReport().find("Warnings"), std::string::npos) << host.PrepareReport();
  host.Prepare(directory + "none");
  EXPECT_EQ(host.PrepareReport().find("Warnings"), std::string::npos) << host.PrepareReport();
}

// Bytes that are not printable UTF-8 become \xNN; printable text, multi-byte
// characters included, stays as it is.
TEST(PrintableText, EscapesWhatIsNotPrintableUtf8) {
  // One literal is split before its letter e, because a hex escape would take that e as a further
  // digit. The text with a zero byte is given its length, or it would end at the zero.
  const struct {
    std::string text;
    std::string printable;
  } cases[] = {
      {"Core5", "Core5"},
      {"Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"L\xff", "L\\xff"},
      {"a\x01\x1b[2Jb\x7f", "a\\x01\\x1b[2Jb\\x7f"},
      {"tab\there\r", "tab\\x09here\\x0d"},
      {"\xc2\x85", "\\xc2\\x85"},               // C1 control NEL
      {"\xc0\xaf", "\\xc0\\xaf"},               // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},       // a surrogate
      {"\xe2\x82", "\\xe2\\x82"},               // cut short
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.printable) << c.text;
    // A text counts as printable exactly when PrintableText leaves it unchanged.
    EXPECT_EQ(IsPrintableUtf8(c.text), c.text == c.printable) << c.text;
  }
}

// A list name of raw bytes, as a damaged rule definitions file deciphers,
// reaches the report escaped.
TEST(PrepareReportWriter, TextFromTheTablesIsPrintableUtf8) {
  testing::RefdataFixture fixture;
  fixture.Add("RuleDefs", "R\x1b,DataItemInList,Age,,,,L\xff\x01\n");
  const testing::PluginHost& host = testing::PluginHost::Get();
  EXPECT_FALSE(host.Prepare(fixture.Write()));
  const std::string report = host.PrepareReport();
  // The backslash that PrintableText puts in is itself escaped for JSON, hence two of them.
  EXPECT_NE(report.find(R"("MissingList":{"Rule":"R\\x1b","List":"L\\xff\\x01","Line":1,)"), std::string::npos)
      << report;
  EXPECT_TRUE(IsPrintableUtf8(report)) << report;
}

}  // namespace
}  // namespace tarrow
