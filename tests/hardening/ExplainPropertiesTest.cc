// CS_Explain on every bundled request and on random variations of them:
// without its traces the answer is CS_Process's to the byte, "Trace" closes
// every record object, and the last step that sets a record's HRG sets the
// HRG that the answer reports.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "HardeningKit.h"
#include "support/PluginHost.h"
#include "support/TraceView.h"

namespace tarrow::testing {
namespace {

using rapidjson::Value;

// Random requests: a bundled request whose strings are swapped for strings
// of other bundled requests (so mostly codes the tables know), blanked or
// lower-cased, and whose arrays lose or repeat elements.
class RequestShaker {
 public:
  explicit RequestShaker(uint32_t seed) : random_(seed) {
    for (const std::string& request : BundledRequests()) {
      rapidjson::Document document;
      document.Parse(request.c_str());
      if (!document.HasParseError()) CollectStrings(document);
    }
  }

  std::string Shake(const std::string& request) {
    rapidjson::Document document;
    document.Parse(request.c_str());
    if (document.HasParseError() || strings_.empty()) return request;
    Mutate(document, document.GetAllocator());
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    document.Accept(writer);
    return text.GetString();
  }

 private:
  void CollectStrings(const Value& value) {
    if (value.IsString()) strings_.emplace_back(value.GetString(), value.GetStringLength());
    if (value.IsObject()) {
      for (const auto& member : value.GetObject()) CollectStrings(member.value);
    } else if (value.IsArray()) {
      for (const Value& element : value.GetArray()) CollectStrings(element);
    }
  }

  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }
  const std::string& AnyString() {
    return strings_[std::uniform_int_distribution<size_t>(0, strings_.size() - 1)(random_)];
  }

  void Mutate(Value& value, rapidjson::Document::AllocatorType& allocator) {
    if (value.IsString()) {
      if (Chance(30)) {
        const std::string& other = AnyString();
        value.SetString(other.c_str(), static_cast<rapidjson::SizeType>(other.size()), allocator);
      } else if (Chance(5)) {
        value.SetString("", allocator);
      } else if (Chance(5)) {
        std::string lower(value.GetString(), value.GetStringLength());
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        value.SetString(lower.c_str(), static_cast<rapidjson::SizeType>(lower.size()), allocator);
      }
    } else if (value.IsObject()) {
      for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        // "Group" stays, so that most variations reach a mode.
        if (std::string_view(it->name.GetString()) != "Group") Mutate(it->value, allocator);
      }
    } else if (value.IsArray()) {
      for (Value& element : value.GetArray()) Mutate(element, allocator);
      if (!value.Empty() && Chance(15)) value.PopBack();
      if (!value.Empty() && Chance(15)) {
        Value copy(value[0], allocator);
        value.PushBack(copy, allocator);
      }
    }
  }

  std::mt19937 random_;
  std::vector<std::string> strings_;
};

// Checks one request; an empty text when every property holds.
std::string CheckExplain(const std::string& request) {
  const PluginHost& host = PluginHost::Get();
  const std::string processed = host.Process(request);
  const std::string explained = host.Explain(request);
  if (processed == "{}") return explained == "{}" ? "" : "an unusable request was explained: " + explained;
  if (WithoutTraces(explained) != processed) return "without its traces the answer differs: " + explained;
  const TraceView view(explained);
  for (const Value* record : view.Records()) {
    if (!record->IsObject() || record->MemberCount() == 0) return "an empty record object";
    const auto last = record->MemberEnd() - 1;
    if (std::string_view(last->name.GetString()) != "Trace" || !last->value.IsArray()) return "Trace is not last";
    const Value* hrg = At(*record, "HRG");
    if (hrg == nullptr) continue;
    const std::string set = AsText(TraceView::LastSet(*record, "HRG"));
    if (set != AsText(hrg)) return "the last step setting HRG sets " + set + ", the answer reports " + AsText(hrg);
  }
  return "";
}

class ExplainProperties : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata())); }
};

TEST_F(ExplainProperties, EveryBundledRequest) {
  const auto& requests = BundledRequests();
  ASSERT_GT(requests.size(), 20u);
  for (const std::string& request : requests) EXPECT_EQ(CheckExplain(request), "") << request;
}

TEST_F(ExplainProperties, RandomVariationsOfTheBundledRequests) {
  RequestShaker shaker(20261224);
  const auto& requests = BundledRequests();
  for (int round = 0; round < 4; ++round) {
    for (const std::string& request : requests) {
      const std::string shaken = shaker.Shake(request);
      ASSERT_EQ(CheckExplain(shaken), "") << shaken;
    }
  }
}

}  // namespace
}  // namespace tarrow::testing
