// Requests no host should send, answered without a crash and by the decoding
// rules: huge values, huge spells, deep nesting, NULs, bytes that are not
// UTF-8, values of the wrong JSON type and repeated names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PluginHost.h"
#include "support/ResponseView.h"

namespace tarrow::testing {
namespace {

const char* const kModes[] = {"APC", "ACC", "PCC", "NCC", "NAC", "EM", "NRD"};

// SetUp prepares the plug-in again before each test, and a failed preparation keeps the test body
// from running.
class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata())); }
  static std::string Answer(const std::string& request) { return PluginHost::Get().Process(request); }
};

// An emergency attendance that groups to VB01Z on the sample set.
const char kAttendance[] = R"("Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"])";

// Each case compares the whole answer text, so the order of members and the absence of unexpected
// ones are checked along with the values.
TEST_F(HostileInput, WrongTypesNulsAndRepeatedNamesFollowTheDecodingRules) {
  struct Case {
    const char* what;
    std::string request;
    std::string answer;
  };
  // Leaves the episode array open, so a case that starts with it must close its episode and then
  // add "]}}". The extra items make the answer echo Age and Invest, which shows the values that
  // decoding kept and not just the resulting HRG.
  const std::string em = R"({"Group":"EM","ExtraEpisodeItems":["Age","Invest"],"Spell":{"Episodes":[)";
  // The tail of an expected episode after its Id. It closes the episode object but not the array
  // around it.
  const std::string grouped = R"("Success":true,"HRG":"VB01Z","Age":"45","Invest":["05"]})";
  // In the first case kAttendance supplies Age "45" and Invest ["05"], then the same names come
  // again with a number and with an array holding no strings. The expected answer still shows "45"
  // and ["05"], so a value of the wrong type must not erase an earlier good one.
  const std::vector<Case> cases = {
      {"numbers, objects and nulls where strings are expected are dropped",
       em + R"({"Id":"1",)" + kAttendance + R"(,"Age":45,"Invest":[5,{"a":"b"},null,true],"Treat":{"x":"01"},)"
                R"("Treat":["01"],"SEX":[]}]}})",
       R"({"Success":true,"Episodes":[{"Id":"1",)" + grouped + "]}"},
      {"a repeated scalar keeps the last value, a repeated array appends",
       em + R"({"Id":"0","Id":"1",)" + kAttendance + R"(,"Invest":["06"]}]}})",
       R"({"Success":true,"Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z","Age":"45","Invest":["05","06"]}]})"},
      {"strings and names are cut at an escaped NUL",
       em + R"({"Id":"1\u0000tail","Age\u0000x":"45","AEPatGroup":"10","Invest":["05\u0000"],"Treat":["01"]}]}})",
       R"({"Success":true,"Episodes":[{"Id":"1",)" + grouped + "]}"},
      {"the group name is cut at an escaped NUL too",
       R"({"Group":"EM\u0000x","ExtraEpisodeItems":["Age","Invest"],"Spell":{"Episodes":[{"Id":"1",)" +
           std::string(kAttendance) + "}]}}",
       R"({"Success":true,"Episodes":[{"Id":"1",)" + grouped + "]}"},
      {"bytes that are not UTF-8 travel unchanged",
       em + "{\"Id\":\"\xff\xfe\xc0\x80\xed\xa0\x80\"," + kAttendance + "}]}}",
       "{\"Success\":true,\"Episodes\":[{\"Id\":\"\xff\xfe\xc0\x80\xed\xa0\x80\"," + grouped + "]}"},
      {"episode elements that are not objects are episodes without items",
       R"({"Group":"X","Spell":{"Episodes":[7,"s",null,[{"Id":"1"}],{"Id":"2"}]}})",
       R"({"Success":false,"Errors":[{"Field":"PLUGIN","Message":"Unknown grouping method, please use )"
       R"(APC/ACC/PCC/NAC/EM/NCC/RENAL","Value":"","Index":"","Section":"episode"}],"Episodes":[{"Success":false},)"
       R"({"Success":false},{"Success":false},{"Success":false},{"Id":"2","Success":false}]})"},
      {"an episodes member that is not an array, and a spell that is not an object, hold no episodes",
       R"({"Group":"EM","Spell":{"Episodes":{"Id":"1"},"EpisodesB":"x"}})", R"({"Success":true,"Episodes":[]})"},
      {"", R"({"Group":"EM","Spell":[{"Episodes":[{"Id":"1"}]}]})", R"({"Success":true,"Episodes":[]})"},
      {"extra item lists skip what is not a string; a listed output field is written once",
       R"({"Group":"EM","ExtraEpisodeItems":[1,"HRG",{"a":"Age"}],"ExtraSpellItems":{"x":"Id"},)"
       R"("Spell":{"Id":"S","Episodes":[{"Id":"1",)" + std::string(kAttendance) + "}]}}",
       R"({"Success":true,"Id":"S","Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z"}]})"},
      {"the first Group member names the mode",
       R"({"Group":"EM","Group":"APC","Spell":{"Episodes":[{"Id":"1",)" + std::string(kAttendance) + "}]}}",
       R"({"Success":true,"Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z"}]})"},
      {"a raw NUL ends the request text", std::string(R"({"Group":"EM","Spell":{}})") + '\0' + "garbage",
       R"({"Success":true,"Episodes":[]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.request.c_str()), c.answer) << c.what << "\n" << c.request;
  }
}

// Decoding that recursed once per level could exhaust the stack at this depth. The deep values
// arrive as second Invest and Treat members after the ordinary ones from kAttendance, and the
// attendance must still group to VB01Z on its flat codes.
TEST_F(HostileInput, DeepNestingInsideEpisodesIsSkipped) {
  const size_t depth = 200000;
  const std::string nested = std::string(depth, '[') + "\"05\"" + std::string(depth, ']');
  std::string objects;
  // Opens one object per level; the closing braces added below match them in number, so the
  // request stays well-formed JSON.
  for (size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth, '}');
  const std::string request = R"({"Group":"EM","Spell":{"Episodes":[{"Id":"1",)" + std::string(kAttendance) +
                              R"(,"Invest":)" + nested + R"(,"Treat":)" + objects + "}]}}";
  EXPECT_EQ(Answer(request), R"({"Success":true,"Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z"}]})");
}

// The same value of 4 << 20 = 4194304 bytes stands as spell Id, episode Id and investigation code,
// so the request exceeds 12 MB and a cut in the episode Id or the reported code shows up.
TEST_F(HostileInput, MegabyteValuesAreKeptWhole) {
  const std::string huge(4 << 20, 'Q');
  const std::string request = R"({"Group":"EM","ExtraSpellItems":["Id"],"Spell":{"Id":")" + huge +
                              R"(","Episodes":[{"Id":")" + huge + R"(",)" + kAttendance + R"(,"Invest":[")" +
                              huge + R"("]}]}})";
  const ResponseView view(Answer(request));
  ASSERT_TRUE(view.parsed());
  EXPECT_EQ(view.field(0, "Id"), huge);
  // The long code is no investigation code: the attendance fails on it and
  // the error carries the whole value.
  ASSERT_EQ(view.episodeErrors(0).size(), 1u);
  // The second Invest array appends to the "05" of kAttendance, so the long code sits at
  // zero-based position 1, the number that ends the expected text.
  EXPECT_EQ(view.episodeErrors(0)[0], "Invest|is invalid|" + huge + "|1");
  // A failed attendance still reports an HRG, here UZ01Z in place of the VB01Z that the valid
  // codes alone would give.
  EXPECT_EQ(view.field(0, "HRG"), "UZ01Z");
}

// A hundred thousand episodes in one request: each is answered, in order.
class HugeSpell : public HostileInput, public ::testing::WithParamInterface<const char*> {};

// The same attendance items go to every mode, whether or not they suit it, so the test checks the
// episode count and the Ids but no HRG.
TEST_P(HugeSpell, HundredThousandEpisodesAreAllAnswered) {
  const size_t count = 100000;
  std::string request = std::string(R"({"Group":")") + GetParam() + R"(","Spell":{"Id":"S","Episodes":[)";
  for (size_t i = 0; i < count; ++i) {
    // Each Id is the episode's own index, so the first and last Ids reveal a shifted or reversed
    // answer. The comma goes before every episode but the first.
    request += (i ? ",{\"Id\":\"" : "{\"Id\":\"") + std::to_string(i) + "\"," + kAttendance + "}";
  }
  request += "]}}";
  const ResponseView view(Answer(request));
  ASSERT_TRUE(view.parsed());
  // This must stop the test on a mismatch, because the last check reads the episode at count - 1.
  ASSERT_EQ(view.episodeCount(), count);
  EXPECT_EQ(view.field(0, "Id"), "0");
  EXPECT_EQ(view.field(count - 1, "Id"), std::to_string(count - 1));
}

// Runs the test once for each entry of kModes, with a fresh preparation each time through the
// inherited SetUp.
INSTANTIATE_TEST_SUITE_P(EveryMode, HugeSpell, ::testing::ValuesIn(kModes));

}  // namespace
}  // namespace tarrow::testing
