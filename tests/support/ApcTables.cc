// The admitted care tables and requests that end-to-end tests of the mode share.
#include "support/ApcTables.h"

namespace tarrow::testing {

// Each table's rows are built as one string and handed over in a single Add. Add appends, so the
// trigger line numbers promised in the header hold only if the fixture had no trigger rows before
// this call.
void AddApcTables(RefdataFixture& fixture, bool withException) {
  std::string validation =
      "SEX,1\nSEX,2\nADMISORC,19\nADMIMETH,11\nADMIMETH,21\nDISDEST,19\nDISMETH,1\nMAINSPEF,100\n"
      "TRETSPEF,100\nNEOCARE,0\nNEOCARE,1\nNEOCARE,9\nCLASSPAT,1\nCLASSPAT,2\n";
  // S270 has no trigger row of its own and serves as a secondary diagnosis. It must be listed here
  // all the same to be a known ICD value.
  for (const char* code : {"A01X", "A019", "A01Y", "B20X", "K359", "J181", "S720", "S270", "R69X"}) {
    validation += std::string("ICD,") + code + "\n";
  }
  for (const char* code : {"H011", "W371", "K401", "Y701", "Z941"}) validation += std::string("OPCS,") + code + "\n";
  // Bounds are inclusive: EpiDur 400 is listed and 401 is not. EPIORDER below starts at 1, so 0 is
  // not listed.
  for (int i = 0; i <= 400; ++i) validation += "EpiDur," + std::to_string(i) + "\n";
  for (int i = 0; i <= 120; ++i) validation += "Age," + std::to_string(i) + "\n";
  for (int i = 1; i <= 99; ++i) validation += "EPIORDER," + std::to_string(i) + "\n";

  // Columns follow the header row that RefdataFixture writes. The first row reads: group Core1,
  // set ICD, value K359, row rule TRUE, HRG FZ20B, an empty column, gate rule TRUE, empty detail.
  // S720 stands under both Core1 and Core4, and only the Core4 row depends on APC_MULTITRAUMA.
  std::string triggers =
      "Core1,ICD,K359,TRUE,FZ20B,,TRUE,\n"
      "Core1,ICD,J181,TRUE,DZ11Z,,TRUE,\n"
      "Core1,ICD,S720,TRUE,HD26Z,,TRUE,\n"
      "Core1,ICD,R69X,TRUE,UZ01Z,,TRUE,UZ01\n"
      "Core1,OPCS,H011,TRUE,FZ18E,,TRUE,\n"
      "Core1,OPCS,W371,TRUE,HB11C,,TRUE,\n"
      "Core4,ICD,S720,APC_MULTITRAUMA,VA01Z,,TRUE,\n"
      "Core4,OPCS,W371,TRUE,VA02Z,,TRUE,\n"
      "PBC1,ICD,K359,TRUE,PBC04A,,TRUE,\n"
      "ASSC1,ICD,J181,TRUE,SSC01,,TRUE,\n"
      "ASSC1,OPCS,H011,TRUE,SSC02,,TRUE,\n"
      "ABP1,HRG7,FZ18E,TRUE,BP01,,TRUE,\n"
      "USPC1,TRETSPEF,999,TRUE,SD01A,,TRUE,\n"
      "USPC3,SPC,NONE,TRUE,SD01A,,TRUE,\n";
  for (const char* group : {"Uassess", "UChem1", "UChem2", "UDrugs", "URad", "URadiot1", "URadiot2", "Urehab", "URenal"}) {
    triggers += std::string(group) + ",OPCS,NONE,TRUE,XX00Z,,TRUE,\n";
  }
  // Appended last so that the rows above keep their line numbers with or without the exception.
  // Both rows share one trigger and differ in the gate rule.
  if (withException) {
    triggers +=
        "Core5,Default,0,TRUE,PB03Z,,APC_NEONATAL,\n"
        "Core5,Default,0,TRUE,UZ02Z,,APC_NEOU,\n";
  }
  // The last column of a rule names a list in Lists, and the spelling must agree: APC_NEOU points
  // to APC_NeoU, whose only value is 9.
  fixture.Add("ValidationLists", validation)
      .Add("Lists",
           "Approach,Y701,1\nSite,Z941,2\nProcHier,H011,5\nProcHier,W371,8\nProcHier,K401,2\nMTPH,W371,5\n"
           "HRG_M_Prec,VA02Z,1\nHRG_M_Prec,VA01Z,1\nHRG_P_Prec,HB11C,2\nHRG_P_Prec,FZ18E,3\nHRG_G_Prec,PB03Z,1\n"
           "HRG_D_Prec,FZ20B,4\nHRG_D_Prec,DZ11Z,4\nHRG_D_Prec,HD26Z,4\nHRG_D_Prec,UZ01Z,9999\n"
           "DiagHier,K359,5\nDiagHier,J181,3\nPNCO,Z999,1\n"
           "APC_TraumaSecondary,S270,1\nAPC_NeoCare,1,1\nAPC_NeoU,9,1\n")
      .Add("RuleDefs",
           "TRUE,True,,1,1,,\n"
           "APC_MULTITRAUMA,DataItemInList,Diagnosis,2,20,,APC_TraumaSecondary\n"
           "APC_NEONATAL,DataItemInList,NEOCARE,1,1,,APC_NeoCare\n"
           "APC_NEOU,DataItemInList,NEOCARE,1,1,,APC_NeoU\n")
      .Add("TriggerAndRulesToHrg", triggers);
}

// `extra` is raw JSON members without a leading comma, such as "Age":"41". Nothing is escaped, so
// the caller passes text that is already valid inside JSON.
std::string Episode(const std::string& id, const std::string& extra) {
  std::string json = "{";
  if (!id.empty()) json += R"("Id":")" + id + R"(",)";
  json += R"("Age":"40","SEX":"1","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"11","DISDEST":"19","DISMETH":"1",)"
          R"("EpiDur":"3","MAINSPEF":"100","TRETSPEF":"100","NEOCARE":"0")";
  if (!extra.empty()) json += "," + extra;
  return json + "}";
}

// The two item arguments land between array brackets, so they carry their own quotes and commas.
// `spellExtra` needs no trailing comma, and an empty `episodes` gives an empty array.
std::string Request(const std::vector<std::string>& episodes, const std::string& spellExtra,
                    const std::string& extraEpisodeItems, const std::string& extraSpellItems) {
  std::string json = R"({"Group":"APC","ExtraEpisodeItems":[)" + extraEpisodeItems + R"(],"ExtraSpellItems":[)" +
                     extraSpellItems + R"(],"Spell":{"Id":"S1",)";
  if (!spellExtra.empty()) json += spellExtra + ",";
  json += R"("Episodes":[)";
  for (size_t i = 0; i < episodes.size(); ++i) json += (i > 0 ? "," : "") + episodes[i];
  return json + "]}}";
}

}  // namespace tarrow::testing
