// Properties of every bundled request, through the C exports: an answer cut
// at any capacity is its exact prefix, and no request changes the answer to
// another one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HardeningKit.h"
#include "support/PluginHost.h"

namespace tarrow::testing {
namespace {

class BundledRequests : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata())); }

  static std::vector<std::string> AnswerAll() {
    std::vector<std::string> answers;
    for (const std::string& request : tarrow::testing::BundledRequests()) {
      answers.push_back(PluginHost::Get().Process(request));
    }
    return answers;
  }
};

TEST_F(BundledRequests, EveryCapacityGivesTheExactPrefixAndTheFullLength) {
  const auto& requests = tarrow::testing::BundledRequests();
  ASSERT_GT(requests.size(), 20u);
  for (const std::string& request : requests) {
    const std::string whole = PluginHost::Get().Process(request);
    auto call = [&](char* buffer, uint64_t capacity) {
      return PluginHost::Get().ProcessInto(request.c_str(), buffer, capacity);
    };
    for (uint64_t capacity : SampledCapacities(256, whole.size())) {
      const std::string fault = CheckCut(call, whole, capacity);
      ASSERT_EQ(fault, "") << "capacity " << capacity << " of " << whole.size() << ": " << request;
    }
  }
}

TEST_F(BundledRequests, SchemaAndReportCutAtAnyCapacity) {
  const std::string schema = PluginHost::Get().Schema();
  const std::string report = PluginHost::Get().PrepareReport();
  ASSERT_FALSE(schema.empty());
  ASSERT_FALSE(report.empty());
  for (uint64_t capacity : SampledCapacities(1, schema.size())) {
    ASSERT_EQ(CheckCut(PluginHost::Get().getSchema, schema, capacity), "") << "schema capacity " << capacity;
  }
  for (uint64_t capacity : SampledCapacities(1, report.size())) {
    ASSERT_EQ(CheckCut(PluginHost::Get().getPrepareReport, report, capacity), "") << "report capacity " << capacity;
  }
}

// Each request is answered after every other request (and after itself) with
// the bytes it got on its own: nothing of one request reaches the next.
TEST_F(BundledRequests, AnswersDoNotDependOnEarlierRequests) {
  const auto& requests = tarrow::testing::BundledRequests();
  const std::vector<std::string> answers = AnswerAll();
  for (size_t i = 0; i < requests.size(); ++i) {
    for (size_t before = 0; before < requests.size(); ++before) {
      ASSERT_EQ(PluginHost::Get().Process(requests[before]), answers[before]) << requests[before];
      ASSERT_EQ(PluginHost::Get().Process(requests[i]), answers[i]) << requests[i] << " after " << requests[before];
    }
  }
}

}  // namespace
}  // namespace tarrow::testing
