/*
 * Groups days of care through the plugin as "PCC" requests and checks how each day is normalised,
 * grouped by its dominant code and refined. The fixture writes the reference set and prepares the
 * plugin before each test, and the tests then build days, send them with Group and read the
 * response by day index. Most rules concern a single day, but activity code 13 is counted over the
 * whole request, so there the number and order of the days decide the result.
 */
#include <gtest/gtest.h>

#include "modes/shared/CareRequests.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing::care {
namespace {

// Ranks: 05 and 06 share the top rank, 13 comes next, 01 and 99 last; 02 has
// the blank rank -1 and never dominates. The refinement set refines XB05 by
// discharge method 4 and XB06 by diagnosis A01; XB01 has no refinement.
// Code 06 groups to XB06P when the procedure after the dominant code's
// position is X011: the position counts in "CCAC" but the gate field is
// "Procedure". The rows of 01 and of the XB05B refinement carry the neonatal
// error tags, which paediatric days do not report.
class PCCProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PCC1 rows give the first HRG and PCC2 rows refine it, with the narrower rule ahead of TRUE.
    // XB06 has no TRUE row, so without diagnosis A01 the first HRG stays. Code 99 is not in the
    // "CCAC" validation set, yet a day that is given 99 for lack of codes is valid.
    fixture_
        .Add("ValidationLists",
             "PCC_CCUF,01\nPCC_CCUF,02\n"
             "CCAC,01\nCCAC,02\nCCAC,05\nCCAC,06\nCCAC,13\n"
             "DISMETH,1\nDISMETH,4\nDISMETH,9\n"
             "ICD,A01\nOPCS,X010\nOPCS,X011\n")
        .Add("Lists",
             "Approach,Y701,1\nSite,Z941,2\n"
             "PCCHier,05,5\nPCCHier,06,5\nPCCHier,13,3\nPCCHier,01,1\nPCCHier,99,1\nPCCHier,02,\n"
             "PCC_Died,4,1\nPCC_Diag,A01,1\nPCC_Proc,X011,1\n")
        .Add("RuleDefs",
             "TRUE,True,,1,1,,\n"
             "PCC_DISMETH4,DataItemInList,DISMETH,1,1,,PCC_Died\n"
             "PCC_DIAGA01,DataItemInList,Diagnosis,1,10,,PCC_Diag\n"
             "PCC_NEXTPROC,NextDataItemInList,Procedure,1,1,,PCC_Proc\n")
        .Add("TriggerAndRulesToHrg",
             "PCC1,CCAC,01,TRUE,XB01Z,,TRUE,UZ11\n"
             "PCC1,CCAC,05,TRUE,XB05Z,,TRUE,\n"
             "PCC1,CCAC,06,PCC_NEXTPROC,XB06P,,TRUE,\n"
             "PCC1,CCAC,06,TRUE,XB06Z,,TRUE,\n"
             "PCC1,CCAC,13,TRUE,XB03Z,,TRUE,\n"
             "PCC1,CCAC,99,TRUE,XB07Z,,TRUE,\n"
             "PCC2,HRG6,XB05,PCC_DISMETH4,XB05A,,TRUE,\n"
             "PCC2,HRG6,XB05,TRUE,XB05B,,TRUE,UZ21\n"
             "PCC2,HRG6,XB06,PCC_DIAGA01,XB06A,,TRUE,\n");
    PrepareFrom(fixture_.Write());
  }

  RefdataFixture fixture_;
};

// Tests change items by index: 2 is "DISMETH", 3 is "PCC_CCUF" and 4 is "CCAC". A new item belongs
// at the end, or those tests would silently change another one.
Episode Day(const char* date, Codes codes) {
  return {{"CCDate", date}, {"DISDATE", "20240110"}, {"DISMETH", "1"}, {"PCC_CCUF", "01"}, {"CCAC", codes}};
}

// Asks for these items in the response, which shows them as they stand after normalisation and not
// as they were sent.
const std::vector<std::string> kWorkingItems = {"CCAC", "DISMETH", "Diagnosis"};

struct DayCase {
  const char* name;
  Episode day;
  const char* hrg;
  const char* codes;
};

// Method 4 survives only on the discharge day: 20240110 equals "DISDATE" and gives XB05A, while
// the day before is turned to 9 and falls to XB05B. Among {"01", "06", "05", "13"} the 06 wins, as
// 05 has the same rank but comes later.
TEST_F(PCCProcessorTest, GroupsEachDayByItsDominantCodeAndRefinesIt) {
  Episode discharged = Day("20240110", {"05"});
  discharged[2].second = "4";
  Episode beforeDischarge = Day("20240109", {"05"});
  beforeDischarge[2].second = "4";
  Episode lowerCaseDiagnosis = Day("20240105", {"06"});
  lowerCaseDiagnosis.push_back({"Diagnosis", Codes{"a01"}});
  Episode procedureAfterPosition = Day("20240105", {"01", "06"});
  // The dominant 06 is the second code, so the rule looks at the third procedure. X011 stands
  // there and nowhere else, which makes XB06P depend on the right position.
  procedureAfterPosition.push_back({"Procedure", Codes{"X010", "X010", "X011"}});
  const DayCase cases[] = {
      {"discharge method 4 on the discharge day", discharged, "XB05A", "[05]"},
      {"discharge method 4 before it becomes 9", beforeDischarge, "XB05B", "[05]"},
      {"equal ranks keep the earlier code", Day("20240105", {"01", "06", "05", "13"}), "XB06Z", "[01,06,05,13]"},
      {"gate position of the code, gate field Procedure", procedureAfterPosition, "XB06P", "[01,06]"},
      {"lower-case diagnosis read in upper case", lowerCaseDiagnosis, "XB06A", "[06]"},
      {"no refinement entry keeps the first HRG", Day("20240105", {"01"}), "XB01Z", "[01]"},
      {"a day without codes gets 99", Day("20240105", {}), "XB07Z", "[99]"},
      {"a code of rank -1 never dominates", Day("20240105", {"02"}), "<absent>", "[02]"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseView response = Group("PCC", {c.day}, kWorkingItems);
    ASSERT_EQ(response.episodeCount(), 1u);
    EXPECT_TRUE(response.episodeSuccess(0));
    EXPECT_EQ(response.episodeErrors(0), Errors{});
    EXPECT_EQ(response.field(0, "HRG"), c.hrg);
    EXPECT_EQ(response.field(0, "CCAC"), c.codes);
  }
  // Both days travel in one request to show that the method is rewritten day by day. Diagnoses
  // that were never sent come back as an empty array, not as absent.
  ResponseView rewritten = Group("PCC", {beforeDischarge, discharged}, kWorkingItems);
  ASSERT_EQ(rewritten.episodeCount(), 2u);
  EXPECT_EQ(rewritten.field(0, "DISMETH"), "9");
  EXPECT_EQ(rewritten.field(1, "DISMETH"), "4");
  EXPECT_EQ(rewritten.field(1, "Diagnosis"), "[]");
}

// Code 13 is kept on days 1 to 7 and blanked from day 8 on. The invalid day 2 uses up one of the
// seven; if it did not, day 8 would keep its 13. A blanked code leaves an empty place, so the
// codes after it keep their positions, and 99 is added only when no other code is left: "[,99]" on
// day 8, but "[,01]" on day 9.
TEST_F(PCCProcessorTest, KeepsActivityCode13OnSevenDaysOfTheRequest) {
  // Ten days of code 13; the second day is invalid but still counts.
  std::vector<Episode> days;
  for (int i = 1; i <= 10; ++i) {
    // The temporary string behind c_str() lives until the whole declaration is evaluated, and by
    // then Day has copied the date.
    Episode day = Day(i < 10 ? ("2024010" + std::to_string(i)).c_str() : "20240110", {"13"});
    if (i == 2) day[3].second = "77";
    if (i == 9) std::get<Codes>(day[4].second).push_back("01");
    days.push_back(day);
  }
  ResponseView response = Group("PCC", days, kWorkingItems);
  ASSERT_EQ(response.episodeCount(), 10u);
  EXPECT_FALSE(response.success());
  // Indexes count from 0 here but from 1 in the loop that builds the days, so the invalid day 2 is
  // i == 1 and the day with the extra 01 is i == 8.
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    if (i == 1) {
      EXPECT_FALSE(response.episodeSuccess(i));
      EXPECT_EQ(response.field(i, "HRG"), "UZ01Z");
      EXPECT_EQ(response.field(i, "CCAC"), "[13]");
    } else if (i < 7) {
      EXPECT_EQ(response.field(i, "HRG"), "XB03Z");
      EXPECT_EQ(response.field(i, "CCAC"), "[13]");
    } else if (i == 8) {
      EXPECT_EQ(response.field(i, "HRG"), "XB01Z");
      EXPECT_EQ(response.field(i, "CCAC"), "[,01]");
    } else {
      EXPECT_EQ(response.field(i, "HRG"), "XB07Z");
      EXPECT_EQ(response.field(i, "CCAC"), "[,99]");
    }
  }
}

// With discharge method 1 every day takes the TRUE refinement. Ninety days must bring no spell
// error and lose no day at the end.
TEST_F(PCCProcessorTest, GroupsMoreDaysThanTheSchemaAnnounces) {
  std::vector<Episode> days(90, Day("20240105", {"05"}));
  ResponseView response = Group("PCC", days);
  ASSERT_EQ(response.episodeCount(), 90u);
  EXPECT_TRUE(response.success());
  EXPECT_EQ(response.spellErrors(), Errors{});
  for (size_t i = 0; i < 90; ++i) EXPECT_EQ(response.field(i, "HRG"), "XB05B");
}

TEST_F(PCCProcessorTest, AnInvalidDayIsNormalisedButNotGrouped) {
  // Normalisation runs in spite of the bad date: x011 passes once it is upper-cased, X012 is
  // reported at position 1 counted from 0, and the method becomes 9 even without a discharge date.
  // Unlike an invalid "NCC" day, this one also gets its 99.
  Episode badDates = {{"CCDate", "20230229"}, {"DISMETH", "4"}, {"PCC_CCUF", "01"},
                      {"Diagnosis", Codes{"a01"}}, {"Procedure", Codes{"x011", "x012"}}};
  ResponseView response = Group("PCC", {badDates}, {"CCAC", "DISMETH", "Diagnosis", "Procedure"});
  ASSERT_EQ(response.episodeCount(), 1u);
  EXPECT_FALSE(response.success());
  EXPECT_FALSE(response.episodeSuccess(0));
  EXPECT_EQ(response.episodeErrors(0),
            (Errors{"CCDate|is invalid|20230229|", "DISDATE|is blank||", "Procedure|is invalid|X012|1"}));
  EXPECT_EQ(response.field(0, "HRG"), "UZ01Z");
  EXPECT_EQ(response.field(0, "CCAC"), "[99]");
  EXPECT_EQ(response.field(0, "DISMETH"), "9");
  EXPECT_EQ(response.field(0, "Diagnosis"), "[A01]");
}

}  // namespace
}  // namespace tarrow::testing::care
