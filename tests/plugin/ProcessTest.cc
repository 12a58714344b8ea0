// The request pipeline end to end: buffer rules, unusable requests and the
// unregistered-mode answer, through CS_Process as a host calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

// RENAL stands in the error message's list, but the registry's key for the renal mode is NRD, so
// this group gets the unregistered answer whatever was prepared. The empty ids must come back as
// "Id":"", not be left out.
const char kRenalRequest[] = R"({"Group":"RENAL","Spell":{"Id":"","Episodes":[{"Id":""},{"Id":""}]}})";
const char kRenalResponse[] =
    R"({"Success":false,"Errors":[{"Field":"PLUGIN","Message":"Unknown grouping method, please use )"
    R"(APC/ACC/PCC/NAC/EM/NCC/RENAL","Value":"","Index":"","Section":"episode"}],"Episodes":[{"Id":"",)"
    R"("Success":false},{"Id":"","Success":false}]})";

// The smallest capacity accepted is 256: 255 and a null buffer both return 0, and 256 returns 3,
// the two characters of "{}" plus the terminator.
TEST(Process, CapacityBelowTheMinimumWritesNothing) {
  std::vector<char> buffer(512, 'x');
  EXPECT_EQ(PluginHost::Get().ProcessInto("{}", buffer.data(), 255), 0);
  // Compares all 512 bytes, not just the first, so a stray write past the stated 255 would show as
  // well.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(512, 'x'));
  EXPECT_EQ(PluginHost::Get().ProcessInto("{}", nullptr, 4096), 0);
  EXPECT_EQ(PluginHost::Get().ProcessInto("{}", buffer.data(), 256), 3);
  EXPECT_STREQ(buffer.data(), "{}");
}

TEST(Process, UnusableRequestsAnswerAnEmptyObject) {
  // Three kinds of failure are mixed here: text that is not one complete JSON value, a top-level
  // value that is not an object, and a "Group" that is absent or not a string.
  const std::vector<std::string> requests = {
      "{}",
      "",
      "   ",
      "not json",
      R"({"Group":"APC","Spell":{}} trailing)",
      R"(["Group","APC"])",
      R"({"Group":7,"Spell":{}})",
      R"({"Group":null})",
      R"({"Spell":{"Episodes":[]}})",
      R"({"Group":"APC",})",   // strict parsing: no trailing commas
      R"({'Group':'APC'})",     // nor single quotes
      "{\"Group\":\"APC\",\"Spell\":{\"a\":\"\xff\"}}x",
  };
  for (const std::string& request : requests) {
    char buffer[256];
    EXPECT_EQ(PluginHost::Get().ProcessInto(request.c_str(), buffer, sizeof buffer), 3) << request;
    EXPECT_STREQ(buffer, "{}") << request;
  }
  char buffer[256];
  // A null request is answered like an empty text, unlike a null buffer, which returns 0.
  EXPECT_EQ(PluginHost::Get().ProcessInto(nullptr, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "{}");
}

TEST(Process, UnregisteredModeAnswersWithThePluginError) {
  char buffer[1024];
  // The result counts the terminator: 231 characters of text and one NUL make 232.
  EXPECT_EQ(PluginHost::Get().ProcessInto(kRenalRequest, buffer, sizeof buffer), 232);
  EXPECT_STREQ(buffer, kRenalResponse);
  EXPECT_EQ(std::strlen(kRenalResponse), 231u);
}

TEST(Process, ResponseIsCutToTheBufferAndReportsItsFullLength) {
  const std::string padding(100, 'p');
  // Episode ids lengthen the response without changing its shape.
  const std::string request = R"({"Group":"RENAL","Spell":{"Episodes":[{"Id":")" + padding + R"("}]}})";
  const std::string full = PluginHost::Get().Process(request);
  // Both buffers below are sized from this response, so it must be longer than 256. Otherwise the
  // shorter one could fall under the minimum capacity and return 0 instead of a cut answer.
  ASSERT_GT(full.size(), 256u);

  std::vector<char> exact(full.size() + 1, 'x');
  EXPECT_EQ(PluginHost::Get().ProcessInto(request.c_str(), exact.data(), exact.size()),
            static_cast<int32_t>(exact.size()));
  EXPECT_EQ(std::string(exact.data()), full);

  // With a text of N characters, capacity N+1 stores it whole and returns N+1; capacity N stores
  // N-1 characters and a terminator and returns N. The result equals the capacity both times, so
  // only the stored text tells the two apart.
  std::vector<char> short_by_one(full.size(), 'x');
  EXPECT_EQ(PluginHost::Get().ProcessInto(request.c_str(), short_by_one.data(), short_by_one.size()),
            static_cast<int32_t>(full.size()));
  EXPECT_EQ(std::string(short_by_one.data()), full.substr(0, full.size() - 1));
}

TEST(Process, GroupIsMatchedExactly) {
  // Differences in case and a trailing space are enough to miss a mode. The spell has no episodes,
  // so the answer carries an empty list.
  for (const char* group : {"apc", "Apc", "APC ", "RENAL"}) {
    std::string request = std::string(R"({"Group":")") + group + R"(","Spell":{}})";
    EXPECT_EQ(PluginHost::Get().Process(request),
              R"({"Success":false,"Errors":[{"Field":"PLUGIN","Message":"Unknown grouping method, please use )"
              R"(APC/ACC/PCC/NAC/EM/NCC/RENAL","Value":"","Index":"","Section":"episode"}],"Episodes":[]})")
        << group;
  }
}

TEST(Process, MaxErrorsChangesNothing) {
  // APC must be registered, or each request below would get the same plugin error and the
  // comparisons would say nothing about MaxErrors.
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  // An admitted episode without any items collects many errors.
  const std::string spell = R"("Spell":{"Id":"s","Episodes":[{"Id":"1"},{"Id":"2","Age":"x"}]}})";
  const std::string plain = PluginHost::Get().Process(R"({"Group":"APC",)" + spell);
  // Makes sure the reference answer holds errors that a limit could have cut.
  ASSERT_NE(plain.find(R"("Message":"is blank")"), std::string::npos) << plain;
  // Covers zero, negative, fractional and non-numeric values, and a number too large for 64 bits,
  // both bare and as a string. None may alter the answer or make the request unusable.
  for (const char* maxErrors : {"0", "1", "-1", R"("1")", R"("abc")", "1.5", "null", "true", "[1]",
                                "99999999999999999999", R"("99999999999999999999")"}) {
    EXPECT_EQ(PluginHost::Get().Process(std::string(R"({"Group":"APC","MaxErrors":)") + maxErrors + "," + spell),
              plain)
        << maxErrors;
  }
}

// Iterative parsing: a request nested a million levels deep cannot exhaust the stack.
TEST(Process, DeeplyNestedRequestIsAnsweredWithoutRecursion) {
  const size_t depth = 1000000;
  // The unbalanced text ends with a million arrays still open, while the balanced one is valid
  // JSON but not an object; both answer "{}".
  std::string unbalanced(depth, '[');
  EXPECT_EQ(PluginHost::Get().Process(unbalanced), "{}");
  std::string balanced = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(PluginHost::Get().Process(balanced), "{}");
  // Here the nesting sits in a spell member that reaches no record. The episode behind it must
  // still be read, which shows that the parser skips the value and carries on at the right depth.
  std::string inside = R"({"Group":"X","Spell":{"deep":)" + balanced + R"(,"Episodes":[{"Id":"1"}]}})";
  EXPECT_NE(PluginHost::Get().Process(inside).find(R"("Episodes":[{"Id":"1","Success":false}])"),
            std::string::npos);
}

// Text is taken up to its first NUL, as C strings are: docs/c-api.md says so.
TEST(Process, TextEndsAtItsFirstNul) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  EXPECT_EQ(PluginHost::Get().Process(R"({"Group":"EM","Spell":{"Id":"a\u0000b","Episodes":[{"Id":"x\u0000y",)"
                                      R"("Age":"4\u00005","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})"),
            R"({"Success":true,"Id":"a","Episodes":[{"Id":"x","Success":true,"HRG":"VB01Z"}]})");
  // The group is cut to "E", which names no mode, so the text behind the NUL does not help it to
  // match EM.
  EXPECT_NE(PluginHost::Get().Process(R"({"Group":"E\u0000M","Spell":{"Episodes":[{"Id":"1"}]}})")
                .find("Unknown grouping method"),
            std::string::npos);
}

TEST(Process, FailedPreparationLeavesNoModeRegistered) {
  RefdataFixture fixture;
  // Leaving out one table makes the whole preparation fail. APC is a real mode name, so the
  // unknown-method answer can only mean that the registry is empty, even if an earlier test had
  // filled it. The host stays without modes afterwards, so a test that needs one has to prepare
  // first.
  fixture.Omit("Code");
  EXPECT_FALSE(PluginHost::Get().Prepare(fixture.Write()));
  EXPECT_NE(PluginHost::Get().Process(R"({"Group":"APC","Spell":{"Episodes":[{"Id":"1"}]}})")
                .find("Unknown grouping method"),
            std::string::npos);
}

}  // namespace
}  // namespace tarrow::testing
