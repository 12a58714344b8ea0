// The response as the writer lays it out: key order, the field rule, error
// objects and when the output fields are written.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "record/MessageTable.h"
#include "plugin/ResponseWriter.h"
#include "support/FakeMode.h"

namespace tarrow {
namespace {

using testing::FakeMode;

std::string Write(const SpellData& data, const DecodedRequest& request, const IModeProcessor* mode, bool grouped) {
  std::vector<char> buffer(4096, 'x');
  const OutputFields fields = mode != nullptr ? ResolveOutputFields(mode->Info()) : OutputFields();
  const OutputFields* written = mode != nullptr && grouped ? &fields : nullptr;
  const int32_t result = WriteResponse(data, request, written, buffer.data(), buffer.size());
  EXPECT_GT(result, 0);
  EXPECT_EQ(buffer[result - 1], '\0');
  return std::string(buffer.data(), result - 1);
}

// One spell whose output record is its episode, as a one-episode admitted
// spell has it, so that the spell's "Id" visibly comes from the spell itself.
struct Bundle {
  Bundle() {
    data.spell.SetItem("Id", "S");
    data.spell.SetItem("HRG", "spell's own");
    data.spell.errors.emplace_back("PLUGIN", "free text");
    data.spell.errors.emplace_back("Diagnosis", "a\"b\\c\x01\x7f\xff", 3, kMsgInvalid);
    DataRecord& episode = data.episodes.emplace_back();
    episode.SetItem("Id", "E");
    episode.success = true;
    episode.SetItem("HRG", "H");
    episode.FindOrAddArray("UnbundledHRG");         // present and empty: written as []
    episode.FindOrAddArray("Age").push_back("30");  // a scalar field held as an array: not written
    episode.SetItem("Diagnosis", "A01");   // an array field held as a scalar: not written
    episode.SetItem("Unheard", "u");       // not in the catalogue: never written
    episode.errors.emplace_back("Procedure", "", kMsgBlank);
    data.outputSpell = &data.episodes[0];
    data.spell.success = true;
    request.extraSpellItems = {"HRG", "Unheard"};
    request.extraEpisodeItems = {"Id", "Procedure"};
  }
  SpellData data;
  DecodedRequest request;
};

const std::string kSpellHead =
    R"({"Success":true,"Errors":[{"Field":"PLUGIN","Message":"free text","Value":"","Index":"","Section":"episode"},)"
    R"({"Field":"Diagnosis","Message":"is invalid","Value":"a\"b\\c\u0001)"
    "\x7f\xff"
    R"(","Index":"3","Section":"episode"}])";
const std::string kEpisodeHead =
    R"({"Id":"E","Success":true,"Errors":[{"Field":"Procedure","Message":"is blank","Value":"","Index":""}])";

TEST(ResponseWriter, OutputFieldsFollowTheFieldRuleInListOrder) {
  Bundle bundle;
  FakeMode mode("X", "x", {}, {"HRG", "UnbundledHRG", "Procedure"},
                {"HRG", "UnbundledHRG", "Procedure", "Age", "Diagnosis", "Unheard"});
  // The request's "HRG" and "Id" stand at earlier places and are not written again.
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, true),
            kSpellHead + R"(,"Id":"S","HRG":"H","UnbundledHRG":[],"Episodes":[)" + kEpisodeHead +
                R"(,"HRG":"H","UnbundledHRG":[]}]})");
}

// Each name is written once per object, at its first place: "Id", the mode's
// fields in order, then the extra items in order.
TEST(ResponseWriter, EachNameIsWrittenOncePerObject) {
  struct Case {
    const char* name;
    FakeMode::Names modeFields;
    std::vector<std::string> extras;
    const char* spellFields;
    const char* episodeFields;  // after the episode's "Id" and "Success"
  };
  const std::vector<std::string> manyRepeats(40, "Id");
  const Case cases[] = {
      {"an extra the mode lists", {"HRG"}, {"HRG"}, R"("Id":"S","HRG":"H")", R"(,"HRG":"H")"},
      {"an extra Id", {"HRG"}, {"Id"}, R"("Id":"S","HRG":"H")", R"(,"HRG":"H")"},
      {"an extra twice", {}, {"PDiag", "PDiag"}, R"("Id":"S","PDiag":"P")", R"(,"PDiag":"P")"},
      {"a mode that lists a name twice, and Id", {"HRG", "Id", "HRG"}, {}, R"("Id":"S","HRG":"H")",
       R"(,"HRG":"H")"},
      {"first places keep their order", {"HRG"}, {"PDiag", "HRG", "Age", "PDiag"},
       R"("Id":"S","HRG":"H","PDiag":"P","Age":"9")", R"(,"HRG":"H","PDiag":"P","Age":"9")"},
      {"a long list of repeats", {}, manyRepeats, R"("Id":"S")", ""},
  };
  for (const Case& c : cases) {
    SpellData data;
    data.spell.SetItem("Id", "S");
    DataRecord& episode = data.episodes.emplace_back();
    for (DataRecord* record : {&data.spell, &episode}) {
      record->SetItem("HRG", "H");
      record->SetItem("PDiag", "P");
      record->SetItem("Age", "9");
    }
    episode.SetItem("Id", "E");
    DecodedRequest request;
    request.extraSpellItems = c.extras;
    request.extraEpisodeItems = c.extras;
    FakeMode mode("X", "x", {}, c.modeFields, c.modeFields);
    EXPECT_EQ(Write(data, request, &mode, true), std::string(R"({"Success":false,)") + c.spellFields +
                                                     R"(,"Episodes":[{"Id":"E","Success":false)" +
                                                     c.episodeFields + "}]}")
        << c.name;
  }
}

// The result is the final position while a 32-bit result can state it; a
// longer answer is the unusable-request answer.
TEST(ResponseWriter, AnAnswerTooLongForTheResultIsTheEmptyAnswer) {
  struct Case {
    uint64_t position;
    int32_t result;
  };
  const Case cases[] = {
      {5, 5},
      {uint64_t{INT32_MAX}, INT32_MAX},
      {uint64_t{INT32_MAX} + 1, 3},
      {(uint64_t{1} << 32) + 110, 3},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(256, 'x');
    EXPECT_EQ(StatedResult(c.position, buffer.data(), buffer.size()), c.result) << c.position;
    if (c.result == 3) EXPECT_STREQ(buffer.data(), "{}") << c.position;
  }
}

TEST(ResponseWriter, OutputFieldsNeedAModeThatGroupedAndTheSpellBlockAnOutputRecord) {
  Bundle bundle;
  FakeMode mode("X", "x", {}, {"HRG"}, {"HRG"});
  const std::string bare = kSpellHead + R"(,"Episodes":[)" + kEpisodeHead + "}]}";
  EXPECT_EQ(Write(bundle.data, bundle.request, nullptr, true), bare);
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, false), bare);

  bundle.data.outputSpell = nullptr;
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, true),
            kSpellHead + R"(,"Episodes":[)" + kEpisodeHead + R"(,"HRG":"H"}]})");
}

TEST(ResponseWriter, RecordsWithoutErrorsOrIdsWriteOnlyTheirFlags) {
  SpellData data;
  data.episodes.emplace_back();
  data.episodes.emplace_back().SetItem("Id", "");
  EXPECT_EQ(Write(data, DecodedRequest(), nullptr, false),
            R"({"Success":false,"Episodes":[{"Success":false},{"Id":"","Success":false}]})");
}

}  // namespace
}  // namespace tarrow
