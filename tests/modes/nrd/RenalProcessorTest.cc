// The "NRD" mode end to end: a renal record grouped through CS_Process
// against a small reference set written here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"
#include "support/ResponseView.h"

namespace tarrow::testing {
namespace {

// Haemodialysis groups by the virus statuses (any positive status, or a
// positive hepatitis B status read at its own position), peritoneal dialysis
// by the site; "XX" is an error modality and "TX" a chapter U row without the
// error tag.
void AddRenalTables(RefdataFixture& fixture) {
  // Several HD rows can hold for one record, and they run from the narrowest rule to TRUE. For
  // [NEG,POS,UNK] all three hold and LD01C, the first, is expected; a positive status only at
  // position 3 misses NRD_R_HBVPOS and gives LD01B. Positions in these rules count from 1.
  fixture
      .Add("ValidationLists",
           "Age,45\nRenalMod,HD\nRenalMod,PD\nRenalMod,TX\nRenalMod,XX\nRenalSite,H\nRenalSite,S\n"
           "RenalAccess,AVF\nRenalAccess,CVC\nRenalBBV,POS\nRenalBBV,NEG\nRenalBBV,UNK")
      .Add("Lists", "Approach,Y701,1\nSite,Z941,2\nNRD_L_POS,POS,1\nNRD_L_HOME,H,1")
      .Add("RuleDefs",
           "TRUE,True,,,,,\n"
           "NRD_R_HBVPOS,DataItemInList,RenalBBV,2,2,,NRD_L_POS\n"
           "NRD_R_ANYPOS,DataItemInList,RenalBBV,1,3,,NRD_L_POS\n"
           "NRD_R_HOME,DataItemInList,RenalSite,1,1,,NRD_L_HOME")
      .Add("TriggerAndRulesToHrg",
           "Renal,RenalMod,HD,NRD_R_HBVPOS,LD01C,,TRUE,\n"
           "Renal,RenalMod,HD,NRD_R_ANYPOS,LD01B,,TRUE,\n"
           "Renal,RenalMod,HD,TRUE,LD01A,,TRUE,\n"
           "Renal,RenalMod,PD,NRD_R_HOME,LD02A,,TRUE,\n"
           "Renal,RenalMod,PD,TRUE,LD02B,,TRUE,\n"
           "Renal,RenalMod,XX,TRUE,UZ01Z,,TRUE,UZ14\n"
           "Renal,RenalMod,TX,TRUE,UZ99Z,,TRUE,");
}

// Pastes the members into the episode as raw JSON after the "Id" and a comma. They must therefore
// not be empty, must not begin or end with a comma, and must bring their own quotes.
std::string Request(const std::string& episodeMembers) {
  return R"({"Group":"NRD","ExtraEpisodeItems":["RenalBBV","RenalAccess","HBV"],"Spell":{"Episodes":[{"Id":"1",)" +
         episodeMembers + "}]}}";
}

// Tests share the plugin host, and what was prepared last stays in use. Preparing again before
// each test keeps them independent of their order, which matters because the preparation test
// below leaves the host with tables that lack the modality.
class RenalProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddRenalTables(fixture_);
    // Only this mode's tables are present, so the other modes fail to prepare;
    // the renal mode is still registered and prepared.
    PluginHost::Get().Prepare(fixture_.Write());
  }
  RefdataFixture fixture_;
};

// One success flag serves for both the spell and its only episode. The viruses are the combined
// array as the response shows it, so "[,,]" means three empty statuses and not a missing item.
struct RenalCase {
  const char* name;
  std::string members;
  bool success;
  const char* hrg;
  const char* viruses;
  const char* access;
  std::vector<std::string> errors;
};

// Upper-casing comes before both validation and grouping: "Pos" as HBV becomes POS at position 2
// and selects LD01C, while "maybe" is reported as MAYBE. The error names the item sent, "HBV", and
// not the combined "RenalBBV".
TEST_F(RenalProcessorTest, GroupsByModalityWithTheRulesSeeingSiteAndViruses) {
  const RenalCase cases[] = {
      {"absent access and statuses validate and give three empty statuses",
       R"("Age":"45","RenalMod":"HD","RenalSite":"H")", true, "LD01A", "[,,]", "", {}},
      {"statuses are upper-cased and listed as HCV, HBV, HIV",
       R"("Age":"45","RenalMod":"HD","RenalSite":"H","RenalAccess":"AVF","HCV":"neg","HBV":"Pos","HIV":"unk")", true,
       "LD01C", "[NEG,POS,UNK]", "AVF", {}},
      {"a positive status at another position", R"("Age":"45","RenalMod":"HD","RenalSite":"H","HIV":"pos")", true,
       "LD01B", "[,,POS]", "", {}},
      {"site chooses the peritoneal HRG", R"("Age":"45","RenalMod":"PD","RenalSite":"S")", true, "LD02B", "[,,]", "",
       {}},
      {"an invalid site fails although the modality selects an ordinary HRG",
       R"("Age":"45","RenalMod":"PD","RenalSite":"Q")", false, "UZ01Z", "[,,]", "", {"RenalSite|is invalid|Q|"}},
      {"an invalid lower-case status is reported upper-cased",
       R"("Age":"45","RenalMod":"HD","RenalSite":"H","HBV":"maybe")", false, "UZ01Z", "[,MAYBE,]", "",
       {"HBV|is invalid|MAYBE|"}},
      {"a blank modality", R"("Age":"45","RenalSite":"H")", false, "UZ01Z", "[,,]", "", {"RenalMod|is blank||"}},
      {"the UZ14 modality", R"("Age":"45","RenalMod":"XX","RenalSite":"H")", false, "UZ01Z", "[,,]", "",
       {"RenalMod|UZ14 - Renal (NRD) Error|XX|"}},
      {"a chapter U row without the tag leaves HRG unset", R"("Age":"45","RenalMod":"TX","RenalSite":"H")", true,
       "<absent>", "[,,]", "", {}},
  };
  for (const RenalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseView response(PluginHost::Get().Process(Request(c.members)));
    ASSERT_TRUE(response.parsed());
    EXPECT_EQ(response.success(), c.success);
    EXPECT_EQ(response.episodeSuccess(0), c.success);
    EXPECT_EQ(response.field(0, "HRG"), c.hrg);
    EXPECT_EQ(response.field(0, "RenalBBV"), c.viruses);
    EXPECT_EQ(response.field(0, "RenalAccess"), c.access);
    EXPECT_EQ(response.episodeErrors(0), c.errors);
    // Faults of the record belong to the episode's errors, so the spell's own list stays empty
    // even in the failing cases.
    EXPECT_TRUE(response.spellErrors().empty());
  }
}

// The whole response text is compared, so the order of its members and the absence of an error
// list are part of what is checked.
TEST_F(RenalProcessorTest, RequestWithoutEpisodeDoesNotSucceed) {
  EXPECT_EQ(PluginHost::Get().Process(R"({"Group":"NRD","Spell":{"Episodes":[]}})"),
            R"({"Success":false,"Episodes":[]})");
}

// Each search starts one character after the last hit, so overlapping hits count: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Uses no fixture class because it controls the preparations itself. Loading the same directory
// twice must still give one HRG, and counting in the raw text would reveal a repeated member that
// a lookup by name could hide.
TEST(RenalProcessorPreparation, EachPreparationStartsAfresh) {
  RefdataFixture full;
  AddRenalTables(full);
  const std::string directory = full.Write();
  PluginHost::Get().Prepare(directory);
  PluginHost::Get().Prepare(directory);
  const std::string grouped = PluginHost::Get().Process(Request(R"("Age":"45","RenalMod":"HD","RenalSite":"H")"));
  EXPECT_EQ(Occurrences(grouped, R"("HRG":"LD01A")"), 1u) << grouped;

  // Tables without the modality set: nothing of the earlier preparation may
  // still be used.
  RefdataFixture bare;
  bare.Add("Lists", "Approach,Y701,1\nSite,Z941,2").Add("RuleDefs", "TRUE,True,,,,,");
  PluginHost::Get().Prepare(bare.Write());
  // This modality grouped under the first tables. With the bare ones the request has to fail with
  // a spell error and leave the HRG out, which shows that no earlier row is still in use.
  ResponseView response(PluginHost::Get().Process(Request(R"("RenalMod":"HD")")));
  EXPECT_FALSE(response.success());
  // Must stop the test when the list is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(response.spellErrors().empty());
  EXPECT_EQ(response.spellErrors().front(), "PLUGIN|Renal Processor has not been initalised||");
  EXPECT_EQ(response.field(0, "HRG"), "<absent>");
}

}  // namespace
}  // namespace tarrow::testing
