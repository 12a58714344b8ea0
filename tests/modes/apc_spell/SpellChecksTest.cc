/*
 * Runs the spell checks on small hand-built spells and compares the errors they leave on the spell
 * record. Fill appends episodes, RunSpellChecks returns whether the spell passed, and Errors
 * reduces the result to field and message number in the order raised. The checks cover the number
 * of episodes, fields that must agree, ages that fall or rise too fast, and repeated ids. A
 * missing age ends the checks early, so their order matters.
 */
#include "modes/apc/SpellChecks.h"

#include <gtest/gtest.h>

#include "SpellStageKit.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using spellkit::Make;
using spellkit::Scalars;

const std::vector<std::string> kConsistencyFields = {"SEX", "CLASSPAT", "ADMIMETH", "ADMISORC"};

// The defaults describe an episode that agrees with its neighbours, so a case states only what it
// is about. A null age or id leaves the item out.
struct Ep {
  const char* age;
  const char* duration = "0";
  const char* id = nullptr;
  const char* sex = "1";
};

// Appends to what is there, which lets the limit test call it repeatedly for one spell.
void Fill(SpellData& data, std::initializer_list<Ep> episodes) {
  for (const Ep& e : episodes) {
    Scalars items = {{"SEX", e.sex}, {"CLASSPAT", "1"}, {"ADMIMETH", "11"}, {"ADMISORC", "19"}, {"EpiDur", e.duration}};
    if (e.age != nullptr) items.emplace_back("Age", e.age);
    if (e.id != nullptr) items.emplace_back("Id", e.id);
    data.episodes.push_back(Make(items));
  }
}

struct Reported {
  std::string field;
  int32_t messageId;
  bool operator==(const Reported&) const = default;
};

std::vector<Reported> Errors(const SpellData& data) {
  std::vector<Reported> out;
  for (const ErrorEntry& e : data.spell.errors) out.push_back({std::string(e.field()), e.messageId});
  return out;
}

// Going from 38 to 40 is accepted when the earlier episode lasted 365 days and reported at 364.
// Ids 1, 2, 1, 2 repeat twice but give one error. In the last case the age difference is
// 4294967295 and the durations together exceed 32 bits as well, so the arithmetic needs a wider
// type.
TEST(SpellChecksTest, EachCheckReportsOncePerSpell) {
  struct Case {
    const char* name;
    std::initializer_list<Ep> episodes;
    bool ok;
    std::vector<Reported> errors;
  };
  const Case cases[] = {
      {"consistent spell", {{"30", "5", "1"}, {"30", "5", "2"}, {"31", "400", "3"}}, true, {}},
      {"ages 30, 29, 28 fall twice, reported once", {{"30"}, {"29"}, {"28"}}, false, {{"Age", kMsgFalls}}},
      {"a rise of 2 after 400 days is expected", {{"38", "400"}, {"40"}}, true, {}},
      {"a rise of 2 after exactly 365 days is expected", {{"38", "365"}, {"40"}}, true, {}},
      {"a rise of 2 after 364 days is not", {{"38", "364"}, {"40"}}, false, {{"Age", kMsgRises}}},
      {"a rise of 2 after 300 days is not", {{"38", "300"}, {"40"}, {"43", "300"}, {"45"}}, false,
       {{"Age", kMsgRises}}},
      {"ids 1, 2, 1", {{"30", "0", "1"}, {"30", "0", "2"}, {"30", "0", "1"}, {"30", "0", "2"}}, false,
       {{"Id", kMsgNotUnique}}},
      {"an id after an episode without one is not checked", {{"30", "0", "1"}, {"30"}, {"30", "0", "1"}}, true, {}},
      {"SEX inconsistent twice", {{"30", "0", nullptr, "1"}, {"30", "0", nullptr, "2"}, {"30", "0", nullptr, "1"}},
       false, {{"SEX", kMsgInconsistent}}},
      {"a number the text starts with counts", {{"30 years", "x"}, {"31"}}, true, {}},
      {"extreme ages and durations do not overflow",
       {{"-2147483648", "2147483647"}, {"2147483647", "2147483647"}, {"-2147483648"}}, false,
       {{"Age", kMsgRises}, {"Age", kMsgFalls}}},
  };
  for (const Case& c : cases) {
    SpellData data;
    Fill(data, c.episodes);
    EXPECT_EQ(RunSpellChecks(data, kConsistencyFields), c.ok) << c.name;
    EXPECT_EQ(Errors(data), c.errors) << c.name;
  }
}

// The two episodes agree in having no ADMISORC, yet absence counts as inconsistent and not as a
// match.
TEST(SpellChecksTest, AMissingConsistencyFieldIsInconsistent) {
  SpellData data;
  Fill(data, {{"30"}, {"30"}});
  data.episodes[0].items.erase("ADMISORC");
  data.episodes[1].items.erase("ADMISORC");
  EXPECT_FALSE(RunSpellChecks(data, kConsistencyFields));
  EXPECT_EQ(Errors(data), (std::vector<Reported>{{"ADMISORC", kMsgInconsistent}}));
}

// The SEX error comes before the Age error, so the consistency check has already run. The third
// episode would add a falling age and a repeated id "1"; neither is reported, since the checks
// stop at the missing Age.
TEST(SpellChecksTest, AMissingAgeStopsTheChecks) {
  SpellData data;
  Fill(data, {{"30", "0", "1"}, {nullptr, "0", "2", "2"}, {"20", "0", "1"}});
  EXPECT_FALSE(RunSpellChecks(data, kConsistencyFields));
  ASSERT_EQ(data.spell.errors.size(), 2u);
  EXPECT_EQ(data.spell.errors[0].field(), "SEX");
  EXPECT_EQ(data.spell.errors[1].field(), "Age");
  EXPECT_EQ(data.spell.errors[1].text(), "Age must be present in every episode");
  EXPECT_EQ(data.spell.errors[1].messageId, kMsgFreeText);
}

TEST(SpellChecksTest, EpisodeCountLimits) {
  // A spell without episodes is refused with the same message as one that is too long, and the
  // error names no field.
  SpellData none;
  EXPECT_FALSE(RunSpellChecks(none, kConsistencyFields));
  EXPECT_EQ(Errors(none), (std::vector<Reported>{{"", kMsgSpellTooLong}}));

  SpellData limit;
  // Exactly the limit passes; the spell built below has one episode more.
  for (int i = 0; i < kMaxSpellEpisodes; ++i) Fill(limit, {{"30"}});
  EXPECT_TRUE(RunSpellChecks(limit, kConsistencyFields));

  SpellData tooLong;
  for (int i = 0; i <= kMaxSpellEpisodes; ++i) Fill(tooLong, {{"30"}});
  // One age of 29 among 30s gives a single fall; the rise of 1 back to 30 is not an error. Index
  // 50 needs a limit of at least 50.
  tooLong.episodes[50].SetItem("Age", "29");
  EXPECT_FALSE(RunSpellChecks(tooLong, kConsistencyFields));
  // The other checks still run on a spell that is too long.
  EXPECT_EQ(Errors(tooLong), (std::vector<Reported>{{"", kMsgSpellTooLong}, {"Age", kMsgFalls}}));
  // The message names the same limit.
  EXPECT_EQ(MessageText(kMsgSpellTooLong), "Spell exceeds " + std::to_string(kMaxSpellEpisodes) + " episodes");
}

}  // namespace
}  // namespace tarrow
