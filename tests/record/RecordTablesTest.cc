// The fixed tables that give the records their meaning: which map holds an
// item of a given name, the numbered message texts and the section names,
// and the three ways an error entry is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "record/ErrorEntry.h"
#include "record/FieldTypeCatalogue.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

TEST(RecordTables, FieldTypesAreExactAndCaseSensitive) {
  // The names of each code, as one space-separated text.
  const std::string arrays =
      "UnbundledHRG Procedure ProcedureOld CCAC RenalBBV Treat Invest ACCDays Diagnosis DiagnosisCC EpiDurArray SSC "
      "SpellSSC BP";
  const std::string scalars =
      "HRG ALT_HRG GroupingMethodFlag DGVP Loopback1 Loopback2 Loopback3 Id Age SEX RenalMod RenalSite RenalAccess HBV "
      "HCV HIV MAINSPEF TRETSPEF FIRSTATT AEPatGroup ACC_CCUF BCSD ACSD BRSD ARSD RSD NSD DSD LSD CCL2D CCL3D "
      "CC_Start_Date CC_Discharge_Date Calc_CC_Days Flag PCC_CCUF PerWt PerWtBand GestLen Age_days NCC_CCUF CCDate "
      "DISDATE EpiCount ADMISORC ADMIMETH CLASSPAT CRITICALCAREDAYS DISDEST DISMETH EpiDur REHABILITATIONDAYS NEOCARE "
      "PBC SPCDAYS SpellReportFlag PDiag SDiag AgeType AdmiType AdmiTypeNE PSSCLASSPAT PSSAge";
  auto split = [](const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string name; in >> name;) names.push_back(name);
    return names;
  };
  auto lower = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
  };
  for (const std::string& name : split(arrays)) {
    EXPECT_EQ(FieldType(name), kFieldArray) << name;
    EXPECT_EQ(FieldType(lower(name)), kFieldUnknown) << name;
  }
  for (const std::string& name : split(scalars)) {
    EXPECT_EQ(FieldType(name), kFieldScalar) << name;
    EXPECT_EQ(FieldType(lower(name)), kFieldUnknown) << name;
  }
  for (const char* name : {"", "Errors", "ID", "Episodes", "ProcHRG", "DiagHRG", "GateTriggerField", "Id "}) {
    EXPECT_EQ(FieldType(name), kFieldUnknown) << name;
  }
}

TEST(RecordTables, MessageAndSectionTextsStandAsNumbered) {
  const std::vector<std::string> texts = {
      "",
      "Backwards compatibility",
      "is blank",
      "is invalid",
      "UZ01 - Invalid Primary Diagnosis",
      "UZ02 - Poorly Coded Primary Diagnosis",
      "is not unique in the spell",
      "Spell exceeds 87 episodes",
      "rises by more than expected in the spell",
      "falls in episodes in the spell",
      "is inconsistent in spell",
      "UZ05 - Invalid procedure for Casemix grouping purposes",
      "UZ06 - Poorly coded procedure for Casemix grouping purposes",
      "UZ14 - Renal (NRD) Error",
      "UZ11 - Neonatal Critical Care Error",
      "UZ21 - CCAC Inappropriate for NCC",
      "UZ13 - ACC grouping error",
      "UZ03 - Diagnosis Conflicts with Age",
      "UZ04 - Diagnosis Conflicts with Anatomical Site",
  };
  for (size_t id = 0; id < texts.size(); ++id) EXPECT_EQ(MessageText(static_cast<int32_t>(id)), texts[id]) << id;
  for (int32_t outside : {-1, 19, 1 << 30}) EXPECT_EQ(MessageText(outside), "") << outside;

  EXPECT_EQ(SectionName(0), "episode");
  EXPECT_EQ(SectionName(1), "spell");
  for (int32_t outside : {-1, 2}) EXPECT_EQ(SectionName(outside), "") << outside;
}

TEST(RecordTables, ErrorEntriesCarryTheirFormsIndexAndSectionZero) {
  struct Case {
    ErrorEntry entry;
    std::string text;
    std::string index;
    int32_t messageId;
  };
  const Case cases[] = {
      {ErrorEntry("SEX", "9", kMsgInvalid), "9", "", kMsgInvalid},
      {ErrorEntry("Diagnosis", "", 3, kMsgBlank), "", "3", kMsgBlank},
      {ErrorEntry("Diagnosis", "X", 0, kMsgUZ01), "X", "0", kMsgUZ01},
      {ErrorEntry("Procedure", "P", 2147483647, kMsgUZ05), "P", "2147483647", kMsgUZ05},
      {ErrorEntry("PLUGIN", "Some free text"), "Some free text", "", kMsgFreeText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry.text, c.text) << c.entry.field;
    EXPECT_EQ(c.entry.index, c.index) << c.entry.field;
    EXPECT_EQ(c.entry.messageId, c.messageId) << c.entry.field;
    EXPECT_EQ(c.entry.section, 0) << c.entry.field;
  }
}

}  // namespace
}  // namespace tarrow
