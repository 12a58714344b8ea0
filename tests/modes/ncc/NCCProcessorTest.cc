/*
 * Sends days of care through the plugin as "NCC" requests and checks the bands, codes, HRGs and
 * errors that come back. The fixture writes a small reference set and prepares the plugin from it
 * before each test. Day builds a day that passes validation, and With and Without change one item
 * of a copy, so a failing case points at that item. Days of one request are not independent: a
 * code on one day can add 16 to the next, so their order matters wherever a test sends several.
 */
#include <gtest/gtest.h>

#include "modes/shared/CareRequests.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing::care {
namespace {

// Ranks: 16 over 07 over 01 over 02 over 03 over 06 over 99. Code 07 is a
// row tagged "UZ21"; 02 groups to XA03Z, whose refinement row is tagged
// "UZ11"; 16 groups to XA01Z and is refined by weight band; 01 groups to
// XA06Z when the code after it in "CCAC" is 02. Code 08 outranks them all; its
// row is tagged "UZ11" and its refinement row "UZ21".
class NCCProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ranges;
    // The loops list ages 0 to 30 and gestations 20 to 45 as the valid values, which is why "x" as
    // "GestLen" fails in the last test while 28, 29 and 40 pass.
    for (int age = 0; age <= 30; ++age) ranges += "Age_days," + std::to_string(age) + "\n";
    for (int weeks = 20; weeks <= 45; ++weeks) ranges += "GestLen," + std::to_string(weeks) + "\n";
    // NCC1 rows give the first HRG from a code, and NCC2 rows refine it, keyed by its first four
    // characters: XA01Z is looked up as XA01. Both rows for 01 hold when 02 follows it, because
    // TRUE holds too; the tests expect the NCC_NEXT02 row, which stands first, to win with XA06Z.
    fixture_
        .Add("ValidationLists",
             "DISMETH,1\nDISMETH,4\nNCC_CCUF,13\nNCC_CCUF,14\n"
             "CCAC,01\nCCAC,02\nCCAC,03\nCCAC,06\nCCAC,07\nCCAC,08\nCCAC,16\nCCAC,99\n"
             "PerWtBand,0001_0999\nPerWtBand,1000_1499\nPerWtBand,1500_9999\n" +
                 ranges)
        .Add("Lists",
             "Approach,Y701,1\nSite,Z941,2\n"
             "NCCHier,08,8\nNCCHier,16,7\nNCCHier,07,6\nNCCHier,01,5\nNCCHier,02,4\nNCCHier,03,3\nNCCHier,06,2\nNCCHier,99,1\n"
             "NCC_Light,0001_0999,1\nNCC_Two,02,1\n")
        .Add("RuleDefs",
             "TRUE,True,,1,1,,\nNCC_LIGHT,DataItemInList,PerWtBand,1,1,,NCC_Light\n"
             "NCC_NEXT02,NextDataItemInList,CCAC,1,1,,NCC_Two\n")
        .Add("TriggerAndRulesToHrg",
             "NCC1,CCAC,16,TRUE,XA01Z,,TRUE,\n"
             "NCC1,CCAC,07,TRUE,XA04Z,,TRUE,UZ21\n"
             "NCC1,CCAC,01,NCC_NEXT02,XA06Z,,TRUE,\n"
             "NCC1,CCAC,01,TRUE,XA02Z,,TRUE,\n"
             "NCC1,CCAC,02,TRUE,XA03Z,,TRUE,\n"
             "NCC1,CCAC,03,TRUE,XA03Z,,TRUE,\n"
             "NCC1,CCAC,06,TRUE,XA02Z,,TRUE,\n"
             "NCC1,CCAC,99,TRUE,XA05Z,,TRUE,\n"
             "NCC1,CCAC,08,TRUE,XA08Z,,TRUE,UZ11\n"
             "NCC2,HRG6,XA01,NCC_LIGHT,XA01A,,TRUE,\n"
             "NCC2,HRG6,XA01,TRUE,XA01B,,TRUE,\n"
             "NCC2,HRG6,XA03,TRUE,XA03Z,,TRUE,UZ11\n"
             "NCC2,HRG6,XA08,TRUE,XA08Z,,TRUE,UZ21\n");
    PrepareFrom(fixture_.Write());
  }

  // GoogleTest builds a new fixture object for each test, so rows added in SetUp do not pile up
  // from one test to the next.
  RefdataFixture fixture_;
};

// A valid day of a baby of 5 days and 40 weeks on unit 14, discharged later.
Episode Day(Codes codes) {
  // "CCAC" has to stay the last item: AnInvalidDayGetsNoCodesButStillCarriesOver reads the codes
  // sent through day.back(), and std::get throws if another kind of value stands there.
  return {{"CCDate", "20240105"}, {"DISDATE", "20240110"}, {"NCC_CCUF", "14"}, {"Age_days", "5"},
          {"DISMETH", "1"},       {"GestLen", "40"},       {"PerWt", "2.5"},   {"CCAC", codes}};
}

// Takes the day by value, so the caller's day stays as it was and can be the base of further
// cases. An item already there is replaced in place, which keeps the order of the items; a new one
// goes to the end.
Episode With(Episode day, const std::string& name, const std::string& value) {
  for (auto& [item, current] : day) {
    if (item == name) {
      current = value;
      return day;
    }
  }
  day.push_back({name, value});
  return day;
}

// Leaves the item out of the request altogether, which is a different case from sending it with an
// empty text.
Episode Without(Episode day, const std::string& name) {
  std::erase_if(day, [&](const auto& item) { return item.first == name; });
  return day;
}

// Writes codes in the form in which the response view shows an array, so both can be compared as
// text: {"01", "xx"} becomes "[01,xx]" and no codes become "[]".
std::string JoinedCodes(const Codes& codes) {
  std::string joined = "[";
  for (size_t i = 0; i < codes.size(); ++i) joined += (i ? "," : "") + codes[i];
  return joined + "]";
}

// The expected band is the weight text itself when the weight is invalid, and empty when it is
// blank or not sent. Errors read "item|message|value|position".
struct WeightCase {
  const char* weight;  // null: not sent
  const char* band;
  Errors errors;
};

// The bands count in thousandths of the weight: "1.499" is 1499 and falls in 1000_1499, ".5" is
// 500 and falls in 0001_0999. "0.000" lies below the lowest band, and "10" above the highest, so
// both are invalid.
TEST_F(NCCProcessorTest, DerivesTheWeightBandFromTheWeightText) {
  const WeightCase cases[] = {
      {"0.999", "0001_0999", {}},
      {"1.000", "1000_1499", {}},
      {"1.499", "1000_1499", {}},
      {"1.5", "1500_9999", {}},
      {"9.999", "1500_9999", {}},
      {".5", "0001_0999", {}},
      {"0.001", "0001_0999", {}},
      {"1.", "1000_1499", {}},
      {"10", "10", {"PerWt|is invalid|10|"}},
      {"0", "0", {"PerWt|is invalid|0|"}},
      {"1.2345", "1.2345", {"PerWt|is invalid|1.2345|"}},
      {"1,5", "1,5", {"PerWt|is invalid|1,5|"}},
      {"1234", "1234", {"PerWt|is invalid|1234|"}},
      {"1.2.3", "1.2.3", {"PerWt|is invalid|1.2.3|"}},
      {"999.999", "999.999", {"PerWt|is invalid|999.999|"}},
      {"0.000", "0.000", {"PerWt|is invalid|0.000|"}},
      {".", ".", {"PerWt|is invalid|.|"}},
      // Only digits and the point: no sign, white space or exponent.
      {"+1.2", "+1.2", {"PerWt|is invalid|+1.2|"}},
      {" 1.2", " 1.2", {"PerWt|is invalid| 1.2|"}},
      {"1.2 ", "1.2 ", {"PerWt|is invalid|1.2 |"}},
      {"1e0", "1e0", {"PerWt|is invalid|1e0|"}},
      {"", "", {"PerWt|is blank||"}},
      {nullptr, "", {"PerWt|is blank||"}},
  };
  std::vector<Episode> days;
  for (const WeightCase& c : cases) {
    // All weights travel as days of one request, in the order of the cases, so index i of the
    // response belongs to case i.
    days.push_back(c.weight ? With(Day({"16"}), "PerWt", c.weight) : Without(Day({"16"}), "PerWt"));
  }
  ResponseView response = Group("NCC", days, {"PerWtBand"});
  ASSERT_EQ(response.episodeCount(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].weight ? cases[i].weight : "absent");
    EXPECT_EQ(response.field(i, "PerWtBand"), cases[i].band);
    EXPECT_EQ(response.episodeErrors(i), cases[i].errors);
  }
  // A band that the request sends itself is kept.
  ResponseView sent = Group("NCC", {With(Day({"16"}), "PerWtBand", "0001_0999")}, {"PerWtBand"});
  ASSERT_EQ(sent.episodeCount(), 1u);
  EXPECT_EQ(sent.field(0, "PerWtBand"), "0001_0999");
  EXPECT_EQ(sent.field(0, "HRG"), "XA01A");
}

// Since the second day sends no codes, a 16 in nextCodes can only come from the first day; 99 is
// what a day without any code gets.
struct CompletionCase {
  const char* name;
  Episode first;
  const char* firstCodes;
  const char* nextCodes;  // the following day sends no codes of its own
};

TEST_F(NCCProcessorTest, CompletesTheCodesOfTheDayAndTheNext) {
  // Each of these days differs from an earlier one in an item or two, so the case where 16
  // disappears or returns names the condition. Age 1 with gestation 28 adds 16 and gestation 29
  // does not; unit 13 adds it again only with method 4 on the discharge day.
  const Episode young = With(With(Day({"07"}), "Age_days", "1"), "GestLen", "28");
  const Episode notPreterm = With(young, "GestLen", "29");
  const Episode unit13 = With(notPreterm, "NCC_CCUF", "13");
  // "CCDate" is moved to 20240110, the "DISDATE" that Day sets, to make this the day of discharge.
  const Episode dischargedOn13 = With(With(unit13, "DISMETH", "4"), "CCDate", "20240110");
  const CompletionCase cases[] = {
      {"01 carries over", Day({"01"}), "[01]", "[16]"},
      {"06 carries over", Day({"06"}), "[06]", "[16]"},
      {"other codes carry nothing", Day({"07"}), "[07]", "[99]"},
      {"no codes", Day({}), "[99]", "[99]"},
      {"age 1, gestation 28", young, "[07,16]", "[99]"},
      {"no codes, age 1, gestation 28", Without(young, "CCAC"), "[99,16]", "[99]"},
      {"gestation 29", notPreterm, "[07]", "[99]"},
      {"gestation 29 on unit 13", unit13, "[07]", "[99]"},
      {"discharge day, method 4, unit 13", dischargedOn13, "[07,16]", "[99]"},
      {"discharge day, method 4, unit 14", With(dischargedOn13, "NCC_CCUF", "14"), "[07]", "[99]"},
      {"03 on unit 13", With(Day({"03"}), "NCC_CCUF", "13"), "[03,16]", "[16]"},
      {"03 elsewhere", Day({"03"}), "[03,99]", "[99]"},
      {"02 under 1 kg", With(Day({"02"}), "PerWt", "0.8"), "[02]", "[16]"},
      {"02 from 1 kg", With(Day({"02"}), "PerWt", "1.2"), "[02]", "[99]"},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseView response = Group("NCC", {c.first, Without(Day({}), "CCAC")}, {"CCAC"});
    ASSERT_EQ(response.episodeCount(), 2u);
    EXPECT_EQ(response.field(0, "CCAC"), c.firstCodes);
    EXPECT_EQ(response.field(1, "CCAC"), c.nextCodes);
  }
}

// The second day gets its 16 from the 01 before it, the third from the 06 before it. The 01 of the
// third day has no day to go to, and the count of three shows that none is added. On the third day
// 16 outranks 01, and at weight 2.5 it is refined to XA01B.
TEST_F(NCCProcessorTest, CarriesOverAlongTheDaysAndNotPastTheLast) {
  ResponseView response = Group("NCC", {Day({"01"}), Day({"06"}), Day({"01"})}, {"CCAC"});
  ASSERT_EQ(response.episodeCount(), 3u);
  EXPECT_EQ(response.field(0, "CCAC"), "[01]");
  EXPECT_EQ(response.field(1, "CCAC"), "[06,16]");
  EXPECT_EQ(response.field(2, "CCAC"), "[01,16]");
  EXPECT_EQ(response.field(2, "HRG"), "XA01B");
}

struct InvalidDayCase {
  const char* name;
  Episode day;
  const char* nextCodes;
};

// Completion on the day itself is skipped when it is invalid: 03 on unit 13 stays "[03]" here,
// where a valid day would show "[03,16]". The following day is nevertheless completed as if the
// day before were valid.
TEST_F(NCCProcessorTest, AnInvalidDayGetsNoCodesButStillCarriesOver) {
  const InvalidDayCase cases[] = {
      {"01 beside an invalid code", Day({"01", "xx"}), "[16]"},
      {"06 with an invalid date", With(Day({"06"}), "CCDate", "20230229"), "[16]"},
      {"03 on unit 13", With(With(Day({"03"}), "NCC_CCUF", "13"), "DISMETH", "5"), "[16]"},
      {"03 elsewhere", With(Day({"03"}), "DISMETH", "5"), "[99]"},
  };
  for (const InvalidDayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseView response = Group("NCC", {c.day, Without(Day({}), "CCAC")}, {"CCAC", "GroupingMethodFlag"});
    ASSERT_EQ(response.episodeCount(), 2u);
    EXPECT_FALSE(response.episodeSuccess(0));
    EXPECT_EQ(response.field(0, "HRG"), "UZ01Z");
    EXPECT_EQ(response.field(0, "GroupingMethodFlag"), "U");
    EXPECT_EQ(response.field(0, "CCAC"), JoinedCodes(std::get<Codes>(c.day.back().second)));
    EXPECT_TRUE(response.episodeSuccess(1));
    EXPECT_EQ(response.field(1, "CCAC"), c.nextCodes);
    EXPECT_EQ(response.field(1, "GroupingMethodFlag"), "<absent>");
  }
}

TEST_F(NCCProcessorTest, GroupsByTheDominantCodeAndReportsErrorTagsInBothSteps) {
  // Codes carry over here too: the 01 of the third day gives the fourth a 16, which 08 still
  // outranks. The 02 of the second day weighs 1.2 and so passes no 16 on, which leaves 01 dominant
  // on the third.
  ResponseView response = Group(
      "NCC", {Day({"99", "07"}), With(Day({"03", "02"}), "PerWt", "1.2"), Day({"01", "02"}), Day({"99", "08"})});
  ASSERT_EQ(response.episodeCount(), 4u);
  // Positions in errors count from 0, so 07 in {"99", "07"} is at 1. An error from the refinement
  // step has neither value nor position.
  EXPECT_EQ(response.episodeErrors(0), Errors{"CCAC|UZ21 - CCAC Inappropriate for NCC|07|1"});
  EXPECT_EQ(response.field(0, "HRG"), "UZ01Z");
  EXPECT_EQ(response.episodeErrors(1), Errors{"CCAC|UZ11 - Neonatal Critical Care Error||"});
  EXPECT_EQ(response.field(1, "HRG"), "UZ01Z");
  EXPECT_FALSE(response.episodeSuccess(1));
  // The gate position is the dominant code's place in "CCAC".
  EXPECT_EQ(response.field(2, "HRG"), "XA06Z");
  // A tagged first row does not stop the refinement, whose own tag adds a second error.
  EXPECT_EQ(response.episodeErrors(3), (Errors{"CCAC|UZ11 - Neonatal Critical Care Error|08|1",
                                               "CCAC|UZ21 - CCAC Inappropriate for NCC||"}));
  EXPECT_EQ(response.field(3, "HRG"), "UZ01Z");
}

// The spell reports success even when both of its days fail, so callers have to look at the
// success of each day. In "PCC" requests a failed day makes the spell fail as well.
TEST_F(NCCProcessorTest, SpellSuccessIgnoresTheDays) {
  std::vector<Episode> days(260, Day({"16"}));
  ResponseView grouped = Group("NCC", days);
  ASSERT_EQ(grouped.episodeCount(), 260u);
  EXPECT_TRUE(grouped.success());
  for (size_t i = 0; i < 260; ++i) EXPECT_EQ(grouped.field(i, "HRG"), "XA01B");

  ResponseView failed = Group("NCC", {With(Day({"16"}), "DISMETH", "5"), With(Day({"01"}), "GestLen", "x")});
  ASSERT_EQ(failed.episodeCount(), 2u);
  EXPECT_TRUE(failed.success());
  EXPECT_FALSE(failed.episodeSuccess(0));
  EXPECT_FALSE(failed.episodeSuccess(1));
}

}  // namespace
}  // namespace tarrow::testing::care
