// The admitted care mode end to end through CS_Process: episode preparation,
// the episode pass and its outcome, and the two spell flows, on a small set
// of tables that holds every entry the mode needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ApcTables.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"
#include "support/ResponseView.h"

namespace tarrow::testing {
namespace {

// The response reader, keeping the text for messages.
class Answer : public ResponseView {
 public:
  // The base class reads the response, and the copy in text lets a failed assertion show the whole
  // answer.
  explicit Answer(const std::string& response) : ResponseView(response), text(response) {}
  std::string text;
};

// Every test prepares the shared plug-in again in SetUp, so tables that one test leaves loaded,
// such as the incomplete set of the last test, do not reach the next one.
class APCProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddApcTables(fixture_, true);
    // The other modes find none of their entries; the APC mode is complete.
    PluginHost::Get().Prepare(fixture_.Write());
  }
  static Answer Group(const std::string& request) { return Answer(PluginHost::Get().Process(request)); }

  // Holds the tables and the directory they are written to. The last test prepares a second time
  // from that directory without writing it again.
  RefdataFixture fixture_;
};

// Each case sends one episode and names the route that must win through the flag: D for diagnosis,
// P for procedure, M for trauma, G for exception and U for a failure, which goes with UZ01Z.
TEST_F(APCProcessorTest, EpisodesReachEveryRouteAndFailWithUZ01Z) {
  struct Case {
    const char* name;
    std::string id;
    std::string items;
    const char* hrg;
    const char* flag;
    // Written as field, message, value and position, so "Diagnosis|is invalid|k359|1" is the
    // second diagnosis. An empty part means that the error carries no such value.
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"diagnosis", "1", R"("Diagnosis":["J181"])", "DZ11Z", "D", {}},
      {"procedure beats diagnosis", "1", R"("Diagnosis":["K359"],"Procedure":["H011"])", "FZ18E", "P", {}},
      {"lower-case codes", "1", R"("Diagnosis":["k359"],"Procedure":["h011"])", "FZ18E", "P", {}},
      {"trauma refined by procedure", "1", R"("Diagnosis":["S720","S270"],"Procedure":["W371"])", "VA02Z", "M", {}},
      {"exception", "1", R"("Diagnosis":["J181"],"NEOCARE":"1")", "PB03Z", "G", {}},
      {"invalid primary diagnosis", "1", R"("Diagnosis":["R69X"])", "UZ01Z", "U",
       {"Diagnosis|UZ01 - Invalid Primary Diagnosis|R69X|0"}},
      {"chapter U exception", "1", R"("Diagnosis":["J181"],"NEOCARE":"9")", "UZ01Z", "U",
       {"EPISODE|Global exception grouped to chaper U||"}},
      {"missing Id", "", R"("Diagnosis":["J181"])", "UZ01Z", "U", {"Id|is blank||"}},
      // The list stays as sent, so the lower-case code behind the blank is invalid.
      {"empty first diagnosis", "1", R"("Diagnosis":["","k359"])", "UZ01Z", "U",
       {"Diagnosis|is blank||0", "Diagnosis|is invalid|k359|1"}},
      {"no diagnosis", "1", R"("Procedure":["H011"])", "UZ01Z", "U", {"Diagnosis|is blank||0"}},
  };
  for (const Case& c : cases) {
    Answer answer = Group(Request({Episode(c.id, c.items)}));
    ASSERT_EQ(answer.episodeCount(), 1u) << c.name << ": " << answer.text;
    EXPECT_EQ(answer.field(0, "HRG"), c.hrg) << c.name;
    EXPECT_EQ(answer.field(0, "GroupingMethodFlag"), c.flag) << c.name;
    EXPECT_EQ(answer.episodeErrors(0), c.errors) << c.name;
    // Success is nothing more than the absence of errors, so the expected value is derived from
    // the list instead of being a column of its own.
    EXPECT_EQ(answer.episodeSuccess(0), c.errors.empty()) << c.name;
    // A one-episode spell is its episode, success included.
    EXPECT_EQ(answer.success(), c.errors.empty()) << c.name;
    EXPECT_EQ(answer.spellField("HRG"), c.hrg) << c.name;
  }
}

// The reduced duration is EpiDur minus critical care, rehabilitation and SPC days, held at zero:
// 10 - 3 - 4 - 5 would be -2 and gives 0.
TEST_F(APCProcessorTest, DurationIsReducedByTheDayCountsButNeverBelowZero) {
  struct Case {
    std::string days;
    const char* duration;
    // The reduced duration followed by the critical care, rehabilitation and SPC days. Critical
    // care or rehabilitation days that were not sent stay blank, while missing or empty SPC days
    // become 0, as in "[6,,4,0]" for 10 - 4.
    const char* parts;
  };
  const Case cases[] = {
      {R"("EpiDur":"10","CRITICALCAREDAYS":"3","REHABILITATIONDAYS":"4","SPCDAYS":"5")", "0", "[0,3,4,5]"},
      {R"("EpiDur":"10","REHABILITATIONDAYS":"4")", "6", "[6,,4,0]"},
      {R"("EpiDur":"10","CRITICALCAREDAYS":"2","SPCDAYS":"")", "8", "[8,2,,0]"},
  };
  for (const Case& c : cases) {
    // EpiDurArray is not looked for in a plain answer here: the third argument of Request names
    // extra items for the episodes, and the fourth, used further down, names them for the spell.
    Answer answer = Group(Request({Episode("1", R"("Diagnosis":["J181"],)" + c.days)}, "", R"("EpiDurArray")"));
    EXPECT_EQ(answer.field(0, "EpiDur"), c.duration) << c.days;
    EXPECT_EQ(answer.field(0, "EpiDurArray"), c.parts) << c.days;
    EXPECT_EQ(answer.spellField("EpiDur"), c.duration) << c.days;
  }
}

// DiagnosisCC is the diagnosis list without repeats of the primary. For K359 the second K359 goes,
// while A019 stays because it belongs to another three-character code.
TEST_F(APCProcessorTest, WorkingItemsOfAnEpisodeShowThroughExtraItems) {
  Answer answer = Group(Request({Episode("1", R"("Diagnosis":["K359","A019","K359","A01Y","B20X"],"Procedure":["h011"])")},
                                "", R"("DiagnosisCC","ProcedureOld","Procedure")"));
  EXPECT_EQ(answer.field(0, "DiagnosisCC"), "[K359,A019,A01Y,B20X]");
  // The code was sent as "h011", so the upper-case form here shows that ProcedureOld is taken
  // after the codes are normalised.
  EXPECT_EQ(answer.field(0, "ProcedureOld"), "[H011]");
  EXPECT_EQ(answer.field(0, "DGVP"), "H011");
  EXPECT_EQ(answer.field(0, "SpellReportFlag"), "1");

  Answer primaryRepeats = Group(
      Request({Episode("1", R"("Diagnosis":["A01X","A019","A01Y","A01X","B20X"])")}, "", R"("DiagnosisCC")"));
  // With A01X as primary its repeat goes, and so does A019, which shares the first three
  // characters and has 9 as its fourth. A01Y shares them too but stays.
  EXPECT_EQ(primaryRepeats.field(0, "DiagnosisCC"), "[A01X,A01Y,B20X]");
}

// Three one-episode spells: one that groups, one that fails on its episode, and one that groups
// without any SSC code.
TEST_F(APCProcessorTest, OneEpisodeSpellWritesItsOutputFromTheEpisode) {
  Answer grouped = Group(Request({Episode("1", R"("Diagnosis":["K359","J181"],"Procedure":["H011"])")}));
  EXPECT_TRUE(grouped.success());
  EXPECT_EQ(grouped.spellField("Id"), "S1");
  EXPECT_EQ(grouped.spellField("EpiCount"), "1");
  EXPECT_EQ(grouped.spellField("PDiag"), "K359");
  // PDiag and SDiag are the first and second diagnosis of the episode.
  EXPECT_EQ(grouped.spellField("SDiag"), "J181");
  // The request names no critical care days, yet the spell reports a number instead of leaving the
  // item out.
  EXPECT_EQ(grouped.spellField("CRITICALCAREDAYS"), "0");
  EXPECT_EQ(grouped.spellField("SpellSSC"), "[SSC02]");
  EXPECT_EQ(grouped.spellField("BP"), "[BP01]");
  EXPECT_EQ(grouped.spellField("PBC"), "PBC04A");

  // An episode that fails gets neither SpellSSC nor BP, and fails the spell.
  Answer failed = Group(Request({Episode("", R"("Diagnosis":["K359"],"Procedure":["H011"])")}));
  // The blank Id is an error of the episode alone. The spell takes over the failure and UZ01Z but
  // lists no error itself, so a caller has to look at the episodes for the reason.
  EXPECT_FALSE(failed.success());
  EXPECT_TRUE(failed.spellErrors().empty());
  EXPECT_EQ(failed.spellField("HRG"), "UZ01Z");
  EXPECT_EQ(failed.spellField("SpellSSC"), "<absent>");
  EXPECT_EQ(failed.spellField("BP"), "<absent>");

  // Without any SSC code the spell still reports an empty SpellSSC.
  Answer noCodes = Group(Request({Episode("1", R"("Diagnosis":["K359"])")}, "", R"("SSC")"));
  // The two levels differ: the spell writes an empty list, while the episode has no SSC item at
  // all, even though the request asks for it.
  EXPECT_EQ(noCodes.spellField("SpellSSC"), "[]");
  EXPECT_EQ(noCodes.field(0, "SSC"), "<absent>");
}

// Two episodes are joined in two ways. Procedure squeezes the two blanks behind W371 into one,
// puts "|" between the episodes and drops the blank at the end. ProcedureOld keeps the blanks as
// sent and has no separator.
TEST_F(APCProcessorTest, MultiEpisodeSpellStringsProceduresTogetherBehindTheSpellsOwnLists) {
  const std::vector<std::string> episodes = {
      Episode("1", R"("Diagnosis":["J181"],"Procedure":["W371","","","H011"])"),
      Episode("2", R"("EpiDur":"4","Diagnosis":["K359"],"Procedure":["H011",""])")};
  struct Case {
    std::string spellItems;
    // In the second case the repeated K401 of the spell stays twice in front, so repeats are not
    // removed from this list.
    std::string procedure;
    std::string procedureOld;
    // The primary diagnosis of the first episode heads the list even before the spell's own R69X,
    // and K359 of the second episode follows.
    std::string diagnosis;
    // Without a list in the request the result is an empty list, not a missing item.
    std::string unbundled;
  };
  // Lists that the spell object itself carries stay in front of what the
  // episodes contribute.
  const Case cases[] = {
      {"", "[W371,,H011,|,H011]", "[W371,,,H011,H011,]", "[J181,K359]", "[]"},
      {R"("Procedure":["K401","K401"],"ProcedureOld":["K401"],"Diagnosis":["R69X"],"UnbundledHRG":["XX"])",
       "[K401,K401,W371,,H011,|,H011]", "[K401,W371,,,H011,H011,]", "[J181,R69X,K359]", "[XX]"},
  };
  for (const Case& c : cases) {
    Answer answer = Group(Request(episodes, c.spellItems, "", R"("Procedure","ProcedureOld","Diagnosis")"));
    ASSERT_EQ(answer.episodeCount(), 2u) << answer.text;
    EXPECT_TRUE(answer.success()) << answer.text;
    EXPECT_EQ(answer.spellField("Procedure"), c.procedure);
    EXPECT_EQ(answer.spellField("ProcedureOld"), c.procedureOld);
    EXPECT_EQ(answer.spellField("Diagnosis"), c.diagnosis);
    EXPECT_EQ(answer.spellField("UnbundledHRG"), c.unbundled);
    EXPECT_EQ(answer.spellField("EpiCount"), "2");
    EXPECT_EQ(answer.spellField("EpiDur"), "7");
    // Both cases expect the same result, so the K401 codes in front of the spell's lists change
    // neither the HRG nor the dominant procedure.
    EXPECT_EQ(answer.spellField("HRG"), "HB11C");
    EXPECT_EQ(answer.spellField("GroupingMethodFlag"), "P");
    EXPECT_EQ(answer.spellField("DGVP"), "W371");
    // The flag marks one episode of the spell, here the first, which also supplies W371 as DGVP.
    EXPECT_EQ(answer.field(0, "SpellReportFlag"), "1");
    EXPECT_EQ(answer.field(1, "SpellReportFlag"), "0");
  }
}

TEST_F(APCProcessorTest, SpellKeepsOnlyTheFailureOfItsOwnCandidateErrors) {
  // The dominant episode's invalid primary diagnosis fails the spell; the UZ01
  // message stays with the episode.
  Answer invalid = Group(Request({Episode("1", R"("Diagnosis":["R69X"])"), Episode("2", R"("Diagnosis":["J181"])")}));
  // The second episode groups without error, and the spell still fails, because it is grouped from
  // the invalid diagnosis of the first.
  EXPECT_FALSE(invalid.success());
  EXPECT_TRUE(invalid.spellErrors().empty()) << invalid.text;
  EXPECT_EQ(invalid.spellField("HRG"), "UZ01Z");
  EXPECT_EQ(invalid.spellField("GroupingMethodFlag"), "U");
  EXPECT_EQ(invalid.spellField("BP"), "<absent>");
  EXPECT_EQ(invalid.spellField("SpellSSC"), "<absent>");
  EXPECT_EQ(invalid.episodeErrors(0), std::vector<std::string>{"Diagnosis|UZ01 - Invalid Primary Diagnosis|R69X|0"});
  EXPECT_TRUE(invalid.episodeSuccess(1));

  // A chapter U exception on the spell is reported by the spell too.
  Answer exception = Group(Request(
      {Episode("1", R"("Diagnosis":["J181"],"NEOCARE":"9")"), Episode("2", R"("Diagnosis":["J181"],"NEOCARE":"9")")}));
  EXPECT_FALSE(exception.success());
  EXPECT_EQ(exception.spellErrors(), std::vector<std::string>{"EPISODE|Global exception grouped to chaper U||"});
}

// Covers both ends of the allowed range: no episode at all, and 88, one more than the limit of 87.
TEST_F(APCProcessorTest, SpellsWithoutEpisodesOrWithTooManyFail) {
  Answer empty = Group(Request({}));
  EXPECT_FALSE(empty.success());
  // An empty spell fails the count check too, so that message comes first and the one about zero
  // episodes second.
  EXPECT_EQ(empty.spellErrors(), (std::vector<std::string>{"|Spell exceeds 87 episodes||", "SPELL|Zero episode spell||"}));
  EXPECT_EQ(empty.spellField("HRG"), "UZ01Z");
  EXPECT_EQ(empty.spellField("GroupingMethodFlag"), "U");
  EXPECT_EQ(empty.spellField("EpiCount"), "0");
  // Compare the grouped spells above, which report "[]" without unbundled codes: a spell that
  // fails here is not given the list.
  EXPECT_EQ(empty.spellField("UnbundledHRG"), "<absent>");

  std::vector<std::string> episodes;
  for (int i = 1; i <= 88; ++i) episodes.push_back(Episode(std::to_string(i), R"("Diagnosis":["J181"])"));
  Answer tooMany = Group(Request(episodes));
  EXPECT_FALSE(tooMany.success());
  EXPECT_EQ(tooMany.spellErrors(), std::vector<std::string>{"|Spell exceeds 87 episodes||"});
  EXPECT_EQ(tooMany.spellField("HRG"), "UZ01Z");
  EXPECT_EQ(tooMany.spellField("EpiCount"), "88");
  ASSERT_EQ(tooMany.episodeCount(), 88u);
  // The limit applies to the spell. All 88 episodes are still grouped one by one and keep their
  // DZ11Z, although the spell itself is UZ01Z.
  for (size_t i = 0; i < 88; ++i) {
    EXPECT_TRUE(tooMany.episodeSuccess(i)) << i;
    EXPECT_EQ(tooMany.field(i, "HRG"), "DZ11Z") << i;
  }
}

TEST_F(APCProcessorTest, APreparationRebuildsTheModeFromItsOwnTables) {
  // A second preparation lists every output field once.
  PluginHost::Get().Prepare(fixture_.directory());
  Answer again = Group(Request({Episode("1", R"("Diagnosis":["J181"])")}));
  EXPECT_EQ(again.field(0, "HRG"), "DZ11Z");
  // The name must occur twice, once in the episode and once in the spell. Field lists that grew
  // with each preparation would write it more often.
  size_t flags = 0;
  for (size_t at = again.text.find("\"GroupingMethodFlag\""); at != std::string::npos;
       at = again.text.find("\"GroupingMethodFlag\"", at + 1)) {
    ++flags;
  }
  EXPECT_EQ(flags, 2u) << again.text;

  // Tables without the exception entry stop the mode's preparation there: the
  // stages after it hold nothing, neither of these tables nor of the earlier
  // ones, so the PBC stage leaves K359 alone.
  RefdataFixture incomplete;
  // The second argument leaves the exception entry out, while SetUp passes true for the complete
  // tables.
  AddApcTables(incomplete, false);
  EXPECT_FALSE(PluginHost::Get().Prepare(incomplete.Write()));
  // K359 is the diagnosis that gives PBC04A with the complete tables, as the one-episode test
  // shows, so that value here would mean that the PBC stage still held the earlier tables.
  Answer after = Group(Request({Episode("1", R"("Diagnosis":["K359"])")}, "", R"("PBC")"));
  ASSERT_EQ(after.episodeCount(), 1u) << after.text;
  EXPECT_NE(after.field(0, "PBC"), "PBC04A") << after.text;
  EXPECT_EQ(after.field(0, "HRG"), "<absent>") << "no field list without a complete preparation";
}

}  // namespace
}  // namespace tarrow::testing
