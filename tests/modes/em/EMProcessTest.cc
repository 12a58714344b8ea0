// The emergency medicine mode end to end: requests through CS_Process against
// a small reference set that holds the entries the mode needs.
#include <gtest/gtest.h>

#include <string>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

using testing::PluginHost;
using testing::RefdataFixture;

// Combination rows for five pairs, and patient groups "10" (overrides),
// "20" (error HRG, never overrides) and "30" (valid but without a row).
// With treatment "04", investigation "02" groups only once "01" has given the
// attendance VB06Z: a rule that reads the HRG found so far makes the order of
// the pairs count. Treatment "05" ends no key; "I 01+T 05+T 01" splits two
// ways, so "01+T 05" is an investigation and "05+T 01" a treatment.
void AddEmergencyTables(RefdataFixture& fixture, bool withPatientGroups = true) {
  // The codes listed here are the valid ones. "Treat,77" and "AEPatGroup,11" are left out on
  // purpose, because tests use them as invalid input; a code such as Treat 05 is valid although no
  // key ends with it.
  fixture.Add("ValidationLists",
              "Invest,01\nInvest,02\nInvest,03\nInvest,24\nInvest,01+T 05\n"
              "Treat,01\nTreat,02\nTreat,03\nTreat,04\nTreat,05\nTreat,99\nTreat,05+T 01\n"
              "Age,5\nAge,30\n"
              "AEPatGroup,10\nAEPatGroup,20\nAEPatGroup,30\n");
  fixture.Add("Lists", "Approach,Y701,1\nSite,Z941,2\nEM_ADULT,30,1\nEM_SO_FAR,VB06Z,1\n");
  // EM_ADULT passes for age 30 only, so age 5 plays the child. EM_AFTER_VB06Z reads the "HRG" item
  // and passes only while it holds VB06Z; once a smaller HRG has replaced that, the rule fails
  // again.
  fixture.Add("RuleDefs",
              "TRUE,True,,,,,\nEM_ADULT,DataItemInList,Age,1,1,,EM_ADULT\n"
              "EM_AFTER_VB06Z,DataItemInList,HRG,1,1,,EM_SO_FAR\n");
  // The HRG numbers deliberately do not follow the order of the pairs, so taking the first or the
  // last match gives a different answer from taking the smallest. Renumbering a row can make an
  // ordering case below pass for the wrong reason.
  fixture.Add("TriggerAndRulesToHrg",
              "EM,Combination,I 01+T 01,TRUE,VB05Z,,TRUE,\n"
              "EM,Combination,I 02+T 02,TRUE,VB03Z,,TRUE,\n"
              "EM,Combination,I 03+T 03,TRUE,VB08Z,,TRUE,\n"
              "EM,Combination,I 01+T 99,TRUE,VB09Z,,TRUE,\n"
              "EM,Combination,I 24+T 02,TRUE,VB07Z,,TRUE,\n"
              "EM,Combination,I 01+T 04,TRUE,VB06Z,,TRUE,\n"
              "EM,Combination,I 02+T 04,EM_AFTER_VB06Z,VB04Z,,TRUE,\n"
              "EM,Combination,I 01+T 05+T 01,TRUE,VB01Z,,TRUE,\n"
              // Adults only: a child with this pair finds no row.
              "EM,Combination,I 03+T 01,EM_ADULT,VB02Z,,TRUE,\n");
  // Without these rows the mode lacks a trigger set it needs and cannot be initialised, which the
  // preparation test at the end relies on.
  if (withPatientGroups) {
    fixture.Add("TriggerAndRulesToHrg",
                "EM,AEPatGroup,10,TRUE,VB11Z,,TRUE,\n"
                "EM,AEPatGroup,20,TRUE,UZ01Z,,TRUE,\n");
  }
}

// Wraps one or more episode objects, separated by commas, in an EM request. A non-empty `extra` is
// placed before "Spell" and has to end with its own comma.
std::string Request(const std::string& episodes, const std::string& extra = "") {
  return R"({"Group":"EM",)" + extra + R"("Spell":{"Episodes":[)" + episodes + "]}}";
}

class EMProcessTest : public ::testing::Test {
 protected:
  // Prepares the shared host again before each test, so tables left by a test that prepared others
  // do not matter.
  void SetUp() override {
    AddEmergencyTables(fixture_);
    // Preparation as a whole fails (the other modes find none of their
    // entries), but every mode is registered and EM is initialised.
    PluginHost::Get().Prepare(fixture_.Write());
  }

  // Asks for both code lists to be returned with the episode. That makes the codes the mode fills
  // in visible, such as treatment 99 for an attendance with investigations only.
  std::string Group(const std::string& episode) const {
    return PluginHost::Get().Process(Request(episode, R"("ExtraEpisodeItems":["Invest","Treat"],)"));
  }

  RefdataFixture fixture_;
};

// Every pair of investigation and treatment is looked up, and the smallest HRG found is kept. For
// an adult with 01, 02 and 03 in both lists the matches are VB05Z, VB03Z, VB08Z and VB02Z, so
// VB02Z wins; for a child the rule on VB02Z fails and VB03Z is left.
TEST_F(EMProcessTest, GroupsAttendancesFromTheirCodePairs) {
  struct Case {
    const char* what;
    const char* episode;
    const char* expected;  // the episode object of the response
  };
  // The ordering cases fix investigations as the outer loop. With investigations 02, 01 and
  // treatments 04, 04, both tries of 02 come before 01 yields VB06Z, so the result stays VB06Z;
  // with treatments outside, 02 would be tried again and give VB04Z. With investigations 02, 01,
  // 02 the last one does find VB06Z and lowers it to VB04Z.
  const Case cases[] = {
      {"one pair", R"({"Id":"a","Age":"30","Invest":["01"],"Treat":["01"]})",
       R"({"Id":"a","Success":true,"HRG":"VB05Z","Invest":["01"],"Treat":["01"]})"},
      {"investigation alone counts as treatment 99", R"({"Id":"a","Age":"30","Invest":["01"]})",
       R"({"Id":"a","Success":true,"HRG":"VB09Z","Invest":["01"],"Treat":["99"]})"},
      {"investigation with an empty treatment list", R"({"Id":"a","Age":"30","Invest":["01"],"Treat":[]})",
       R"({"Id":"a","Success":true,"HRG":"VB09Z","Invest":["01"],"Treat":["99"]})"},
      {"treatment alone counts as investigation 24, and no 99 follows", R"({"Id":"a","Age":"30","Treat":["02"]})",
       R"({"Id":"a","Success":true,"HRG":"VB07Z","Invest":["24"],"Treat":["02"]})"},
      {"smallest of several HRGs", R"({"Id":"a","Age":"30","Invest":["01","02","03"],"Treat":["01","02","03"]})",
       R"({"Id":"a","Success":true,"HRG":"VB02Z","Invest":["01","02","03"],"Treat":["01","02","03"]})"},
      {"smallest whatever the order", R"({"Id":"a","Age":"30","Invest":["03","02","01"],"Treat":["03","02","01"]})",
       R"({"Id":"a","Success":true,"HRG":"VB02Z","Invest":["03","02","01"],"Treat":["03","02","01"]})"},
      {"a row rule decides: the adult pair is out for a child",
       R"({"Id":"a","Age":"5","Invest":["03","01","02"],"Treat":["01","03","02"]})",
       R"({"Id":"a","Success":true,"HRG":"VB03Z","Invest":["03","01","02"],"Treat":["01","03","02"]})"},
      {"pairs are tried in order: a repeated investigation is tried again on the HRG found since",
       R"({"Id":"a","Age":"30","Invest":["02","01","02"],"Treat":["04"]})",
       R"({"Id":"a","Success":true,"HRG":"VB04Z","Invest":["02","01","02"],"Treat":["04"]})"},
      {"pairs are tried in order: an investigation tried before the HRG it needs",
       R"({"Id":"a","Age":"30","Invest":["02","01"],"Treat":["04","04"]})",
       R"({"Id":"a","Success":true,"HRG":"VB06Z","Invest":["02","01"],"Treat":["04","04"]})"},
      {"pairs are tried in order: a repeat whose rule no longer passes keeps the smaller HRG",
       R"({"Id":"a","Age":"30","Invest":["01","02","02","01"],"Treat":["04"]})",
       R"({"Id":"a","Success":true,"HRG":"VB04Z","Invest":["01","02","02","01"],"Treat":["04"]})"},
      {"a treatment that ends no key leaves the pairs around it in order",
       R"({"Id":"a","Age":"30","Invest":["02","01"],"Treat":["05","04","05","04"]})",
       R"({"Id":"a","Success":true,"HRG":"VB06Z","Invest":["02","01"],"Treat":["05","04","05","04"]})"},
      {"a treatment that ends no key, among repeated investigations",
       R"({"Id":"a","Age":"30","Invest":["02","01","02"],"Treat":["05","04","05"]})",
       R"({"Id":"a","Success":true,"HRG":"VB04Z","Invest":["02","01","02"],"Treat":["05","04","05"]})"},
      {"only treatments that end no key", R"({"Id":"a","Age":"30","Invest":["01","02","03"],"Treat":["05","05","05"]})",
       R"({"Id":"a","Success":false,"HRG":"UZ01Z","Invest":["01","02","03"],"Treat":["05","05","05"]})"},
      {"a key that splits two ways, first split", R"({"Id":"a","Age":"30","Invest":["01"],"Treat":["05+T 01"]})",
       R"({"Id":"a","Success":true,"HRG":"VB01Z","Invest":["01"],"Treat":["05+T 01"]})"},
      {"a key that splits two ways, second split", R"({"Id":"a","Age":"30","Invest":["01+T 05"],"Treat":["01"]})",
       R"({"Id":"a","Success":true,"HRG":"VB01Z","Invest":["01+T 05"],"Treat":["01"]})"},
      {"no pair has a row: UZ01Z without an error", R"({"Id":"a","Age":"30","Invest":["02"],"Treat":["03"]})",
       R"({"Id":"a","Success":false,"HRG":"UZ01Z","Invest":["02"],"Treat":["03"]})"},
  };
  for (const Case& c : cases) {
    // One attendance: the spell succeeds exactly when it does.
    const bool grouped = std::string(c.expected).find(R"("Success":true)") != std::string::npos;
    // The whole response is compared as text, so member order counts and an unexpected "Errors"
    // member fails the case. That is how the UZ01Z cases show that finding no row is not reported
    // as an error.
    EXPECT_EQ(Group(c.episode),
              std::string(R"({"Success":)") + (grouped ? "true" : "false") + R"(,"Episodes":[)" + c.expected + "]}")
        << c.what;
  }
}

// The patient group is applied after the pairs and replaces their HRG whatever its size: VB11Z
// takes the place of the smaller VB05Z. It does nothing when the pairs gave no HRG or when its own
// row gives UZ01Z.
TEST_F(EMProcessTest, PatientGroupOverridesOnlyAGroupedAttendance) {
  struct Case {
    const char* what;
    const char* episode;
    const char* expected;
  };
  // The pair 01 and 01 would group in both invalid cases, so they show that one invalid value
  // fails the whole attendance. A list value is reported with its position from 0, here "1" for
  // 77, and a single value with an empty index.
  const Case cases[] = {
      {"override", R"({"Id":"a","Age":"30","AEPatGroup":"10","Invest":["01"],"Treat":["01"]})",
       R"({"Success":true,"Episodes":[{"Id":"a","Success":true,"HRG":"VB11Z","Invest":["01"],"Treat":["01"]}]})"},
      {"a UZ01Z row never overrides", R"({"Id":"a","Age":"30","AEPatGroup":"20","Invest":["01"],"Treat":["01"]})",
       R"({"Success":true,"Episodes":[{"Id":"a","Success":true,"HRG":"VB05Z","Invest":["01"],"Treat":["01"]}]})"},
      {"a group without rows", R"({"Id":"a","Age":"30","AEPatGroup":"30","Invest":["01"],"Treat":["01"]})",
       R"({"Success":true,"Episodes":[{"Id":"a","Success":true,"HRG":"VB05Z","Invest":["01"],"Treat":["01"]}]})"},
      {"nothing grouped", R"({"Id":"a","Age":"30","AEPatGroup":"10","Invest":["02"],"Treat":["03"]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"HRG":"UZ01Z","Invest":["02"],"Treat":["03"]}]})"},
      {"an invalid code", R"({"Id":"a","Age":"30","AEPatGroup":"10","Invest":["01"],"Treat":["01","77"]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[{"Field":"Treat","Message":"is invalid",)"
       R"("Value":"77","Index":"1"}],"HRG":"UZ01Z","Invest":["01"],"Treat":["01","77"]}]})"},
      {"an invalid patient group", R"({"Id":"a","Age":"30","AEPatGroup":"11","Invest":["01"],"Treat":["01"]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[{"Field":"AEPatGroup",)"
       R"("Message":"is invalid","Value":"11","Index":""}],"HRG":"UZ01Z","Invest":["01"],"Treat":["01"]}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Group(c.episode), c.expected) << c.what;
}

// One empty code list is filled with a default code, but two empty lists are an error on each,
// reported at index 0. A missing field and an empty one give the same errors, and the lists come
// back as [] even if the request left them out.
TEST_F(EMProcessTest, BlankInputGivesErrorsAndUZ01Z) {
  struct Case {
    const char* what;
    const char* episode;
    const char* expected;
  };
  // The first case carries the valid patient group 10, which shows that it cannot rescue an
  // attendance without codes.
  const Case cases[] = {
      {"no codes at all", R"({"Id":"a","Age":"30","AEPatGroup":"10"})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[)"
       R"({"Field":"Invest","Message":"is blank","Value":"","Index":"0"},)"
       R"({"Field":"Treat","Message":"is blank","Value":"","Index":"0"}],"HRG":"UZ01Z","Invest":[],"Treat":[]}]})"},
      {"two empty lists", R"({"Id":"a","Age":"30","Invest":[],"Treat":[]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[)"
       R"({"Field":"Invest","Message":"is blank","Value":"","Index":"0"},)"
       R"({"Field":"Treat","Message":"is blank","Value":"","Index":"0"}],"HRG":"UZ01Z","Invest":[],"Treat":[]}]})"},
      {"blank Age although the codes group", R"({"Id":"a","Age":"","Invest":["01"],"Treat":["01"]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[)"
       R"({"Field":"Age","Message":"is blank","Value":"","Index":""}],"HRG":"UZ01Z","Invest":["01"],"Treat":["01"]}]})"},
      {"no Age", R"({"Id":"a","Invest":["01"],"Treat":["01"]})",
       R"({"Success":false,"Episodes":[{"Id":"a","Success":false,"Errors":[)"
       R"({"Field":"Age","Message":"is blank","Value":"","Index":""}],"HRG":"UZ01Z","Invest":["01"],"Treat":["01"]}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Group(c.episode), c.expected) << c.what;
}

TEST_F(EMProcessTest, SpellSucceedsOnlyWhenEveryAttendanceGroups) {
  const PluginHost& host = PluginHost::Get();
  // A spell without attendances has none that failed, so it succeeds; the missing "Episodes"
  // member comes back as an empty list.
  EXPECT_EQ(host.Process(R"({"Group":"EM","Spell":{"Id":"s"}})"), R"({"Success":true,"Id":"s","Episodes":[]})");
  // These requests ask for no extra items, so the attendances come back without their code lists.
  EXPECT_EQ(host.Process(Request(R"({"Id":"a","Age":"30","Invest":["01"],"Treat":["01"]},)"
                                 R"({"Id":"b","Age":"30","Invest":["02"],"Treat":["02"]})")),
            R"({"Success":true,"Episodes":[{"Id":"a","Success":true,"HRG":"VB05Z"},)"
            R"({"Id":"b","Success":true,"HRG":"VB03Z"}]})");
  // The failed attendance turns the spell to false but leaves the result of its neighbour as it
  // was.
  EXPECT_EQ(host.Process(Request(R"({"Id":"a","Age":"30","Invest":["01"],"Treat":["01"]},)"
                                 R"({"Id":"b","Age":"30","Invest":["02"],"Treat":["03"]})")),
            R"({"Success":false,"Episodes":[{"Id":"a","Success":true,"HRG":"VB05Z"},)"
            R"({"Id":"b","Success":false,"HRG":"UZ01Z"}]})");
}

// Preparing twice must not append the fields a second time. The expected text includes the closing
// bracket of each list, so a list with repeated fields would no longer match.
TEST_F(EMProcessTest, SchemaListsTheModesFieldsOnceAfterEveryPreparation) {
  // The first literal needs the "~" delimiter because its text contains a closing parenthesis
  // followed by a quote, after "(EM", which would end a plain raw string early.
  const std::string emMode =
      R"~({"Name":"EM","Description":"Emergency Medicine (EM)","MaxEpisodes":1,"HideSpellOutput":true,)~"
      R"("InputSpellFields":[{"Name":"Id","Type":"string"}],"InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"},)"
      R"({"Name":"Age","Type":"string","required":"true"},{"Name":"AEPatGroup","Type":"string"},)"
      R"({"Name":"Invest","Type":"stringarray"},{"Name":"Treat","Type":"stringarray"}],)"
      R"("OutputSpellFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"}],)"
      R"("OutputEpisodeFields":[{"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"},{"Name":"HRG","Type":"string"}]})";
  const PluginHost& host = PluginHost::Get();
  EXPECT_NE(host.Schema().find(emMode), std::string::npos) << host.Schema();
  // Prepares again from the files that SetUp wrote, so the second schema is built from the same
  // tables.
  host.Prepare(fixture_.directory());
  EXPECT_NE(host.Schema().find(emMode), std::string::npos) << host.Schema();
}

// Uses tables of its own instead of the class fixture, whose SetUp would prepare the complete set
// first.
TEST(EMPreparationTest, AModeWithoutItsTablesReportsAnInternalFailure) {
  RefdataFixture fixture;
  // The pair 01 and 01 still has its row and only the patient group rows are left out, so the
  // request below would group if the mode were usable.
  AddEmergencyTables(fixture, /*withPatientGroups=*/false);
  const PluginHost& host = PluginHost::Get();
  // This would be false in any case, since the tables serve no other mode either. The response and
  // the schema below are what show the state of EM itself.
  EXPECT_FALSE(host.Prepare(fixture.Write()));
  // The failure is reported once at spell level, and the attendance is returned with only its id
  // and a false result, without even UZ01Z.
  EXPECT_EQ(host.Process(Request(R"({"Id":"a","Age":"30","Invest":["01"],"Treat":["01"]})")),
            R"({"Success":false,"Errors":[{"Field":"PLUGIN","Message":"Internal grouping processor error",)"
            R"("Value":"","Index":"","Section":"episode"}],"Episodes":[{"Id":"a","Success":false}]})");
  // No fields are published for a mode that cannot group them.
  const std::string schema = host.Schema();
  const size_t em = schema.find(R"({"Name":"EM")");
  ASSERT_NE(em, std::string::npos) << schema;
  // Both searches start at the EM entry, and equal positions mean that its first input list is
  // exactly the one with "Id" alone. The closing bracket in the pattern is what rules out further
  // fields.
  EXPECT_EQ(schema.find(R"("InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"}])", em),
            schema.find(R"("InputEpisodeFields")", em))
      << schema;
}

}  // namespace
}  // namespace tarrow
