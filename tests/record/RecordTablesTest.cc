// The fixed tables that give the records their meaning: which map holds an
// item of a given name, the numbered message texts and the section names.
#include <gtest/gtest.h>

#include <string>

#include "record/FieldTypeCatalogue.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// A few names of each kind; that every field a mode lists is known is
// checked on the schema (ProcessorTest).
TEST(RecordTables, FieldTypesAreExactAndCaseSensitive) {
  struct Case {
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {"Procedure", kFieldArray},  {"DiagnosisCC", kFieldArray}, {"EpiDurArray", kFieldArray},
      {"SpellSSC", kFieldArray},   {"Id", kFieldScalar},         {"HRG", kFieldScalar},
      {"PSSAge", kFieldScalar},    {"Loopback3", kFieldScalar},  {"procedure", kFieldUnknown},
      {"ID", kFieldUnknown},       {"Id ", kFieldUnknown},       {"", kFieldUnknown},
      {"Errors", kFieldUnknown},   {"ProcHRG", kFieldUnknown},   {"GateTriggerField", kFieldUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldType(c.name), c.type) << c.name;
}

// The table's size, its edges, and the texts that no grouping test reaches.
TEST(RecordTables, MessageAndSectionTextsStandAsNumbered) {
  EXPECT_EQ(MessageText(kMsgEmpty), "");
  EXPECT_EQ(MessageText(kMsgFreeText), "Backwards compatibility");
  EXPECT_FALSE(MessageText(kMessageCount - 1).empty());
  for (int32_t outside : {-1, kMessageCount, 1 << 30}) EXPECT_EQ(MessageText(outside), "") << outside;
  EXPECT_EQ(MessageText(kMsgUZ02), "UZ02 - Poorly Coded Primary Diagnosis");
  EXPECT_EQ(MessageText(kMsgUZ03), "UZ03 - Diagnosis Conflicts with Age");
  EXPECT_EQ(MessageText(kMsgUZ04), "UZ04 - Diagnosis Conflicts with Anatomical Site");
  EXPECT_EQ(MessageText(kMsgUZ06), "UZ06 - Poorly coded procedure for Casemix grouping purposes");

  EXPECT_EQ(SectionName(0), "episode");
  EXPECT_EQ(SectionName(1), "spell");
  for (int32_t outside : {-1, 2}) EXPECT_EQ(SectionName(outside), "") << outside;
}

}  // namespace
}  // namespace tarrow
