/*
 * Tests the stage that turns procedure codes and the treatment specialty into "UnbundledHRG"
 * entries, and the palliative stage that adds at most one more. A test builds complete but empty
 * trigger sets, adds the rows it needs or erases a set, and only then constructs Stages, which
 * prepares the context and initialises both stages. Episodes are run through the unbundled stage
 * before the palliative one, because both write to the same HRG list and the tests compare its
 * exact order. The checks also cover what the stages leave behind in the record: blanked codes,
 * trigger position, day counts and errors.
 */
#include "modes/shared/UnbundledStage.h"

#include <gtest/gtest.h>

#include "SpellStageKit.h"
#include "modes/apc/SpcStage.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using spellkit::ArrayOf;
using spellkit::Make;
using spellkit::Tables;

// Each of these groups has to hold an "OPCS" set, even an empty one, or the unbundled stage does
// not initialise.
const char* const kAllGroups[] = {"Uassess", "UChem1", "UChem2", "UDrugs", "URad",
                                  "URadiot1", "URadiot2", "Urehab", "URenal"};

// All nine procedure tables, the specialty table and the two palliative sets.
Tables UnbundledTables() {
  Tables tables;
  for (const char* group : kAllGroups) tables.Set(group, "OPCS");
  // "UNPCC" belongs to the unbundled stage, while "USPC1" and "USPC3" are read by the palliative
  // stage. They start without rows, so a specialty or palliative HRG appears only where a test
  // adds one.
  tables.Set("UNPCC", "TRETSPEF").Set("USPC1", "TRETSPEF").Set("USPC3", "SPC");
  return tables;
}

struct Stages {
  // Prepare has to run first, since both Initialise calls take the context and the deleter it
  // fills. It works on the tables as they stand, so tests add their rows before they construct
  // Stages.
  explicit Stages(Tables& tables) {
    tables.Prepare();
    unbundledStatus = unbundled.Initialise(tables.data, tables.context, tables.deleter);
    spcStatus = spc.Initialise(tables.data, tables.context, tables.deleter);
  }
  UnbundledStage unbundled;
  SpcStage spc;
  // The statuses are kept rather than asserted here, so that a test with incomplete tables can
  // check which entry was reported missing.
  InitStatus unbundledStatus;
  InitStatus spcStatus;
};

TEST(UnbundledStageTest, InitialiseNeedsEveryProcedureTableButNotTheSpecialtyTable) {
  Tables complete = UnbundledTables();
  EXPECT_TRUE(Stages(complete).unbundledStatus.ok());

  Tables withoutSpecialty = UnbundledTables();
  // Erasing the whole group is accepted: the specialty lookup is optional as long as nothing of it
  // is present.
  withoutSpecialty.data.triggers.erase("UNPCC");
  EXPECT_TRUE(Stages(withoutSpecialty).unbundledStatus.ok());

  Tables specialtyWithoutSet = UnbundledTables();
  // The group itself stays, now holding only an unrelated set. A group that exists without its
  // "TRETSPEF" set is reported, unlike a group that is absent.
  specialtyWithoutSet.data.triggers["UNPCC"].erase("TRETSPEF");
  specialtyWithoutSet.Set("UNPCC", "Other");
  EXPECT_EQ(Stages(specialtyWithoutSet).unbundledStatus.missing(),
            (MissingEntry{"trigger set", "TRETSPEF", "UNPCC", ""}));

  // The tables are rebuilt in each pass so that exactly one set is missing, and the reported entry
  // must name that group.
  for (const char* group : kAllGroups) {
    Tables missing = UnbundledTables();
    missing.data.triggers[group].erase("OPCS");
    Stages stages(missing);
    EXPECT_EQ(stages.unbundledStatus.missing(), (MissingEntry{"trigger set", "OPCS", group, ""}));
  }
}

// A01 gives FIRST1, then specialty 300 gives SPCL, B02 gives SECOND2 and each C03 gives CHEM.
// Specialty 300 has no "USPC1" row, so the palliative HRG comes from the fixed key SPC3 and
// carries the 3 days. The blank at position 0 does not count as the first code, otherwise SPCL
// would lead the list.
TEST(UnbundledStageTest, HrgsComeInCodeOrderWithTheSpecialtyAfterTheFirstCodeAndPalliativeLast) {
  Tables tables = UnbundledTables();
  tables.Row("Uassess", "OPCS", "A01", "FIRST1")
      .Row("UChem1", "OPCS", "A01", "NOTUSED")  // the first group yields one HRG per code
      .Row("URenal", "OPCS", "B02", "SECOND2")
      .Row("UChem2", "OPCS", "C03", "CHEM")
      .Row("UNPCC", "TRETSPEF", "300", "SPCL")
      .Row("USPC3", "SPC", "SPC3", "PALL");
  Stages stages(tables);
  DataRecord episode = Make({{"TRETSPEF", "300"}, {"SPCDAYS", "3"}}, {{"Procedure", {"", "A01", "B02", "C03", "C03"}}});

  EXPECT_TRUE(stages.unbundled.Run(episode));
  stages.spc.Run(episode);

  // Two codes selecting the same HRG give it twice.
  EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"),
            (StringList{"FIRST1", "SPCL", "SECOND2", "CHEM", "CHEM", "PALL*3"}));
  // Matched codes are blanked in place rather than removed, so the list keeps its length and later
  // codes keep their positions.
  EXPECT_EQ(ArrayOf(episode, "Procedure"), (StringList{"", "", "", "", ""}));
  EXPECT_EQ(*episode.FindItem("GateTriggerField"), "Procedure");
  // The position counts from 0 and stays at the last code looked up, the second C03.
  EXPECT_EQ(*episode.FindItem("GateTriggerPos"), "4");
  EXPECT_TRUE(episode.errors.empty());
}

// A01 has a row in both "URad" and "URadiot1". The first match yields RAD and blanks A01 together
// with Z941, so RADIOT never appears, while B02 still reaches its row in "URadiot2".
TEST(UnbundledStageTest, ACodeTheFirstGroupDeletedIsNotLookedUpInTheSecondGroup) {
  Tables tables = UnbundledTables();
  tables.Row("URad", "OPCS", "A01", "RAD").Row("URadiot1", "OPCS", "A01", "RADIOT").Row("URadiot2", "OPCS", "B02",
                                                                                     "RADIOT2");
  Stages stages(tables);
  // Z941 is a site code: the deletion takes it with the code it qualifies.
  DataRecord episode = Make({}, {{"Procedure", {"A01", "Z941", "B02"}}});

  EXPECT_TRUE(stages.unbundled.Run(episode));

  EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"), (StringList{"RAD", "RADIOT2"}));
  EXPECT_EQ(ArrayOf(episode, "Procedure"), (StringList{"", "", ""}));
}

TEST(UnbundledStageTest, RehabilitationAndPalliativeDayCounts) {
  struct Case {
    const char* name;
    // Separates a day count that is absent from one that is present but empty; both count as one
    // day.
    bool present;
    const char* days;
    const char* rehab;
    const char* palliative;
  };
  const Case cases[] = {
      {"a count is written after the HRG", true, "12", "REHAB*12", "PALL*12"},
      {"the text is copied as it stands", true, "05", "REHAB*05", "PALL*05"},
      {"zero counts as one day", true, "0", "REHAB*1", "PALL*1"},
      {"empty counts as one day", true, "", "REHAB*1", "PALL*1"},
      {"absent counts as one day", false, "", "REHAB*1", "PALL*1"},
  };
  Tables tables = UnbundledTables();
  tables.Row("Urehab", "OPCS", "R01", "REHAB").Row("URadiot1", "OPCS", "R02", "PLAIN");
  tables.Row("USPC1", "TRETSPEF", "315", "PALL");
  // One pair of stages serves all the cases, so a case also shows that nothing is carried over
  // from the episode before it.
  Stages stages(tables);
  for (const Case& c : cases) {
    DataRecord episode = Make({{"TRETSPEF", "315"}}, {{"Procedure", {"R01", "R02"}}});
    if (c.present) {
      episode.SetItem("REHABILITATIONDAYS", c.days);
      episode.SetItem("SPCDAYS", c.days);
    }
    stages.unbundled.Run(episode);
    stages.spc.Run(episode);
    // Only "Urehab" HRGs of the procedure tables carry a count.
    EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"), (StringList{c.rehab, "PLAIN", c.palliative})) << c.name;
    // The default of one day goes into the HRG text only; a missing "SPCDAYS" item is not added to
    // the record.
    EXPECT_EQ(episode.FindItem("SPCDAYS") != nullptr, c.present) << c.name;
  }
}

TEST(UnbundledStageTest, TheSpecialtyStepRunsOnceWhenNoCodeIsLeft) {
  Tables tables = UnbundledTables();
  tables.Row("UNPCC", "TRETSPEF", "300", "SPCL");
  Stages stages(tables);
  // An empty list and a list of two blanks must both give SPCL once: not zero times for lack of a
  // code, and not once per blank.
  for (const StringList& procedures : {StringList{}, StringList{"", ""}}) {
    DataRecord episode = Make({{"TRETSPEF", "300"}}, {{"Procedure", procedures}});
    EXPECT_TRUE(stages.unbundled.Run(episode));
    EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"), StringList{"SPCL"}) << procedures.size() << " codes";
  }
  DataRecord noList = Make({{"TRETSPEF", "300"}});
  EXPECT_TRUE(stages.unbundled.Run(noList));
  EXPECT_EQ(ArrayOf(noList, "UnbundledHRG"), StringList{"SPCL"});
  // The stage creates the procedure list when the episode came without one.
  ASSERT_NE(noList.FindArray("Procedure"), nullptr);
}

// A UZ01Z row makes Run return false, yet the HRG is still written to the list. The row's detail
// selects the message, and only for a first-group match: UZ05 and UZ06 have one, UZ04 does not.
TEST(UnbundledStageTest, UZ01ZFailsTheEpisodeAndOnlyTheFirstGroupRaisesErrors) {
  struct Case {
    const char* name;
    const char* group;
    const char* set;
    const char* value;
    const char* detail;
    int32_t messageId;  // 0: no error entry
  };
  const Case cases[] = {
      {"first group, invalid procedure", "UDrugs", "OPCS", "B02", "UZ05", kMsgUZ05},
      {"first group, poorly coded procedure", "Uassess", "OPCS", "B02", "UZ06", kMsgUZ06},
      {"first group, other detail", "URad", "OPCS", "B02", "UZ04", 0},
      {"second group", "URenal", "OPCS", "B02", "UZ05", 0},
      {"specialty", "UNPCC", "TRETSPEF", "300", "UZ05", 0},
  };
  for (const Case& c : cases) {
    Tables tables = UnbundledTables();
    tables.Row(c.group, c.set, c.value, "UZ01Z", c.detail);
    Stages stages(tables);
    DataRecord episode = Make({{"TRETSPEF", "300"}}, {{"Procedure", {"A01", "B02"}}});

    EXPECT_FALSE(stages.unbundled.Run(episode)) << c.name;
    EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"), StringList{"UZ01Z"}) << c.name;
    if (c.messageId == 0) {
      EXPECT_TRUE(episode.errors.empty()) << c.name;
    } else {
      // ASSERT stops the test here if the list is empty, because the next lines index its first
      // entry. The index "1" is the position of B02 behind the unmatched A01.
      ASSERT_EQ(episode.errors.size(), 1u) << c.name;
      EXPECT_EQ(episode.errors[0].field(), "Procedure");
      EXPECT_EQ(episode.errors[0].text(), "B02");
      EXPECT_EQ(episode.errors[0].index(), "1");
      EXPECT_EQ(episode.errors[0].messageId, c.messageId);
    }
  }
}

// Only the combined code is appended to "ProcedureOld". C03 also matches, but it is already among
// the original codes and is not added again.
TEST(UnbundledStageTest, AMatchedCombinationCodeJoinsTheOriginalCodes) {
  Tables tables = UnbundledTables();
  tables.Row("UChem1", "OPCS", "A01+B02", "CHEM").Row("UChem1", "OPCS", "C03", "CHEM3");
  Stages stages(tables);
  DataRecord episode = Make({}, {{"Procedure", {"A01+B02", "C03"}}, {"ProcedureOld", {"A01", "B02", "C03"}}});

  stages.unbundled.Run(episode);

  EXPECT_EQ(ArrayOf(episode, "ProcedureOld"), (StringList{"A01", "B02", "C03", "A01+B02"}));
}

// The specialty row is tried first and the fixed key "SPC3" is the fallback. UZ99 counts as a
// found answer that yields no HRG, so it also blocks the fallback.
TEST(SpcStageTest, PalliativeHrgFromSpecialtyOrFixedKey) {
  struct Case {
    const char* name;
    const char* specialtyHrg;  // null: no specialty row
    bool specialtyRowPasses;
    StringList expected;
  };
  const Case cases[] = {
      {"the specialty row wins", "SPECPALL", true, {"SPECPALL*2"}},
      {"UZ99 means none, even with the fixed key", "UZ99", true, {}},
      {"no specialty row: the fixed key", nullptr, true, {"FIXED*2"}},
      {"a specialty row that does not pass: the fixed key", "SPECPALL", false, {"FIXED*2"}},
  };
  for (const Case& c : cases) {
    Tables tables = UnbundledTables();
    tables.Row("USPC3", "SPC", "SPC3", "FIXED");
    if (c.specialtyHrg != nullptr) {
      // A null rule never passes, so the row exists but selects nothing and the lookup goes on to
      // the fixed key.
      tables.RowWithRule("USPC1", "TRETSPEF", "315", c.specialtyHrg, c.specialtyRowPasses ? tables.pass : nullptr);
    }
    Stages stages(tables);
    DataRecord episode = Make({{"TRETSPEF", "315"}, {"SPCDAYS", "2"}});
    stages.spc.Run(episode);
    EXPECT_EQ(ArrayOf(episode, "UnbundledHRG"), c.expected) << c.name;
  }

  Tables fixedKeyUZ99 = UnbundledTables();
  fixedKeyUZ99.Row("USPC3", "SPC", "SPC3", "UZ99");
  Stages stages(fixedKeyUZ99);
  DataRecord episode = Make({});
  stages.spc.Run(episode);
  // With UZ99 the HRG list is not even created, whereas the specialty item exists after the run
  // although the episode had none.
  EXPECT_EQ(episode.FindArray("UnbundledHRG"), nullptr);
  EXPECT_NE(episode.FindItem("TRETSPEF"), nullptr);
}

// Unlike the optional "UNPCC", an absent palliative group is an error, reported as a missing group
// rather than a missing set.
TEST(SpcStageTest, InitialiseNeedsBothSets) {
  for (const char* group : {"USPC1", "USPC3"}) {
    Tables tables = UnbundledTables();
    tables.data.triggers.erase(group);
    Stages stages(tables);
    EXPECT_EQ(stages.spcStatus.missing(), (MissingEntry{"trigger group", group, "", ""}));
  }
}

}  // namespace
}  // namespace tarrow
