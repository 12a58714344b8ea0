/*
 * Sends periods of care through the "ACC" grouping mode and compares what comes back with tables
 * of expected values. SetUp writes a small reference set and prepares the plugin from it before a
 * test body runs. A test then turns its case table into a list of periods, passes the whole list
 * to one Group call, and reads the answers back by position, so case i must stay period i. Two
 * tests cover the day count and its flag, the third the unit function, the HRG and the errors.
 */
#include <gtest/gtest.h>

#include "modes/shared/CareRequests.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing::care {
namespace {

// Unit function 01 groups to XC01Z with three or more level 3 days (the tenth
// "ACCDays" element) and to XC03Z otherwise; 02 is a row tagged "UZ13"; 99 is
// valid but has no trigger row.
class ACCProcessorTest : public ::testing::Test {
 protected:
  // With three level 3 days both rows for unit function 01 match, and the tests expect XC01Z, the
  // one listed first. The TRUE rule is what lets the XC03Z row catch the remaining periods.
  void SetUp() override {
    std::string dayCounts;
    std::string dayValues;
    // Day counts 0 to 10 are listed as valid and also mapped to their own number, so "3" adds 3 to
    // the sum. A count of 11 is in neither list, which the invalid day count case relies on.
    for (int day = 0; day <= 10; ++day) {
      dayCounts += "ACCDays," + std::to_string(day) + "\n";
      dayValues += "ACC_DayValue," + std::to_string(day) + "," + std::to_string(day) + "\n";
    }
    fixture_.Add("ValidationLists", "ACC_CCUF,01\nACC_CCUF,02\nACC_CCUF,99\n" + dayCounts)
        .Add("Lists", "Approach,Y701,1\nSite,Z941,2\n" + dayValues)
        .Add("RuleDefs", "TRUE,True,,1,1,,\nACC_LEVEL3,SumListValues,ACCDays,10,10,3,ACC_DayValue\n")
        .Add("TriggerAndRulesToHrg",
             "ACC1,ACC_CCUF,01,ACC_LEVEL3,XC01Z,,TRUE,\n"
             "ACC1,ACC_CCUF,01,TRUE,XC03Z,,TRUE,\n"
             "ACC1,ACC_CCUF,02,TRUE,XC07Z,,TRUE,UZ13\n");
    PrepareFrom(fixture_.Write());
  }

  // Lives as long as the test object, so it outlasts SetUp and the Group calls a test makes.
  RefdataFixture fixture_;
};

// Null and "" are different inputs: null leaves the item out of the request, "" sends it empty.
// Both are expected to give "-1" and the flag.
struct PeriodCase {
  const char* start;      // null: not sent
  const char* discharge;  // null: not sent
  const char* days;
  const char* flag;
};

// Both end dates count, so 20231231 to 20240104 is 5 days. 1900 was no leap year, so 28 February
// to 1 March is 2 days and 19000229 is no date at all, while 20000229 is a real one. A missing,
// impossible or reversed date gives "-1" and "F", but the period still succeeds.
TEST_F(ACCProcessorTest, CountsCalendarDaysAndFlagsImpossiblePeriods) {
  const PeriodCase cases[] = {
      {"20240310", "20240310", "1", "<absent>"},  {"20240310", "20240309", "-1", "F"},
      {"20231231", "20240104", "5", "<absent>"},  {"19000228", "19000301", "2", "<absent>"},
      {"19000229", "19000301", "-1", "F"},        {"20000229", "20000301", "2", "<absent>"},
      {"20230229", "20230301", "-1", "F"},        {"20240229", "20240301", "2", "<absent>"},
      {"2024-03-01", "2024-03-05", "1", "<absent>"}, {"20240310", nullptr, "-1", "F"},
      {"", "20240310", "-1", "F"},
  };
  std::vector<Episode> periods;
  for (const PeriodCase& c : cases) {
    Episode period = {{"ACC_CCUF", "01"}};
    if (c.start != nullptr) period.push_back({"CC_Start_Date", c.start});
    if (c.discharge != nullptr) period.push_back({"CC_Discharge_Date", c.discharge});
    periods.push_back(period);
  }
  ResponseView response = Group("ACC", periods);
  // Asserted, not just expected, because the loop below indexes the response by case number.
  ASSERT_EQ(response.episodeCount(), std::size(cases));
  EXPECT_TRUE(response.success());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The null check is needed here too, as a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(cases[i].start ? cases[i].start : "-") + " to " +
                 (cases[i].discharge ? cases[i].discharge : "-"));
    EXPECT_TRUE(response.episodeSuccess(i));
    EXPECT_EQ(response.field(i, "Calc_CC_Days"), cases[i].days);
    EXPECT_EQ(response.field(i, "Flag"), cases[i].flag);
  }
}

// The day counts are strings so that a case can send them empty, which has to leave the period
// unflagged.
struct SupportCase {
  const char* ccl2d;
  const char* ccl3d;
  const char* brsd;
  const char* arsd;
  const char* flag;
};

// 1 to 4 January is 4 days with both ends counted. CCL2D and CCL3D are added and held against the
// period, BRSD and ARSD are added and held against both the period and the level days. Equal sums
// pass: 2 + 2 and 2 + 2 in 4 days raise no flag. A flag does not fail the period.
TEST_F(ACCProcessorTest, FlagsLevelAndRespiratoryDaysThatDoNotFitTheFourDayPeriod) {
  const SupportCase cases[] = {
      {"2", "3", "0", "0", "F"},         // levels 5 exceed the period
      {"1", "1", "2", "1", "F"},         // respiratory 3 exceed levels 2
      {"0", "4", "5", "0", "F"},         // respiratory 5 exceed the period
      {"2", "2", "2", "2", "<absent>"},  // everything fits exactly
      {"3", "1", "1", "3", "<absent>"},
      {"", "", "", "", "<absent>"},
  };
  std::vector<Episode> periods;
  for (const SupportCase& c : cases) {
    periods.push_back({{"ACC_CCUF", "01"},
                       {"CC_Start_Date", "20240101"},
                       {"CC_Discharge_Date", "20240104"},
                       {"CCL2D", c.ccl2d},
                       {"CCL3D", c.ccl3d},
                       {"BRSD", c.brsd},
                       {"ARSD", c.arsd}});
  }
  ResponseView response = Group("ACC", periods);
  ASSERT_EQ(response.episodeCount(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(response.episodeSuccess(i));
    EXPECT_EQ(response.field(i, "Calc_CC_Days"), "4");
    EXPECT_EQ(response.field(i, "Flag"), cases[i].flag);
  }
}

TEST_F(ACCProcessorTest, GroupsByUnitFunctionAndReportsErrors) {
  // The expected "ACCDays" text shows the position of a count: BCSD is first, LSD eighth, CCL2D
  // ninth and CCL3D tenth, with blanks kept between the commas.
  struct Case {
    const char* name;
    Episode period;
    bool success;
    const char* hrg;
    Errors errors;
    const char* dayCounts;  // "ACCDays" as written
  };
  const Case cases[] = {
      {"three level 3 days", {{"ACC_CCUF", "01"}, {"BCSD", "1"}, {"CCL3D", "3"}}, true, "XC01Z", {},
       "[1,,,,,,,,,3]"},
      {"fewer level 3 days", {{"ACC_CCUF", "01"}, {"CCL3D", "2"}}, true, "XC03Z", {}, "[,,,,,,,,,2]"},
      {"a row tagged UZ13", {{"ACC_CCUF", "02"}}, false, "UZ01Z", {"ACC_CCUF|UZ13 - ACC grouping error|02|"},
       "[,,,,,,,,,]"},
      // A valid unit function without trigger rows leaves the period ungrouped but successful.
      {"no trigger row", {{"ACC_CCUF", "99"}}, true, "<absent>", {}, "[,,,,,,,,,]"},
      {"no unit function", {{"CCL3D", "3"}}, false, "UZ01Z", {"ACC_CCUF|is blank||"}, "[,,,,,,,,,3]"},
      // An invalid level day count is replaced by 0 before the rules see it;
      // an invalid liver day count keeps its value.
      {"invalid day counts",
       {{"ACC_CCUF", "01"}, {"CCL2D", "4"}, {"CCL3D", "x"}, {"LSD", "11"}},
       false,
       "UZ01Z",
       {"LSD|is invalid|11|", "CCL3D|is invalid|x|"},
       "[,,,,,,,11,4,0]"},
  };
  std::vector<Episode> periods;
  for (const Case& c : cases) periods.push_back(c.period);
  // Naming "ACCDays" in the call goes with reading it back below; the other tests do neither.
  ResponseView r = Group("ACC", periods, {"ACCDays"});
  ASSERT_EQ(r.episodeCount(), std::size(cases));
  // Three of the six periods fail and with them the response as a whole, yet the other three still
  // report their own success and HRG.
  EXPECT_FALSE(r.success());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(r.episodeSuccess(i), c.success) << c.name;
    EXPECT_EQ(r.field(i, "HRG"), c.hrg) << c.name;
    EXPECT_EQ(r.episodeErrors(i), c.errors) << c.name;
    EXPECT_EQ(r.field(i, "ACCDays"), c.dayCounts) << c.name;
  }
}

}  // namespace
}  // namespace tarrow::testing::care
