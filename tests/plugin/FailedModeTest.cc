// A mode whose preparation failed groups nothing: every such mode answers the
// pipeline's internal error (after its own not-initialised message where it
// has one), while the modes that prepared group as usual. The preparation
// report names, per mode, the first reference entry it missed.
#include <gtest/gtest.h>

#include <string>

#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

// The one episode carries items for several modes at once, so the same text can be sent to each
// mode with only Group changed.
std::string Request(const std::string& mode) {
  return R"({"Group":")" + mode + R"(","Spell":{"Id":"S","Episodes":[{"Id":"1","Age":"40","SEX":"1",)"
         R"("Diagnosis":["K359"],"Invest":["05"],"Treat":["01"],"AEPatGroup":"10"}]}})";
}

std::string PluginError(const std::string& message) {
  return R"({"Field":"PLUGIN","Message":")" + message + R"(","Value":"","Index":"","Section":"episode"})";
}

// Builds the whole expected answer. The mode's own message, if there is one, comes before the
// internal error: NAC gives two errors, while EM, passed as null, gives one.
std::string FailedAnswer(const char* ownMessage) {
  std::string errors = ownMessage != nullptr ? PluginError(ownMessage) + "," : std::string();
  errors += PluginError("Internal grouping processor error");
  return R"({"Success":false,"Errors":[)" + errors + R"(],"Episodes":[{"Id":"1","Success":false}]})";
}

// Searching backwards from position 0 can only match at the very start of the row.
bool Starts(const std::string& row, const char* prefix) { return row.rfind(prefix, 0) == 0; }

TEST(FailedMode, EveryModeWithoutSiteAnswersTheInternalError) {
  RefdataFixture fixture;
  // The filter returns false for rows to leave out. The comma in "Site," limits this to the list
  // of exactly that name.
  fixture.AddSample([](const std::string& table, const std::string& row) {
    return !(table == "Lists" && Starts(row, "Site,"));
  });
  const PluginHost& host = PluginHost::Get();
  EXPECT_FALSE(host.Prepare(fixture.Write()));

  struct Case {
    const char* mode;
    const char* ownMessage;
  };
  const Case cases[] = {{"APC", nullptr},
                        {"ACC", nullptr},
                        {"PCC", nullptr},
                        {"NCC", nullptr},
                        {"EM", nullptr},
                        {"NAC", "NAC Processor has not been initalised"},
                        {"NRD", "Renal Processor has not been initalised"}};
  for (const Case& c : cases) EXPECT_EQ(host.Process(Request(c.mode)), FailedAnswer(c.ownMessage)) << c.mode;

  const std::string notPrepared = R"(,"Prepared":false,"Missing":{"Kind":"list","Name":"Site"}})";
  std::string modes = R"("Modes":[)";
  // The report lists the modes alphabetically, unlike the cases above. PCC is last, so it closes
  // the array where the others add a comma.
  for (const char* mode : {"ACC", "APC", "EM", "NAC", "NCC", "NRD", "PCC"}) {
    modes += std::string(R"({"Mode":")") + mode + R"(")" + notPrepared + (std::string(mode) == "PCC" ? "]" : ",");
  }
  const std::string report = host.PrepareReport();
  EXPECT_NE(report.find(modes + R"(,"Problems":[{"Kind":"Mode","File":"","Path":"","Reason":"mode ACC not prepared: missing list Site"},)"),
            std::string::npos)
      << report;
  // Loaded stays true although no mode was prepared: it tells whether the tables gave records, not
  // whether a mode can use them.
  EXPECT_NE(report.find(R"({"Loaded":true,)"), std::string::npos);
}

TEST(FailedMode, OneModeFailsAndTheOthersGroupAsUsual) {
  const PluginHost& host = PluginHost::Get();
  ASSERT_TRUE(host.Prepare(SampleRefdata()));
  // The answer is taken while all modes are prepared and must contain an HRG. Otherwise the later
  // comparison could pass on two equal error answers.
  const std::string apcAnswer = host.Process(Request("APC"));
  ASSERT_NE(apcAnswer.find(R"("HRG")"), std::string::npos) << apcAnswer;

  RefdataFixture fixture;
  fixture.AddSample([](const std::string& table, const std::string& row) {
    return !(table == "TriggerAndRulesToHrg" && Starts(row, "EM,AEPatGroup,"));
  });
  // One failed mode is enough for Prepare to return false, even though APC goes on answering
  // exactly as before.
  EXPECT_FALSE(host.Prepare(fixture.Write()));
  EXPECT_EQ(host.Process(Request("EM")), FailedAnswer(nullptr));
  EXPECT_EQ(host.Process(Request("APC")), apcAnswer);

  const std::string report = host.PrepareReport();
  EXPECT_NE(report.find(R"({"Mode":"APC","Prepared":true},{"Mode":"EM","Prepared":false,)"
                        R"("Missing":{"Kind":"trigger set","Name":"AEPatGroup"}},{"Mode":"NAC",)"),
            std::string::npos)
      << report;
  // The schema lists the failed mode with no fields of its own.
  const std::string schema = host.Schema();
  // The raw string needs the delimiter x because its text contains a closing parenthesis followed
  // by a quote, after "(EM)", which would end a plain raw string early.
  EXPECT_NE(schema.find(R"x({"Name":"EM","Description":"Emergency Medicine (EM)","MaxEpisodes":1,)x"
                        R"("HideSpellOutput":true,"InputSpellFields":[{"Name":"Id","Type":"string"}],)"
                        R"("InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"}],)"),
            std::string::npos)
      << schema;
  // The plug-in is shared with other tests, so the complete sample set is put back at the end.
  ASSERT_TRUE(host.Prepare(SampleRefdata()));
}

// A wrong pass phrase opens every file and yields no record: not loaded.
TEST(FailedMode, NoRecordInAnyTableIsNotLoaded) {
  RefdataFixture empty;
  const PluginHost& host = PluginHost::Get();
  EXPECT_FALSE(host.Prepare(empty.Write()));
  EXPECT_NE(host.PrepareReport().find(R"({"Loaded":false,)"), std::string::npos) << host.PrepareReport();

  ASSERT_TRUE(host.Prepare(SampleRefdata()));
  const std::string report = host.PrepareReport();
  EXPECT_NE(report.find(R"({"Loaded":true,)"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("Modes":[{"Mode":"ACC","Prepared":true},{"Mode":"APC","Prepared":true},)"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace tarrow::testing
