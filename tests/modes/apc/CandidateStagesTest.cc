// The candidate and precedence stages of admitted care on hand-built tables:
// the items they leave that the response never shows (DiagHRG, ProcHRG,
// TraumaHRG, ExceptHRG, HRG_ERROR) and the errors they raise.
#include <gtest/gtest.h>

#include "modes/apc/DiagnosisCcList.h"
#include "modes/apc/DiagnosisHrgStage.h"
#include "modes/apc/ExceptionStage.h"
#include "modes/apc/PrecedenceStage.h"
#include "modes/shared/ProcedureHrgStage.h"
#include "modes/apc/TraumaStage.h"
#include "modes/apc_spell/SpellStageKit.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using spellkit::ArrayOf;
using spellkit::Make;
using spellkit::Scalars;
using spellkit::Tables;

// Keeps an item that is missing apart from one that is set but empty. The HRG_ERROR cases need
// this, since an error row with an empty detail sets the item to "".
std::string ItemOf(const DataRecord& record, const char* name) {
  const std::string* value = record.FindItem(name);
  return value != nullptr ? *value : "<absent>";
}

// Joins field, text, position and message number, so an error on the first diagnosis reads
// "Diagnosis|R69X|0|" followed by the number.
std::string Describe(const ErrorEntry& error) {
  return std::string(error.field()) + "|" + std::string(error.text()) + "|" + error.index() + "|" + std::to_string(error.messageId);
}

// Keeps the order in which the errors were raised, so a comparison checks the order as well.
std::vector<std::string> ErrorsOf(const DataRecord& record) {
  std::vector<std::string> errors;
  for (const ErrorEntry& error : record.errors) errors.push_back(Describe(error));
  return errors;
}

// A row whose HRG is in chapter U copies its detail into HRG_ERROR even when the detail is empty,
// but only UZ01 to UZ04 raise a message here. B20X has no row, so the trigger is R69X at position
// 0.
TEST(DiagnosisHrgStageTest, ErrorRowsRecordTheirCodeAndRaiseTheDiagnosisError) {
  struct Case {
    const char* hrg;
    const char* detail;
    const char* hrgError;  // "<absent>": not set
    int32_t message;       // 0: no error
  };
  const Case cases[] = {
      {"UZ01Z", "UZ01", "UZ01", kMsgUZ01}, {"UZ01Z", "UZ02", "UZ02", kMsgUZ02},
      {"UZ01Z", "UZ03", "UZ03", kMsgUZ03}, {"UZ01Z", "UZ04", "UZ04", kMsgUZ04},
      {"UZ01Z", "UZ05", "UZ05", 0},        {"UZ01Z", "", "", 0},
      // Only the HRG's chapter makes an error row.
      {"FZ20B", "UZ02", "<absent>", 0},
  };
  for (const Case& c : cases) {
    // Built anew for each case, as the cases give the same code R69X different rows.
    Tables tables;
    tables.Row("Core1", "ICD", "R69X", c.hrg, c.detail);
    tables.Prepare();
    DiagnosisHrgStage stage;
    ASSERT_TRUE(stage.Initialise(tables.data, tables.context));
    DataRecord record = Make({}, {{"Diagnosis", {"R69X", "B20X"}}});

    // True means that a trigger row was found. It is expected even when that row is an error row
    // and has put an error on the record.
    EXPECT_TRUE(stage.Run(record));
    EXPECT_EQ(ItemOf(record, "DiagHRG"), c.hrg) << c.detail;
    EXPECT_EQ(ItemOf(record, "HRG_ERROR"), c.hrgError) << c.detail;
    EXPECT_EQ(ItemOf(record, "GateTriggerField"), "Diagnosis");
    EXPECT_EQ(ItemOf(record, "GateTriggerPos"), "0");
    const std::vector<std::string> expected =
        c.message == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Diagnosis|R69X|0|" + std::to_string(c.message)};
    EXPECT_EQ(ErrorsOf(record), expected) << c.detail;
  }
}

// The first record already holds a DiagHRG: the row for K359 matches and Run returns true, but
// FZ20B does not replace "EARLIER". The precedence stage treats a held HRG differently and lets a
// winner overwrite it.
TEST(DiagnosisHrgStageTest, KeepsADiagHrgTheRecordHoldsAndNeedsItsTriggerSet) {
  Tables tables;
  tables.Row("Core1", "ICD", "K359", "FZ20B");
  tables.Prepare();
  DiagnosisHrgStage stage;
  ASSERT_TRUE(stage.Initialise(tables.data, tables.context));
  DataRecord record = Make({{"DiagHRG", "EARLIER"}}, {{"Diagnosis", {"K359"}}});
  EXPECT_TRUE(stage.Run(record));
  EXPECT_EQ(ItemOf(record, "DiagHRG"), "EARLIER");

  // A record without a Diagnosis array gives false, and the stage leaves an empty array behind, so
  // later code finds one.
  DataRecord empty;
  EXPECT_FALSE(stage.Run(empty));
  EXPECT_TRUE(empty.FindArray("Diagnosis") != nullptr && empty.FindArray("Diagnosis")->empty());

  // Without any "Core1" rows the stage cannot start, and Initialise names the trigger group it
  // lacks.
  Tables bare;
  bare.Prepare();
  DiagnosisHrgStage missing;
  EXPECT_EQ(missing.Initialise(bare.data, bare.context).missing(), (MissingEntry{"trigger group", "Core1", "", ""}));
}

// X2 and X3 tie at 7, X5 has a negative value and X4 is not in the hierarchy at all. The OPCS set
// is declared before Prepare; the tests add their rows afterwards but before a stage is
// initialised.
struct ProcedureFixture {
  ProcedureFixture() {
    tables.data.lists["ProcHier"] = {{"X1", 5}, {"X2", 7}, {"X3", 7}, {"X5", -1}};
    tables.Set("Core1", "OPCS");
    tables.Prepare();
  }
  Tables tables;
};

// X1 has 5, X2 and X3 have 7 and X4 has no value, so X2 at position 1 wins as the first of the
// highest. The messages differ from the diagnosis stage: UZ05 raises one here and UZ04 does not,
// the reverse of what happens there. UZ06 raises one even beside an ordinary HRG such as HB11C.
TEST(ProcedureHrgStageTest, TheFirstHighestProcedureIsDominantAndErrorsCarryItsPosition) {
  struct Case {
    const char* hrg;
    const char* detail;
    int32_t message;
  };
  // A row counts as an error row by either field's chapter.
  const Case cases[] = {{"HB11C", "", 0}, {"HB11C", "UZ06", kMsgUZ06}, {"UZ01Z", "UZ05", kMsgUZ05},
                        {"UZ01Z", "UZ06", kMsgUZ06}, {"UZ01Z", "UZ04", 0}};
  for (const Case& c : cases) {
    ProcedureFixture fixture;
    fixture.tables.Row("Core1", "OPCS", "X2", c.hrg, c.detail);
    ProcedureHrgStage stage;
    ASSERT_TRUE(stage.Initialise(fixture.tables.data, fixture.tables.context));
    DataRecord record = Make({}, {{"Procedure", {"X1", "X2", "X3", "X4"}}});

    EXPECT_TRUE(stage.Run(record));
    EXPECT_EQ(ItemOf(record, "DGVP"), "X2");
    EXPECT_EQ(ItemOf(record, "GateTriggerPos"), "1");
    EXPECT_EQ(ItemOf(record, "GateTriggerField"), "Procedure");
    EXPECT_EQ(ItemOf(record, "ProcHRG"), c.hrg);
    const std::vector<std::string> expected =
        c.message == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Procedure|X2|1|" + std::to_string(c.message)};
    EXPECT_EQ(ErrorsOf(record), expected) << c.hrg << " " << c.detail;
  }
}

// Both codes have a trigger row, so the false result can only come from the hierarchy: X4 is
// missing from it and X5 has -1. A row is of no use to a procedure that cannot become dominant. An
// empty procedure list ends the same way, without an error.
TEST(ProcedureHrgStageTest, ProceduresOutsideTheHierarchyLeaveNoDominantProcedure) {
  ProcedureFixture fixture;
  fixture.tables.Row("Core1", "OPCS", "X4", "HB11C");
  fixture.tables.Row("Core1", "OPCS", "X5", "HB11C");
  ProcedureHrgStage stage;
  ASSERT_TRUE(stage.Initialise(fixture.tables.data, fixture.tables.context));
  for (const StringList& procedures : {StringList{"X4", "X5"}, StringList{}}) {
    DataRecord record = Make({}, {{"Procedure", procedures}});
    EXPECT_FALSE(stage.Run(record));
    EXPECT_EQ(ItemOf(record, "DGVP"), "<absent>");
    EXPECT_EQ(ItemOf(record, "ProcHRG"), "<absent>");
    EXPECT_TRUE(record.errors.empty());
  }

  // A dominant procedure without a trigger row still becomes DGVP.
  DataRecord record = Make({{"ProcHRG", "OLD"}}, {{"Procedure", {"X4", "X3"}}});
  EXPECT_FALSE(stage.Run(record));
  EXPECT_EQ(ItemOf(record, "DGVP"), "X3");
  // With no row for X3 nothing is written, so the value the record held before stays.
  EXPECT_EQ(ItemOf(record, "ProcHRG"), "OLD");
}

// The row is keyed "Default" and "0" and applies to a record with no items. ExceptHRG is set in
// both cases; chapter U adds the error on top of it and does not withhold the HRG.
TEST(ExceptionStageTest, AChapterUExceptionFailsTheRecordWithAFreeTextError) {
  struct Case {
    const char* hrg;
    size_t errors;
  };
  for (const Case& c : {Case{"UZ02Z", 1}, Case{"PB03Z", 0}}) {
    Tables tables;
    tables.Row("Core5", "Default", "0", c.hrg);
    tables.Prepare();
    ExceptionStage stage;
    ASSERT_TRUE(stage.Initialise(tables.data, tables.context));
    DataRecord record;
    stage.Run(record);
    EXPECT_EQ(ItemOf(record, "ExceptHRG"), c.hrg);
    // Asserted because errors[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(record.errors.size(), c.errors);
    if (c.errors == 1) {
      EXPECT_EQ(record.errors[0].field(), "EPISODE");
      EXPECT_EQ(record.errors[0].text(), "Global exception grouped to chaper U");
      EXPECT_EQ(record.errors[0].messageId, kMsgFreeText);
    }
  }
}

// W371 and W381 share the top MTPH value 5, but W381 is given no trigger row. That makes it
// possible to test a dominant procedure that has nothing to offer.
struct TraumaFixture {
  TraumaFixture() {
    tables.data.lists["MTPH"] = {{"W371", 5}, {"W381", 5}, {"W461", 4}};
    tables.Row("Core4", "ICD", "S720", "VA01Z").Row("Core4", "OPCS", "W371", "VA02Z").Row("Core4", "OPCS", "W461",
                                                                                            "VA03Z");
    tables.Prepare();
    // EXPECT and not ASSERT, because the fatal GoogleTest macros return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(stage.Initialise(tables.data, tables.context));
  }
  Tables tables;
  TraumaStage stage;
};

// S720 alone gives VA01Z. With W461 at 4 and W371 at 5, W371 is dominant and its row changes the
// result to VA02Z. H011 has no MTPH value, so no procedure is chosen. J181 has no diagnosis row,
// and then W371 is not considered either, although it has a row of its own.
TEST(TraumaStageTest, TheDiagnosisRowComesFirstAndTheTopMtphProcedureRefinesIt) {
  struct Case {
    const char* diagnosis;
    StringList procedures;
    const char* trauma;
    const char* dominant;
  };
  const Case cases[] = {
      {"S720", {"W461", "W371"}, "VA02Z", "W371"},
      // Equal MTPH values keep the earlier code; W381 has no row, so the diagnosis HRG stands.
      {"S720", {"W381", "W371"}, "VA01Z", "W381"},
      {"S720", {"H011"}, "VA01Z", "<absent>"},
      {"J181", {"W371"}, "<absent>", "<absent>"},
  };
  // One initialised stage serves all the cases, so a result must depend on the record alone and
  // not on the run before it.
  TraumaFixture fixture;
  for (const Case& c : cases) {
    DataRecord record = Make({}, {{"Diagnosis", {c.diagnosis}}, {"Procedure", c.procedures}});
    fixture.stage.Run(record);
    EXPECT_EQ(ItemOf(record, "TraumaHRG"), c.trauma) << c.diagnosis;
    EXPECT_EQ(ItemOf(record, "DomTraumaProcedure"), c.dominant) << c.diagnosis;
  }
}

// A candidate gets its value from the list of its own route, so D2 offered as ProcHRG has none. P3
// at 3 loses to D2 at 2, which loses to G1 at 1. Without a winner the result is UZ01Z with flag
// "U", unless the record already holds an HRG: then that HRG and its flag stay.
TEST(PrecedenceStageTest, LowestValueWinsWithRouteOrderOnTies) {
  struct Case {
    const char* name;
    Scalars candidates;
    bool withError;
    const char* hrg;
    const char* flag;
  };
  const Case cases[] = {
      {"tie goes to trauma", {{"TraumaHRG", "M5"}, {"ProcHRG", "P5"}}, false, "M5", "M"},
      {"diagnosis beats procedure", {{"ProcHRG", "P3"}, {"DiagHRG", "D2"}}, false, "D2", "D"},
      {"exception beats diagnosis", {{"ExceptHRG", "G1"}, {"DiagHRG", "D2"}}, false, "G1", "G"},
      {"candidate looked up in its own list only", {{"ProcHRG", "D2"}}, false, "UZ01Z", "U"},
      {"9999 never wins", {{"DiagHRG", "D9999"}}, false, "UZ01Z", "U"},
      {"errors keep candidates out", {{"ProcHRG", "P3"}}, true, "UZ01Z", "U"},
      {"kept HRG without a winner", {{"HRG", "HB11C"}, {"GroupingMethodFlag", "P"}, {"DiagHRG", "D9999"}}, false,
       "HB11C", "P"},
      {"winner replaces a kept HRG", {{"HRG", "HB11C"}, {"DiagHRG", "D2"}}, false, "D2", "D"},
  };
  // D9999 is listed on purpose: it shows that a value of 9999 loses even when no other candidate
  // stands against it.
  Tables tables;
  tables.data.lists["HRG_M_Prec"] = {{"M5", 5}};
  tables.data.lists["HRG_P_Prec"] = {{"P5", 5}, {"P3", 3}};
  tables.data.lists["HRG_G_Prec"] = {{"G1", 1}};
  tables.data.lists["HRG_D_Prec"] = {{"D2", 2}, {"D9999", 9999}};
  PrecedenceStage stage;
  ASSERT_TRUE(stage.Initialise(tables.data));
  for (const Case& c : cases) {
    DataRecord record = Make(c.candidates);
    // The error concerns Id and not the candidate, and still P3 is kept out, because an error on
    // the record is enough.
    if (c.withError) record.errors.emplace_back("Id", "", kMsgBlank);
    stage.Run(record);
    EXPECT_EQ(ItemOf(record, "HRG"), c.hrg) << c.name;
    EXPECT_EQ(ItemOf(record, "GroupingMethodFlag"), c.flag) << c.name;
  }

  // Comes last because the exception case above needs this list. Initialise has to name the
  // missing list instead of leaving exception HRGs without a value.
  tables.data.lists.erase("HRG_G_Prec");
  PrecedenceStage incomplete;
  EXPECT_EQ(incomplete.Initialise(tables.data).missing(), (MissingEntry{"list", "HRG_G_Prec", "", ""}));
}

// With A01X as primary, the repeated A01X and A019 go, A019 being its first three characters
// followed by 9, while A01Y stays. With an empty primary there is nothing to compare with, so A019
// stays.
TEST(DiagnosisCcListTest, DropsRepeatsOfThePrimaryAndItsNinthSubdivisions) {
  struct Case {
    StringList diagnoses;
    StringList complications;
  };
  const Case cases[] = {
      {{"A01X", "A019", "A01Y", "A01X", "B20"}, {"A01X", "A01Y", "B20"}},
      // Three-character codes cannot be dropped; the primary always heads the list.
      {{"A01", "A01", "A019"}, {"A01", "A01"}},
      {{"", "A019"}, {"", "A019"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    DataRecord record = Make({}, {{"Diagnosis", c.diagnoses}});
    BuildDiagnosisCC(record);
    EXPECT_EQ(ArrayOf(record, "DiagnosisCC"), c.complications);
    // The array has to exist even for a record without diagnoses, which a comparison of contents
    // need not show.
    EXPECT_NE(record.FindArray("DiagnosisCC"), nullptr);
  }
}

}  // namespace
}  // namespace tarrow
