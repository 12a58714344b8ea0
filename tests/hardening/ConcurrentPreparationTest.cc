// Preparing while other threads group: one thread prepares in a loop with
// two reference sets that answer differently and a directory that fails,
// while the others group. Every answer is the whole answer of one of the
// three, as one thread alone gets it; a request that ran with no preparation
// under way gets the answer of the set prepared last.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConcurrencyKit.h"
#include "HardeningKit.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample set with the result code of every other trigger row changed in
// its last letter, and one row more, so that both its answers and its report
// differ. The fixture writes the header lines itself.
std::string WriteThinnedSampleSet(RefdataFixture& fixture) {
  const std::string data = std::string(TARROW_SOURCE_DIR) + "/data/";
  for (const char* table : {"ValidationLists", "Lists", "RuleDefs", "Code"}) {
    fixture.Add(table, ReadFile(data + table + ".csv"));
  }
  std::istringstream triggers(ReadFile(data + "TriggerAndRulesToHrg.csv"));
  std::string line;
  std::getline(triggers, line);
  for (size_t row = 0; std::getline(triggers, line); ++row) {
    // The result code is the fifth field.
    size_t end = 0;
    for (int field = 0; field < 5 && end != std::string::npos; ++field) end = line.find(',', end + (field > 0));
    if (row % 2 == 0 && end != std::string::npos && end > 0 && line[end - 1] != ',') {
      line[end - 1] = line[end - 1] == 'Q' ? 'R' : 'Q';
    }
    fixture.Add("TriggerAndRulesToHrg", line);
  }
  fixture.Add("TriggerAndRulesToHrg", "Core1,ICD,ZZ999,TRUE,ZZ99Q,,TRUE,");
  std::istringstream combinations(ReadFile(data + "Combination.csv"));
  std::getline(combinations, line);
  while (std::getline(combinations, line)) fixture.Add("Combination", line);
  return fixture.Write();
}

// What one thread alone gets from one preparation.
struct Answers {
  bool prepared = false;
  std::vector<std::string> responses;
  std::string schema;
  std::string report;
};

Answers AnswersAfterPreparing(const std::string& directory, const std::vector<std::string>& requests) {
  Answers answers;
  answers.prepared = PluginHost::Get().Prepare(directory);
  for (const std::string& request : requests) answers.responses.push_back(PluginHost::Get().Process(request));
  answers.schema = PluginHost::Get().Schema();
  answers.report = PluginHost::Get().PrepareReport();
  return answers;
}

class ConcurrentPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    requests_ = BundledRequests();
    for (std::string& request : RandomRequests(7, 200, 8)) requests_.push_back(std::move(request));
    directories_ = {SampleRefdata(), WriteThinnedSampleSet(thinned_), "no such directory/"};
    for (const std::string& directory : directories_) sets_.push_back(AnswersAfterPreparing(directory, requests_));
    ASSERT_TRUE(sets_[0].prepared);
    ASSERT_TRUE(sets_[1].prepared);
    ASSERT_FALSE(sets_[2].prepared);
    size_t differing = 0;
    for (size_t i = 0; i < requests_.size(); ++i) differing += sets_[0].responses[i] != sets_[1].responses[i];
    ASSERT_GT(differing, requests_.size() / 10) << "the two sets must answer many requests differently";
    ASSERT_NE(sets_[0].report, sets_[1].report);
  }
  void TearDown() override { PluginHost::Get().Prepare(SampleRefdata()); }

  // Which of the three sets a text matches, or -1.
  template <typename Pick>
  int Matching(const std::string& text, Pick pick) const {
    for (size_t s = 0; s < sets_.size(); ++s) {
      if (pick(sets_[s]) == text) return static_cast<int>(s);
    }
    return -1;
  }

  RefdataFixture thinned_;
  std::vector<std::string> requests_;
  std::vector<std::string> directories_;
  std::vector<Answers> sets_;
};

TEST_F(ConcurrentPreparation, EveryAnswerComesWholeFromOnePreparedSet) {
  // Preparation k (from 1) prepares set k % 3; `sequence` is odd while one
  // runs and 2k once preparation k has returned.
  constexpr size_t kPreparations = 30;
  ASSERT_TRUE(PluginHost::Get().Prepare(directories_[0]));
  std::atomic<uint64_t> sequence{0};
  std::atomic<bool> done{false};
  Mismatches wrong;
  std::atomic<size_t> checkedExactly{0};

  const size_t threads = StressThreads(8);
  RunTogether(threads + 1, [&](size_t thread) {
    if (thread == threads) {
      for (size_t k = 1; k <= kPreparations; ++k) {
        sequence.store(2 * k - 1);
        const bool prepared = PluginHost::Get().Prepare(directories_[k % 3]);
        if (prepared != sets_[k % 3].prepared) wrong.Add("preparation " + std::to_string(k) + " answered wrongly");
        sequence.store(2 * k);
        // Let requests run with no preparation under way, so that some are
        // checked against exactly the set just prepared.
        const size_t target = checkedExactly.load() + threads;
        for (int wait = 0; wait < 1000 && checkedExactly.load() < target; ++wait) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      done.store(true);
      return;
    }
    for (size_t n = 0; !done.load() || n < requests_.size(); ++n) {
      const size_t i = (n + thread * 53) % requests_.size();
      const uint64_t before = sequence.load();
      std::string answer;
      int set = -1;
      if (thread == 0 && n % 4 == 0) {
        answer = n % 8 == 0 ? PluginHost::Get().Schema() : PluginHost::Get().PrepareReport();
        set = n % 8 == 0 ? Matching(answer, [](const Answers& a) { return a.schema; })
                         : Matching(answer, [](const Answers& a) { return a.report; });
      } else {
        answer = PluginHost::Get().Process(requests_[i]);
        set = Matching(answer, [&](const Answers& a) { return a.responses[i]; });
      }
      const uint64_t after = sequence.load();
      if (set < 0) {
        wrong.Add("an answer of no set: " + answer);
      } else if (before == after && before % 2 == 0) {
        // No preparation ran during the call: only the last one counts.
        const size_t expected = (before / 2) % 3;
        const std::string& text = thread == 0 && n % 4 == 0
                                      ? (n % 8 == 0 ? sets_[expected].schema : sets_[expected].report)
                                      : sets_[expected].responses[i];
        if (answer != text) wrong.Add("after preparation " + std::to_string(before / 2) + ": " + answer);
        checkedExactly.fetch_add(1);
      }
    }
  });
  EXPECT_EQ(wrong.count(), 0u) << wrong.Examples();
  EXPECT_GT(checkedExactly.load(), 0u);
}

// Two threads preparing different sets at the same moment, again and again,
// while others group: the preparations take turns, so the plug-in ends with
// one whole set and every answer along the way is whole.
TEST_F(ConcurrentPreparation, PreparationsAtOnceTakeTurns) {
  constexpr size_t kRounds = 10;
  ASSERT_TRUE(PluginHost::Get().Prepare(directories_[0]));
  Mismatches wrong;
  std::atomic<size_t> preparers{2};
  const size_t threads = StressThreads(8);
  RunTogether(threads, [&](size_t thread) {
    if (thread < 2) {
      for (size_t round = 0; round < kRounds; ++round) {
        if (!PluginHost::Get().Prepare(directories_[thread])) wrong.Add("a preparation failed");
      }
      preparers.fetch_sub(1);
      return;
    }
    for (size_t n = 0; preparers.load() > 0 || n < requests_.size(); ++n) {
      const size_t i = (n + thread * 53) % requests_.size();
      const std::string answer = PluginHost::Get().Process(requests_[i]);
      const int set = Matching(answer, [&](const Answers& a) { return a.responses[i]; });
      if (set != 0 && set != 1) wrong.Add("an answer of neither set: " + answer);
    }
  });
  EXPECT_EQ(wrong.count(), 0u) << wrong.Examples();

  const int last = Matching(PluginHost::Get().PrepareReport(), [](const Answers& a) { return a.report; });
  ASSERT_TRUE(last == 0 || last == 1);
  for (size_t i = 0; i < requests_.size(); ++i) {
    ASSERT_EQ(PluginHost::Get().Process(requests_[i]), sets_[last].responses[i]) << requests_[i];
  }
  EXPECT_EQ(PluginHost::Get().Schema(), sets_[last].schema);
}

}  // namespace
}  // namespace tarrow::testing
