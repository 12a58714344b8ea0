/*
 * Runs the three stages that add codes to a record, SSC, PBC and BP, against small trigger tables
 * built in each test. The rows go in first, Prepare follows, and only then is a stage initialised
 * from the data and context and run on records. SSC and BP leave their array out when nothing
 * matches, while PBC falls back to a default category.
 */
#include <gtest/gtest.h>

#include "SpellStageKit.h"
#include "modes/apc/BpStage.h"
#include "modes/apc/PbcStage.h"
#include "modes/apc/SscStage.h"

namespace tarrow {
namespace {

using spellkit::ArrayOf;
using spellkit::Make;
using spellkit::Tables;

TEST(SscStageTest, CodesAreCollectedOnceInTheOrderFound) {
  Tables tables;
  // Three gates of the primary diagnosis: two give the same code.
  tables.Row("ASSC1", "ICD", "D01", "SSC1").Row("ASSC1", "ICD", "D01", "SSC1").Row("ASSC1", "ICD", "D01", "SSC2");
  // P01 repeats SSC2 and adds SSC3, and P02 repeats SSC1, so the procedures lengthen the expected
  // list only by SSC3.
  tables.Row("ASSC1", "OPCS", "P01", "SSC2").Row("ASSC1", "OPCS", "P01", "SSC3").Row("ASSC1", "OPCS", "P02", "SSC1");
  // D02 stands second in the diagnosis list, so its code must not appear: only the primary
  // diagnosis is looked up.
  tables.Row("ASSC1", "ICD", "D02", "NOTPRIMARY");
  tables.Prepare();
  SscStage stage;
  ASSERT_TRUE(stage.Initialise(tables.data, tables.context));

  // An empty primary diagnosis is taken from the diagnosis list first.
  DataRecord episode = Make({{"PDiag", ""}}, {{"Diagnosis", {"D01", "D02"}}, {"Procedure", {"P01", "", "P02"}}});
  stage.Run(episode);

  EXPECT_EQ(ArrayOf(episode, "SSC"), (StringList{"SSC1", "SSC2", "SSC3"}));
  EXPECT_EQ(*episode.FindItem("PDiag"), "D01");
  // The trigger items name the last match, even one whose code was already collected: P02 adds
  // nothing new, yet position 2 is its 0-based place, with the empty entry at 1 counted.
  EXPECT_EQ(*episode.FindItem("GateTriggerField"), "Procedure");
  EXPECT_EQ(*episode.FindItem("GateTriggerPos"), "2");

  DataRecord nothing = Make({}, {{"Diagnosis", {"D09"}}});
  stage.Run(nothing);
  EXPECT_EQ(nothing.FindArray("SSC"), nullptr);
}

TEST(PbcStageTest, CategoryFromTheFirstDiagnosisOrThePrimaryOfTheSpell) {
  Tables tables;
  // D02 has a row that does not pass, so it must end in the default PBC02U1 just as a code without
  // a row does.
  tables.Row("PBC1", "ICD", "D01", "PBC05A").RowWithRule("PBC1", "ICD", "D02", "PBC07B", nullptr);
  tables.Prepare();
  PbcStage stage;
  ASSERT_TRUE(stage.Initialise(tables.data, tables.context));

  struct Case {
    const char* name;
    DataRecord episode;
    const char* expected;
  };
  Case cases[] = {
      {"selected", Make({}, {{"Diagnosis", {"D01", "D02"}}}), "PBC05A"},
      {"row does not pass", Make({}, {{"Diagnosis", {"D02"}}}), "PBC02U1"},
      {"not in the set", Make({}, {{"Diagnosis", {"D09", "D01"}}}), "PBC02U1"},
      {"no diagnosis", Make({}), "PBC02U1"},
      {"already present", Make({{"PBC", "KEPT"}}, {{"Diagnosis", {"D01"}}}), "KEPT"},
  };
  // The cases are not const because the stage writes PBC into each case's own record. D09 ahead of
  // D01 gives the default, as the search does not go on to the second diagnosis.
  for (Case& c : cases) {
    stage.RunEpisode(c.episode);
    EXPECT_EQ(*c.episode.FindItem("PBC"), c.expected) << c.name;
  }

  // The spell is keyed by its primary diagnosis, not by its diagnosis list.
  DataRecord spell = Make({{"PDiag", "D01"}}, {{"Diagnosis", {"D09"}}});
  stage.RunSpell(spell);
  EXPECT_EQ(*spell.FindItem("PBC"), "PBC05A");
  DataRecord noPrimary = Make({}, {{"Diagnosis", {"D01"}}});
  // False reports the missing primary diagnosis, yet the default is still written. D01 in the list
  // is not used in its place.
  EXPECT_FALSE(stage.RunSpell(noPrimary));
  EXPECT_EQ(*noPrimary.FindItem("PBC"), "PBC02U1");
}

TEST(BpStageTest, CodesKeyedByTheHrg) {
  Tables tables;
  tables.Row("ABP1", "HRG7", "FZ01A", "BP01");
  tables.Prepare();
  BpStage stage;
  ASSERT_TRUE(stage.Initialise(tables.data, tables.context));

  DataRecord grouped = Make({{"HRG", "FZ01A"}});
  stage.Run(grouped);
  EXPECT_EQ(ArrayOf(grouped, "BP"), StringList{"BP01"});
  // The trigger field is the name of the set, HRG7, not that of the item HRG that held the code.
  EXPECT_EQ(*grouped.FindItem("GateTriggerField"), "HRG7");

  DataRecord other = Make({{"HRG", "FZ02A"}});
  stage.Run(other);
  EXPECT_EQ(other.FindArray("BP"), nullptr);

  DataRecord none = Make({});
  stage.Run(none);
  EXPECT_EQ(none.FindArray("BP"), nullptr);
  EXPECT_EQ(none.FindItem("GateTriggerField"), nullptr);
}

// A stage without its sets names the first one missing: the set when its
// group is there, else the group.
TEST(CodeStagesTest, InitialiseNamesTheFirstMissingSet) {
  Tables tables;
  // ASSC1 exists with ICD alone, so SSC reports the set OPCS together with its group. PBC1 and
  // ABP1 do not exist, so those entries name a group and leave the rest empty.
  tables.Set("ASSC1", "ICD");
  tables.Prepare();
  SscStage ssc;
  PbcStage pbc;
  BpStage bp;
  EXPECT_EQ(ssc.Initialise(tables.data, tables.context).missing(), (MissingEntry{"trigger set", "OPCS", "ASSC1", ""}));
  EXPECT_EQ(pbc.Initialise(tables.data, tables.context).missing(), (MissingEntry{"trigger group", "PBC1", "", ""}));
  EXPECT_EQ(bp.Initialise(tables.data, tables.context).missing(), (MissingEntry{"trigger group", "ABP1", "", ""}));
}

}  // namespace
}  // namespace tarrow
