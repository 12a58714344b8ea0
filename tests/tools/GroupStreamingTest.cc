// `tarrow group` while it runs: answers to a pipe or terminal come as soon as
// they are ready, SIGINT and SIGTERM stop it between whole answers with a
// summary, and progress never mixes into answers on a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "ToolRun.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

const std::string kEm =
    R"({"Group":"EM","Spell":{"Id":"a","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}})";
const std::string kEmCsv = "Id,Age,AEPatGroup,Invest,Treat\n";
// How long an awaited answer may take: a bound for a loaded machine, far
// above what one takes, so that only a lost answer fails.
constexpr int kAnswerMs = 30000;

TEST(GroupStreaming, EachAnswerArrivesBeforeTheInputEnds) {
  ToolRun tool;
  for (const auto& [jobs, kind] : {std::pair{"1", "threads"}, {"3", "threads"}, {"3", "processes"}}) {
    ToolProcess json(tool, {"group", "--refdata", SampleRefdata(), "--jobs", jobs, "--job-kind", kind});
    for (int i = 0; i < 3; ++i) {
      json.Write(kEm + "\n");
      EXPECT_EQ(json.ReadLine(kAnswerMs), SampleAnswer(kEm)) << "jobs " << jobs << ", line " << i + 1;
    }
    json.CloseInput();
    EXPECT_EQ(json.ReadRest(), "");
    EXPECT_EQ(json.Wait(), 0) << json.Err();

    // CSV rows without a key are each a request of their own.
    ToolProcess csv(tool,
                    {"group", "--refdata", SampleRefdata(), "--mode", "EM", "--csv", "-", "--jobs", jobs, "--job-kind", kind});
    csv.Write(kEmCsv);
    EXPECT_EQ(csv.ReadLine(kAnswerMs), "Id,HRG,Success,Spell_Success,Errors");
    csv.Write("1,45,10,05,01\n");
    EXPECT_EQ(csv.ReadLine(kAnswerMs).substr(0, 2), "1,") << "jobs " << jobs;
    csv.CloseInput();
    EXPECT_EQ(csv.Wait(), 0) << csv.Err();
  }
}

TEST(GroupStreaming, InterruptStopsBetweenAnswersWithASummary) {
  ToolRun tool;
  const std::string expected = SampleAnswer(kEm);
  std::string many;
  for (int i = 0; i < 20000; ++i) many += kEm + "\n";
  const std::string big = tool.Write("big.jsonl", many);
  struct Case {
    int signal;
    const char* jobs;
    const char* kind;
  };
  for (const Case& c : {Case{SIGINT, "1", "threads"}, Case{SIGTERM, "1", "threads"}, Case{SIGINT, "3", "threads"},
                        Case{SIGTERM, "3", "processes"}}) {
    // A waiting pipe: the signal ends the run after the answers given.
    ToolProcess waiting(tool, {"group", "--refdata", SampleRefdata(), "--jobs", c.jobs, "--job-kind", c.kind});
    waiting.Write(kEm + "\n");
    EXPECT_EQ(waiting.ReadLine(kAnswerMs), expected);
    waiting.Write(kEm.substr(0, 20));  // half a line, never answered
    waiting.Signal(c.signal);
    EXPECT_EQ(waiting.ReadRest(), "");
    EXPECT_EQ(waiting.Wait(), 128 + c.signal) << c.jobs;
    EXPECT_NE(waiting.Err().find("tarrow: interrupted: 1 record, 1 grouped"), std::string::npos)
        << waiting.Err();

    // A slowly read output: the signal comes while an answer is being
    // written, and every line that arrives is whole.
    ToolProcess slow(tool, {"group", "--refdata", SampleRefdata(), "--jobs", c.jobs, "--job-kind", c.kind},
                     {big, false});
    EXPECT_EQ(slow.ReadLine(kAnswerMs), expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    slow.Signal(c.signal);
    const std::string rest = slow.ReadRest();
    EXPECT_EQ(slow.Wait(), 128 + c.signal) << c.jobs << slow.Err();
    ASSERT_TRUE(rest.empty() || rest.back() == '\n') << "a cut last line";
    for (const auto& line : Lines(rest)) ASSERT_EQ(line, expected);
    EXPECT_LT(Lines(rest).size(), 19999u) << "the run stopped early";
    EXPECT_NE(slow.Err().find("interrupted"), std::string::npos) << slow.Err();
  }
}

TEST(GroupStreaming, NoProgressAmongAnswersOnATerminal) {
  ToolRun tool;
  std::unique_ptr<ToolProcess> started;
  try {
    started = std::make_unique<ToolProcess>(tool, std::vector<std::string>{"group", "--refdata", SampleRefdata(),
                                                                           "--jobs", "1"},
                                            ToolProcess::Setup{"", true});
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << error.what();
  }
  ToolProcess& run = *started;
  run.Write(kEm + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  run.Write(kEm + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.CloseInput();
  const std::string screen = run.ReadRest();
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(screen.find("\033[K"), std::string::npos) << screen;
  EXPECT_NE(screen.find("tarrow: 2 records, 2 grouped"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tarrow::testing
