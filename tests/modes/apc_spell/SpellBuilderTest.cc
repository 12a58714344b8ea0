/*
 * Checks how a list of episodes becomes one spell record. The builder picks a dominant episode,
 * marks it with SpellReportFlag "1", and takes the patient items and the leading diagnoses from
 * it; other items come from the first or last episode or are summed. Fill lays out the input,
 * including the flat procedure list and the episode pointers that run beside it, and
 * ReportingEpisode reads the choice back. The builder must be initialised from the reference lists
 * before Run.
 */
#include "modes/apc/SpellBuilder.h"

#include <gtest/gtest.h>

#include "SpellStageKit.h"

namespace tarrow {
namespace {

using spellkit::ArrayOf;
using spellkit::Make;
using spellkit::Scalars;

// "P2" and "P3" rank 2 and 3 among procedures, "P5" ranks 5; diagnoses "R3",
// "R5" and "R7" rank 3, 5 and 7; "N1" and "N2" are PNCO codes.
ReferenceData BuilderTables() {
  // The "X" codes used throughout are in none of these lists, so an episode holding only them has
  // no rank and can be chosen only by being first.
  ReferenceData data;
  data.lists["ProcHier"] = {{"P2", 2}, {"P3", 3}, {"P5", 5}};
  data.lists["DiagHier"] = {{"R3", 3}, {"R5", 5}, {"R7", 7}, {"RNEG", -1}};
  data.lists["PNCO"] = {{"N1", 0}, {"N2", 0}};
  return data;
}

// The defaults let a case name just the diagnoses. Items in extra are added after the standard
// ones.
struct Ep {
  StringList diagnoses;
  StringList procedures = {};
  Scalars extra = {};
};

// Episodes with distinct patient items ("Age" is the 1-based episode number),
// and the spell procedure list assembled with one reference per element.
void Fill(SpellData& data, const std::vector<Ep>& episodes) {
  for (size_t i = 0; i < episodes.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // A value tells both its item and its episode: "A1" can only be ADMIMETH of episode 1. A wrong
    // source therefore shows up in the comparison. SpellReportFlag starts as "0" so that the
    // builder's mark stands out.
    Scalars items = {{"Age", n},          {"SEX", "S" + n},        {"CLASSPAT", "C" + n},  {"MAINSPEF", "M" + n},
                     {"TRETSPEF", "T" + n}, {"NEOCARE", "N" + n},  {"ADMIMETH", "A" + n}, {"ADMISORC", "O" + n},
                     {"DISMETH", "D" + n},  {"DISDEST", "E" + n},  {"EpiDur", n},         {"CRITICALCAREDAYS", "1"},
                     {"SpellReportFlag", "0"}};
    items.insert(items.end(), episodes[i].extra.begin(), episodes[i].extra.end());
    data.episodes.push_back(Make(items, {{"Diagnosis", episodes[i].diagnoses}, {"Procedure", episodes[i].procedures}}));
  }
  StringList& procedures = data.spell.FindOrAddArray("Procedure");
  // A second pass, after all episodes are in place, because episodeRefs points into data.episodes
  // and adding further episodes could move them.
  for (size_t i = 0; i < data.episodes.size(); ++i) {
    for (const std::string& code : *data.episodes[i].FindArray("Procedure")) {
      procedures.push_back(code);
      data.episodeRefs.push_back(&data.episodes[i]);
    }
    // A separator stands between episodes but not after the last, and refers to the episode before
    // it. With P3 in the first and P5 in the second, the list is P3, "|", P5 and the references
    // are episodes 1, 1, 2, so both lists grow in step.
    if (i + 1 < data.episodes.size()) {
      procedures.push_back("|");
      data.episodeRefs.push_back(&data.episodes[i]);
    }
  }
}

// Gives the 1-based number of the marked episode, or 0 if none is marked. A second mark fails the
// test.
int ReportingEpisode(const SpellData& data) {
  int found = 0;
  for (size_t i = 0; i < data.episodes.size(); ++i) {
    if (*data.episodes[i].FindItem("SpellReportFlag") == "1") {
      EXPECT_EQ(found, 0) << "one reporting episode";
      found = static_cast<int>(i) + 1;
    }
  }
  return found;
}

class SpellBuilderTest : public ::testing::Test {
 protected:
  // The tables are declared before the builder, so they exist when this runs and are destroyed
  // after it.
  void SetUp() override { ASSERT_TRUE(builder.Initialise(tables)); }
  ReferenceData tables = BuilderTables();
  SpellBuilder builder;
};

// The cases fix the order of the choice. A trauma HRG on the first episode wins outright; next
// comes the highest procedure rank, provided it is at least 3; then the highest rank of a primary
// diagnosis; and last the first episode. Ties go to the earlier episode. In the final case the
// trauma HRG is on episode 2 and is ignored, so R7 at rank 7 beats R5 and episode 3 is chosen.
TEST_F(SpellBuilderTest, DominantEpisode) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    int dominant;
  };
  const Case cases[] = {
      {"no ranks: the first", {{{"X1"}}, {{"X2"}}}, 1},
      {"procedure rank 2 does not choose", {{{"X1"}}, {{"X2"}, {"P2"}}}, 1},
      {"procedure rank 3 chooses", {{{"X1"}}, {{"X2"}, {"P3"}}}, 2},
      {"the highest procedure, the first on ties", {{{"X1"}, {"P3"}}, {{"X2"}, {"P5"}}, {{"X3"}, {"P5"}}}, 2},
      {"a procedure beats a diagnosis", {{{"R7"}}, {{"X2"}, {"P3"}}}, 2},
      {"diagnosis ranks 5, 3, 7", {{{"R5"}}, {{"R3"}}, {{"R7"}}}, 3},
      {"the first diagnosis on ties", {{{"X1"}}, {{"R5"}}, {{"R5"}}}, 2},
      {"a negative rank never counts", {{{"X1"}}, {{"RNEG"}}}, 1},
      {"only the primary diagnosis ranks", {{{"X1"}}, {{"X2", "R7"}}}, 1},
      {"a trauma first episode beats any procedure", {{{"X1"}, {}, {{"TraumaHRG", "VA01Z"}}}, {{"X2"}, {"P5"}}}, 1},
      {"an empty trauma HRG does not count", {{{"X1"}, {}, {{"TraumaHRG", ""}}}, {{"X2"}, {"P5"}}}, 2},
      {"trauma of a later episode does not count", {{{"X1"}}, {{"R5"}, {}, {{"TraumaHRG", "VA01Z"}}}, {{"R7"}}}, 3},
  };
  for (const Case& c : cases) {
    SpellData data;
    Fill(data, c.episodes);
    ASSERT_TRUE(builder.Run(data)) << c.name;
    ASSERT_EQ(ReportingEpisode(data), c.dominant) << c.name;
    const std::string n = std::to_string(c.dominant);
    for (const char* name : {"Age", "SEX", "CLASSPAT", "MAINSPEF", "TRETSPEF", "NEOCARE"}) {
      // These items differ between the episodes, so equality shows that they were copied from the
      // dominant one.
      EXPECT_EQ(*data.spell.FindItem(name), data.episodes[c.dominant - 1].items[name]) << c.name << " " << name;
    }
    EXPECT_EQ(*data.spell.FindItem("PDiag"), c.episodes[c.dominant - 1].diagnoses[0]) << c.name;
  }
}

// EpiDur is 1 + 4 + 3 = 8, as "4 days" counts with its leading number. The third episode has no
// CRITICALCAREDAYS and adds nothing, which leaves 1 + 1 = 2.
TEST_F(SpellBuilderTest, ItemsFromTheFirstAndLastEpisodesAndTotals) {
  SpellData data;
  Fill(data, {{{"X1"}}, {{"X2"}}, {{"X3"}}});
  data.episodes[1].SetItem("EpiDur", "4 days");
  data.episodes[2].items.erase("CRITICALCAREDAYS");
  ASSERT_TRUE(builder.Run(data));
  const Scalars expected = {{"ADMIMETH", "A1"}, {"ADMISORC", "O1"}, {"PSSCLASSPAT", "C1"}, {"PSSAge", "1"},
                            {"DISMETH", "D3"},  {"DISDEST", "E3"},  {"EpiDur", "8"},       {"CRITICALCAREDAYS", "2"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(*data.spell.FindItem(name), value) << name;
}

// The dominant episode's diagnoses come first and the others follow in episode order. Cleaning
// replaces a code with "" and does not remove it, so the remaining codes keep their positions: X1,
// B1, C2, X1, X1 becomes X1, B1, C2 and two blanks. A dominant episode without diagnoses still
// puts "" at the head, whereas another such episode adds no element, as the last case shows.
TEST_F(SpellBuilderTest, DiagnosesLeadWithTheDominantEpisodeAndAreCleaned) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    StringList diagnoses;
    const char* secondary;
  };
  const Case cases[] = {
      {"ranks 5, 3, 7", {{{"R5", "A1"}}, {{"R3"}}, {{"R7", "A3"}}}, {"R7", "A3", "R5", "A1", "R3"}, "A3"},
      {"a repeat of the first is emptied", {{{"X1", "B1"}}, {{"C2", "X1", "X1"}}}, {"X1", "B1", "C2", "", ""}, "B1"},
      {"an episode without diagnoses starts the list empty", {{{}}, {{"X2"}}}, {"", "X2"}, nullptr},
      {"PNCO codes go once an episode has none", {{{"N1", "X1"}}, {{"X2", "N2"}}, {{"X3"}}},
       {"", "X1", "X2", "", "X3"}, "X1"},
      {"PNCO codes stay while every episode has one", {{{"N1", "X1"}}, {{"X2", "N2"}}}, {"N1", "X1", "X2", "N2"},
       "X1"},
      {"an episode without diagnoses ends the PNCO run", {{{"N1"}}, {{}}}, {""}, nullptr},
  };
  for (const Case& c : cases) {
    SpellData data;
    Fill(data, c.episodes);
    ASSERT_TRUE(builder.Run(data)) << c.name;
    EXPECT_EQ(ArrayOf(data.spell, "Diagnosis"), c.diagnoses) << c.name;
    // SDiag is the dominant episode's second diagnosis, before cleaning.
    const std::string* secondary = data.spell.FindItem("SDiag");
    EXPECT_EQ(secondary != nullptr ? *secondary : "(absent)", c.secondary != nullptr ? c.secondary : "(absent)")
        << c.name;
  }
  // The episodes keep their own lists.
  SpellData data;
  // Episode 2 repeats the spell's first code X1, which is blanked in the spell list but must
  // survive in the episode.
  Fill(data, {{{"X1"}}, {{"C2", "X1"}}});
  builder.Run(data);
  EXPECT_EQ(ArrayOf(data.episodes[1], "Diagnosis"), (StringList{"C2", "X1"}));
}

// No code has a rank, so episode 1 is dominant. Unbundled HRGs are joined in episode order and U1
// is kept twice. An item already on the spell is not treated alike everywhere: PDiag stays as it
// was, while NEOCARE is overruled by the dominant episode.
TEST_F(SpellBuilderTest, UnbundledHrgsAndSpellItemsAlreadyPresent) {
  SpellData data;
  Fill(data, {{{"X1"}, {}, {}}, {{"X2"}}, {{"X3"}}});
  data.episodes[0].FindOrAddArray("UnbundledHRG") = {"U1", "U2"};
  data.episodes[2].FindOrAddArray("UnbundledHRG") = {"U1"};
  data.episodes[0].items.erase("NEOCARE");
  data.spell.SetItem("PDiag", "KEPT");
  data.spell.SetItem("NEOCARE", "9");
  ASSERT_TRUE(builder.Run(data));
  EXPECT_EQ(ArrayOf(data.spell, "UnbundledHRG"), (StringList{"U1", "U2", "U1"}));
  EXPECT_EQ(*data.spell.FindItem("PDiag"), "KEPT");
  // The dominant episode has no NEOCARE, so neither has the spell.
  EXPECT_EQ(data.spell.FindItem("NEOCARE"), nullptr);
}

// Codes the request carried on the spell stand ahead of the assembled ones
// and name no episode; the assembled codes keep the episodes behind them.
TEST_F(SpellBuilderTest, ProceduresCarriedOnTheSpellNameNoEpisode) {
  struct Case {
    const char* name;
    StringList carried;
    std::vector<Ep> episodes;
    int dominant;
  };
  // The references are shorter than the procedure list by the number of carried codes, so the two
  // must be matched from the end. With X9 and X8 carried, the list is X9, X8, "|", "|", P5 with
  // three references; P5 at index 4 belongs to reference 4 - 2 = 2, which is episode 3.
  const Case cases[] = {
      {"nothing carried", {}, {{{"X1"}}, {{"X2"}, {"P3"}}}, 2},
      {"a high carried code chooses no episode", {"P5"}, {{{"X1"}}, {{"X2"}, {"P3"}}}, 2},
      {"a carried code alone leaves the first", {"P5"}, {{{"X1"}}, {{"X2"}}}, 1},
      {"the last assembled codes are looked at", {"X9", "X8"}, {{{"X1"}}, {{"X2"}}, {{"X3"}, {"P5"}}}, 3},
      {"assembled codes keep their own episodes", {"X9"}, {{{"X1"}, {"P3"}}, {{"X2"}, {"P5"}}}, 2},
  };
  for (const Case& c : cases) {
    SpellData data;
    // Set before Fill, which appends to this array and so places the assembled codes behind the
    // carried ones.
    data.spell.FindOrAddArray("Procedure") = c.carried;
    Fill(data, c.episodes);
    ASSERT_TRUE(builder.Run(data)) << c.name;
    EXPECT_EQ(ReportingEpisode(data), c.dominant) << c.name;
  }

  // With no references P5 cannot be traced to an episode, so its rank counts for nothing and the
  // first episode is chosen.
  SpellData unattributed;
  Fill(unattributed, {{{"X1"}}, {{"X2"}, {"P5"}}});
  unattributed.episodeRefs.clear();
  ASSERT_TRUE(builder.Run(unattributed));
  EXPECT_EQ(ReportingEpisode(unattributed), 1);
}

// Run stops at the error: it returns false and does not even create the UnbundledHRG array.
TEST_F(SpellBuilderTest, ZeroEpisodeSpell) {
  SpellData data;
  EXPECT_FALSE(builder.Run(data));
  ASSERT_EQ(data.spell.errors.size(), 1u);
  EXPECT_EQ(data.spell.errors[0].field(), "SPELL");
  EXPECT_EQ(data.spell.errors[0].text(), "Zero episode spell");
  EXPECT_EQ(data.spell.FindArray("UnbundledHRG"), nullptr);
}

// The tables are rebuilt for each name so that exactly one list is missing, and Initialise must
// report that one.
TEST(SpellBuilderInitialiseTest, NeedsAllThreeLists) {
  for (const char* name : {"ProcHier", "DiagHier", "PNCO"}) {
    ReferenceData tables = BuilderTables();
    tables.lists.erase(name);
    SpellBuilder builder;
    EXPECT_EQ(builder.Initialise(tables).missing(), (MissingEntry{"list", name, "", ""}));
  }
}

}  // namespace
}  // namespace tarrow
