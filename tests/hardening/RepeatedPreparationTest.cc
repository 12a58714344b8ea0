// Preparing again, failing to prepare, and preparing well after a failure:
// requests in between are answered safely, and a good preparation always
// serves exactly what the first one served.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HardeningKit.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

const char* const kModes[] = {"APC", "ACC", "PCC", "NCC", "NAC", "EM", "NRD"};

// Records with blank and invalid items in every mode: a validator that a
// second preparation registered again would report each fault twice.
const char* const kFaultyRequests[] = {
    R"({"Group":"ACC","Spell":{"Episodes":[{"Id":"1","BRSD":"x"}]}})",
    R"({"Group":"PCC","Spell":{"Episodes":[{"Id":"1","CCDate":"20240101","DISDATE":"20240101","CCAC":["zz"]}]}})",
    R"({"Group":"NCC","Spell":{"Episodes":[{"Id":"1","CCDate":"20240101","DISDATE":"20240101"}]}})",
    R"({"Group":"APC","Spell":{"Episodes":[{"Id":"1","SEX":"7"}]}})",
    R"({"Group":"NAC","Spell":{"Episodes":[{"Id":"1","Procedure":["??"]}]}})",
    R"({"Group":"EM","Spell":{"Episodes":[{"Id":"1","Invest":["??"]}]}})",
    R"({"Group":"NRD","Spell":{"Episodes":[{"Id":"1","HIV":"q"}]}})",
};

std::vector<std::string> AnswerAll() {
  std::vector<std::string> answers;
  for (const std::string& request : BundledRequests()) answers.push_back(PluginHost::Get().Process(request));
  for (const char* request : kFaultyRequests) answers.push_back(PluginHost::Get().Process(request));
  return answers;
}

bool Unregistered(const std::string& answer) { return answer.find("Unknown grouping method") != std::string::npos; }

TEST(RepeatedPreparation, AGoodPreparationServesTheSameBytesWhateverCameBefore) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  const std::string schema = PluginHost::Get().Schema();
  const std::vector<std::string> answers = AnswerAll();

  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  EXPECT_EQ(PluginHost::Get().Schema(), schema) << "field lists grew on a second preparation";
  EXPECT_EQ(AnswerAll(), answers) << "a second preparation changed an answer";

  // A directory that lacks a table: nothing may be reached afterwards.
  RefdataFixture missing;
  missing.Omit("RuleDefs");
  EXPECT_FALSE(PluginHost::Get().Prepare(missing.Write()));
  for (const char* mode : kModes) {
    const std::string request = std::string(R"({"Group":")") + mode + R"(","Spell":{"Episodes":[{"Id":"1"}]}})";
    EXPECT_TRUE(Unregistered(PluginHost::Get().Process(request))) << mode;
  }
  EXPECT_FALSE(PluginHost::Get().prepare(nullptr));
  EXPECT_FALSE(PluginHost::Get().Prepare("no such directory/"));
  EXPECT_TRUE(Unregistered(PluginHost::Get().Process(BundledRequests().front())));

  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  EXPECT_EQ(PluginHost::Get().Schema(), schema);
  EXPECT_EQ(AnswerAll(), answers);
}

// All six files present but empty: every mode's initialisation fails, the
// modes stay registered, and every request reaches a mode that has none of
// its tables. It must answer without touching what it never built.
TEST(RepeatedPreparation, ModesWhoseInitialisationFailedAnswerSafely) {
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  const std::string schema = PluginHost::Get().Schema();
  const std::vector<std::string> answers = AnswerAll();

  RefdataFixture empty;
  EXPECT_FALSE(PluginHost::Get().Prepare(empty.Write()));
  for (const std::string& request : BundledRequests()) {
    const std::string answer = PluginHost::Get().Process(request);
    EXPECT_EQ(answer.front(), '{') << request;
    EXPECT_EQ(answer.back(), '}') << request;
  }
  // The modes stay registered, yet none claims to have grouped a record
  // against tables it never found.
  for (const char* mode : kModes) {
    const std::string request = std::string(R"({"Group":")") + mode +
                                R"(","Spell":{"Episodes":[{"Id":"1","Age":"40","SEX":"1","ACC_CCUF":"01",)"
                                R"("CCDate":"20240101","DISDATE":"20240101","Invest":["05"]}]}})";
    const std::string answer = PluginHost::Get().Process(request);
    EXPECT_FALSE(Unregistered(answer)) << mode;
    EXPECT_EQ(answer.find(R"("Success":true)"), std::string::npos) << answer;
  }

  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  EXPECT_EQ(PluginHost::Get().Schema(), schema);
  EXPECT_EQ(AnswerAll(), answers);
}

}  // namespace
}  // namespace tarrow::testing
