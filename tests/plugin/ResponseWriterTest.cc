// The response as the writer lays it out: key order, the field rule, error
// objects and when the output fields are written.
#include <gtest/gtest.h>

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
  const OutputFields fields = mode != nullptr ? ResolveOutputFields(*mode) : OutputFields();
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
    episode.Array("UnbundledHRG");         // present and empty: written as []
    episode.Array("Age").push_back("30");  // a scalar field held as an array: not written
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
  // A name listed by the mode and again by the request is written twice.
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, true),
            kSpellHead + R"(,"Id":"S","HRG":"H","UnbundledHRG":[],"HRG":"H","Episodes":[)" + kEpisodeHead +
                R"(,"HRG":"H","UnbundledHRG":[],"Id":"E"}]})");
}

TEST(ResponseWriter, OutputFieldsNeedAModeThatGroupedAndTheSpellBlockAnOutputRecord) {
  Bundle bundle;
  FakeMode mode("X", "x", {}, {"HRG"}, {"HRG"});
  const std::string bare = kSpellHead + R"(,"Episodes":[)" + kEpisodeHead + "}]}";
  EXPECT_EQ(Write(bundle.data, bundle.request, nullptr, true), bare);
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, false), bare);

  bundle.data.outputSpell = nullptr;
  EXPECT_EQ(Write(bundle.data, bundle.request, &mode, true),
            kSpellHead + R"(,"Episodes":[)" + kEpisodeHead + R"(,"HRG":"H","Id":"E"}]})");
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
