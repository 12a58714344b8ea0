// The bundled EM examples against the bundled sample reference set: each
// attendance groups to the HRG its codes are meant to show.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include <rapidjson/document.h>

#include "support/PluginHost.h"
#include "support/ResponseView.h"

namespace tarrow {
namespace {

using testing::PluginHost;
using testing::ResponseView;

// Gives an empty string for text that is not JSON or has no string Id in its Spell. Each HasMember
// test must come before the access, since rapidjson asserts on a missing member. The empty result
// is not among the expected names, so such a line fails the lookup in the test.
std::string SpellId(const std::string& request) {
  rapidjson::Document document;
  document.Parse(request.c_str());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("Spell")) return "";
  const auto& spell = document["Spell"];
  return spell.IsObject() && spell.HasMember("Id") && spell["Id"].IsString() ? spell["Id"].GetString() : "";
}

TEST(EMExamplesTest, ExamplesGroupAgainstTheSampleSet) {
  const std::map<std::string, std::string> expected = {
      {"em-ct-resus", "VB01Z"},        {"em-ecg-only", "VB08Z"},         {"em-treatment-only", "VB10Z"},
      {"em-smallest-of-several", "VB03Z"}, {"em-child-bloods", "VB04Z"}, {"em-adult-bloods", "VB05Z"},
      {"em-brought-in-dead", "VB99Z"}, {"em-group-never-errors", "VB06Z"}, {"em-no-matching-pair", "UZ01Z"},
      {"em-invalid-code", "UZ01Z"},    {"em-no-codes", "UZ01Z"},         {"em-blank-age", "UZ01Z"},
  };
  const PluginHost& host = PluginHost::Get();
  host.Prepare(testing::SampleRefdata());

  std::ifstream examples(std::string(TARROW_SOURCE_DIR) + "/examples/em.jsonl");
  ASSERT_TRUE(examples) << "examples/em.jsonl is missing";
  size_t seen = 0;
  // Each line of the file is one complete request, so an empty line would fail as an unknown
  // example.
  for (std::string request; std::getline(examples, request);) {
    const std::string id = SpellId(request);
    auto it = expected.find(id);
    // Ends the test before the end iterator could be dereferenced below.
    ASSERT_NE(it, expected.end()) << "an example without an expected HRG: " << id;
    const std::string text = host.Process(request);
    const ResponseView response(text);
    EXPECT_EQ(response.field(0, "HRG"), it->second) << id << ": " << text;
    // An attendance succeeds exactly when it groups to an ordinary HRG.
    EXPECT_EQ(response.success(), it->second != "UZ01Z") << id << ": " << text;
    ++seen;
  }
  // The loop only checks the lines it finds. With one of the twelve examples deleted, every
  // remaining line could pass, but the count would be 11.
  EXPECT_EQ(seen, expected.size()) << "an expected example is missing from the file";
}

}  // namespace
}  // namespace tarrow
