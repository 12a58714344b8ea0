// The "NAC" mode end to end: one consultation grouped through CS_Process
// against a small reference set written here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"
#include "support/ResponseView.h"

namespace tarrow::testing {
namespace {

// Codes of the fixture:
//   A01  dominant procedure with a core HRG; C01 ranks highest but its core row
//        needs a second C01 once the dominant procedure is passed over
//   X621, X622  assessment procedures; X623 assesses but has no rank; X624's
//        core row needs X624 right after the trigger position that the
//        dominant procedure left
//   D01  in "UChem1" and "UDrugs"; R01 rehabilitation; E01 unbundles only next
//        to E02, which it deletes, and E02 alone unbundles through "URenal"
//   F01  unbundling error row tagged UZ05, F02 the same row without a tag
//   P01 with P02 combines into "P01+P02", which unbundles through "URad"
// Main specialty 300 passes the default gate and has an alternative HRG;
// 100 selects "UZ01Z" there. Treatment function 315 is palliative care, 100
// selects "UZ99".
void AddConsultationTables(RefdataFixture& fixture) {
  fixture
      .Add("ValidationLists",
           "Age,30\nSEX,1\nSEX,2\nMAINSPEF,100\nMAINSPEF,300\nTRETSPEF,100\nTRETSPEF,315\n"
           "FIRSTATT,1\nFIRSTATT,2\nFIRSTATT,3\nFIRSTATT,4\n"
           "OPCS,A01\nOPCS,C01\nOPCS,X621\nOPCS,X622\nOPCS,X623\nOPCS,D01\nOPCS,R01\nOPCS,E01\nOPCS,E02\n"
           "OPCS,F01\nOPCS,F02\nOPCS,P01\nOPCS,P02\nOPCS,G01\nOPCS,X624")
      .Add("Lists",
           "Approach,Y701,1\nSite,Z941,2\nProcHier,A01,5\nProcHier,C01,9\nProcHier,X621,2\nProcHier,X622,4\n"
           "ProcHier,X624,3\n"
           "NAC_L_SPEC300,300,1\nNAC_L_C01,C01,1\nNAC_L_E02,E02,1\nNAC_L_P02,P02,1\nNAC_L_NOSEX,9,1\nNAC_L_X624,X624,1")
      .Add("RuleDefs",
           "TRUE,True,,,,,\n"
           "NAC_R_SPEC300,DataItemInList,MAINSPEF,1,1,,NAC_L_SPEC300\n"
           "NAC_R_C01,DataItemInList,Procedure,1,10,,NAC_L_C01\n"
           "NAC_R_WITHE02,DataItemInList,Procedure,1,10,,NAC_L_E02\n"
           "NAC_R_WITHP02,DataItemInList,Procedure,1,10,,NAC_L_P02\n"
           "NAC_R_NEVER,DataItemInList,SEX,1,1,,NAC_L_NOSEX\n"
           "NAC_R_NEXTX624,NextDataItemInList,Procedure,,,,NAC_L_X624")
      .Add("TriggerAndRulesToHrg",
           "Uassess,OPCS,E01,NAC_R_WITHE02,XA01Z,,TRUE,\n"
           "UChem1,OPCS,D01,TRUE,SB01Z,,TRUE,\n"
           "UChem2,OPCS,F01,TRUE,UZ01Z,,TRUE,UZ05\n"
           "UChem2,OPCS,F02,TRUE,UZ01Z,,TRUE,\n"
           "UDrugs,OPCS,D01,TRUE,XD01Z,,TRUE,\n"
           "URad,OPCS,P01+P02,TRUE,RA01A,,TRUE,\n"
           "URadiot1,OPCS,G01,NAC_R_NEVER,SC01Z,,TRUE,\n"
           "URadiot2,OPCS,G01,NAC_R_NEVER,SC02Z,,TRUE,\n"
           "Urehab,OPCS,R01,TRUE,VC01Z,,TRUE,\n"
           "URenal,OPCS,E02,TRUE,LE01A,,TRUE,\n"
           "USPC2,TRETSPEF,315,TRUE,SD01A,,TRUE,\n"
           "USPC2,TRETSPEF,100,TRUE,UZ99,,TRUE,\n"
           "Core1,OPCS,A01,TRUE,FZ01A,,TRUE,\n"
           "Core1,OPCS,C01,NAC_R_C01,FZ09A,,TRUE,\n"
           "Core1,OPCS,X621,TRUE,WH01B,,TRUE,\n"
           "Core1,OPCS,X622,TRUE,WH01A,,TRUE,\n"
           "Core1,OPCS,X623,TRUE,WH01C,,TRUE,\n"
           "Core1,OPCS,X624,NAC_R_NEXTX624,WH02A,,TRUE,\n"
           "Core1,OPCS,X624,TRUE,WH02B,,TRUE,\n"
           "Core5,Default,0,NAC_R_SPEC300,WF02A,,TRUE,\n"
           "Core6,MAINSPEF,300,TRUE,WF02B,,TRUE,\n"
           "Core6,MAINSPEF,100,TRUE,UZ01Z,,TRUE,")
      .Add("Combination", "P01,NAC_R_WITHP02,P01+P02");
}

// A consultation of the fixture's defaults; later members of the same name
// replace these (a repeated scalar keeps its last value).
std::string Request(const std::string& members) {
  std::string episode = R"("Id":"1","Age":"30","SEX":"1","MAINSPEF":"100","TRETSPEF":"100","FIRSTATT":"1")";
  if (!members.empty()) episode += "," + members;
  return R"({"Group":"NAC","ExtraEpisodeItems":["Procedure"],"Spell":{"Episodes":[{)" + episode + "}]}}";
}

class NACProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddConsultationTables(fixture_);
    // Only this mode's tables are present, so the other modes fail to prepare;
    // the consultation mode is still registered and prepared.
    PluginHost::Get().Prepare(fixture_.Write());
  }
  RefdataFixture fixture_;
};

struct ConsultationCase {
  const char* name;
  std::string members;
  bool success;
  const char* hrg;
  const char* flag;
  const char* alternative;
  const char* unbundled;
  std::vector<std::string> errors = {};
  const char* procedures = "<absent>";
};

void Check(const ConsultationCase& c) {
  SCOPED_TRACE(c.name);
  ResponseView response(PluginHost::Get().Process(Request(c.members)));
  ASSERT_TRUE(response.parsed());
  EXPECT_EQ(response.success(), c.success);
  EXPECT_EQ(response.episodeSuccess(0), c.success);
  EXPECT_EQ(response.field(0, "HRG"), c.hrg);
  EXPECT_EQ(response.field(0, "GroupingMethodFlag"), c.flag);
  EXPECT_EQ(response.field(0, "ALT_HRG"), c.alternative);
  EXPECT_EQ(response.field(0, "UnbundledHRG"), c.unbundled);
  EXPECT_EQ(response.episodeErrors(0), c.errors);
  if (std::string(c.procedures) != "<absent>") EXPECT_EQ(response.field(0, "Procedure"), c.procedures);
  EXPECT_TRUE(response.spellErrors().empty());
}

TEST_F(NACProcessorTest, CoreHrgComesFromProceduresDefaultGatesOrAttendance) {
  const ConsultationCase cases[] = {
      {"first attendance 1", "", true, "WF01B", "O", "", "<absent>"},
      {"attendance 2", R"("FIRSTATT":"2")", true, "WF01A", "O", "", "<absent>"},
      {"attendance 3", R"("FIRSTATT":"3")", true, "WF01D", "O", "", "<absent>"},
      {"attendance 4", R"("FIRSTATT":"4")", true, "WF01C", "O", "", "<absent>"},
      {"a default gate passes before the attendance", R"("MAINSPEF":"300")", true, "WF02A", "G", "WF02B",
       "<absent>"},
      {"the dominant procedure wins over the default gate", R"("MAINSPEF":"300","Procedure":["a01"])", true, "FZ01A",
       "P", "WF02B", "<absent>", {}, "[A01]"},
      {"only ranked assessment procedures compete once the dominant one groups nothing",
       R"("Procedure":["C01","X623","X621","X622"])", true, "WH01A", "P", "", "<absent>"},
      {"an assessment procedure's rules read the position of the dominant procedure",
       R"("Procedure":["C01","X624"])", true, "WH02A", "P", "", "<absent>"},
  };
  for (const ConsultationCase& c : cases) Check(c);
}

TEST_F(NACProcessorTest, UnbundledHrgsComeFromTheFirstGroupAndCarryDayCounts) {
  const ConsultationCase cases[] = {
      {"a code in two groups unbundles through the earlier", R"("Procedure":["D01"])", true, "WF01B", "O", "",
       "[SB01Z]"},
      {"rehabilitation days", R"("Procedure":["R01"],"REHABILITATIONDAYS":"3")", true, "WF01B", "O", "",
       "[VC01Z*3]"},
      {"rehabilitation without days", R"("Procedure":["R01"])", true, "WF01B", "O", "", "[VC01Z*1]"},
      {"rehabilitation with 0 days", R"("Procedure":["R01"],"REHABILITATIONDAYS":"0")", true, "WF01B", "O", "",
       "[VC01Z*1]"},
      {"rehabilitation and palliative care count their own days",
       R"("Procedure":["R01"],"TRETSPEF":"315","REHABILITATIONDAYS":"2","SPCDAYS":"5")", true, "WF01B", "O", "",
       "[VC01Z*2,SD01A*5]"},
      {"palliative care with an empty day count", R"("TRETSPEF":"315","SPCDAYS":"")", true, "WF01B", "O", "",
       "[SD01A*1]"},
      {"a code alone unbundles", R"("Procedure":["E02"])", true, "WF01B", "O", "", "[LE01A]", {}, "[E02]"},
      {"the same code emptied by an earlier match is passed over", R"("Procedure":["E01","E02"])", true, "WF01B",
       "O", "", "[XA01Z]", {}, "[E01,E02]"},
      {"a combined code unbundles and joins the restored procedures", R"("Procedure":["P01","P02"])", true, "WF01B",
       "O", "", "[RA01A]", {}, "[P01,P02,P01+P02]"},
  };
  for (const ConsultationCase& c : cases) Check(c);
}

TEST_F(NACProcessorTest, FaultsGroupToTheErrorHrgWithoutAlternative) {
  const ConsultationCase cases[] = {
      {"an unbundling error row", R"("MAINSPEF":"300","Procedure":["F01"])", false, "UZ01Z", "U", "", "[UZ01Z]",
       {"Procedure|UZ05 - Invalid procedure for Casemix grouping purposes|F01|0"}},
      {"an unbundling error row without a tag", R"("MAINSPEF":"300","Procedure":["F02"])", false, "UZ01Z", "U", "",
       "[UZ01Z]"},
      {"an invalid code", R"("MAINSPEF":"300","SEX":"7")", false, "UZ01Z", "U", "", "<absent>",
       {"SEX|is invalid|7|"}},
      {"a blank attendance and an invalid procedure", R"("FIRSTATT":"","Procedure":["A01","zz9"])", false, "UZ01Z",
       "U", "", "<absent>", {"FIRSTATT|is blank||", "Procedure|is invalid|ZZ9|1"}},
  };
  for (const ConsultationCase& c : cases) Check(c);
}

TEST_F(NACProcessorTest, RequestWithoutEpisodeDoesNotSucceed) {
  EXPECT_EQ(PluginHost::Get().Process(R"({"Group":"NAC","Spell":{"Episodes":[]}})"),
            R"({"Success":false,"Episodes":[]})");
}

TEST(NACProcessorPreparation, EachPreparationStartsAfresh) {
  RefdataFixture full;
  AddConsultationTables(full);
  const std::string directory = full.Write();
  PluginHost::Get().Prepare(directory);
  PluginHost::Get().Prepare(directory);
  const std::string grouped = PluginHost::Get().Process(Request(R"("MAINSPEF":"300","Procedure":["A01"])"));
  EXPECT_EQ(grouped.find(R"("HRG")"), grouped.rfind(R"("HRG")")) << grouped;
  EXPECT_EQ(ResponseView(grouped).field(0, "HRG"), "FZ01A");

  // Tables that prepare the shared objects but none of the stages: nothing
  // may reach back into the tables of the earlier preparation.
  RefdataFixture partial;
  partial.Add("Lists", "Approach,Y701,1\nSite,Z941,2").Add("RuleDefs", "TRUE,True,,,,,");
  PluginHost::Get().Prepare(partial.Write());
  ResponseView response(PluginHost::Get().Process(Request(R"("MAINSPEF":"300","Procedure":["A01"])")));
  EXPECT_TRUE(response.parsed());
  EXPECT_EQ(response.episodeCount(), 1u);
}

}  // namespace
}  // namespace tarrow::testing
