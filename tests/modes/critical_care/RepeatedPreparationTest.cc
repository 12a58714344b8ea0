/*
 * Prepares the plugin twice from the full sample set and checks that nothing piles up. The
 * published schema must list each mode's fields once and in order, and a blank field must be
 * reported by one error, not two.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "CareRequests.h"
#include "support/PluginHost.h"

namespace tarrow::testing::care {
namespace {

// Keeps the order and any repeats of the schema's list, so comparing the result with a plain
// vector also catches a field that is listed twice.
std::vector<std::string> FieldNames(const rapidjson::Value& mode, const char* list) {
  std::vector<std::string> names;
  for (const auto& field : mode[list].GetArray()) names.push_back(field["Name"].GetString());
  return names;
}

struct ModeFields {
  const char* mode;
  std::vector<std::string> input;
  std::vector<std::string> output;
};

// A second preparation rebuilds the field lists and the validators instead of
// adding to them.
TEST(CriticalCareRepeatedPreparationTest, ListsEachFieldOnceAndValidatesOnce) {
  // The sample set serves all the modes, so preparation as a whole must succeed both times.
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));
  ASSERT_TRUE(PluginHost::Get().Prepare(SampleRefdata()));

  const ModeFields expected[] = {
      {"ACC",
       {"Id", "ACC_CCUF", "BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD", "CCL2D", "CCL3D",
        "CC_Start_Date", "CC_Discharge_Date"},
       {"Id", "Errors", "HRG", "Calc_CC_Days", "Flag"}},
      {"PCC",
       {"Id", "CCDate", "DISDATE", "DISMETH", "PCC_CCUF", "CCAC", "Procedure", "Diagnosis"},
       {"Id", "Errors", "HRG"}},
      {"NCC",
       {"Id", "CCDate", "DISDATE", "NCC_CCUF", "Age_days", "DISMETH", "GestLen", "PerWt", "CCAC"},
       {"Id", "Errors", "HRG"}},
  };
  rapidjson::Document schema;
  // Parse copies the strings into the document, so the temporary schema text may go away after
  // this statement.
  schema.Parse(PluginHost::Get().Schema().c_str());
  ASSERT_FALSE(schema.HasParseError());
  for (const ModeFields& fields : expected) {
    SCOPED_TRACE(fields.mode);
    const rapidjson::Value* mode = nullptr;
    for (const auto& candidate : schema["SpellEpisode"]["Modes"].GetArray()) {
      if (std::string(candidate["Name"].GetString()) == fields.mode) mode = &candidate;
    }
    // Must stop the test here, because the pointer is dereferenced below.
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(FieldNames(*mode, "InputEpisodeFields"), fields.input);
    EXPECT_EQ(FieldNames(*mode, "OutputEpisodeFields"), fields.output);
  }

  // A validator registered twice would report the same blank field twice. The adult episode has no
  // fields at all, and the neonatal one has only its two dates, which leaves five blank fields to
  // report.
  ResponseView adult = Group("ACC", {{}});
  EXPECT_EQ(adult.episodeErrors(0), Errors{"ACC_CCUF|is blank||"});
  ResponseView neonatal = Group("NCC", {{{"CCDate", "20240101"}, {"DISDATE", "20240101"}}});
  EXPECT_EQ(neonatal.episodeErrors(0), (Errors{"DISMETH|is blank||", "Age_days|is blank||", "NCC_CCUF|is blank||",
                                               "PerWt|is blank||", "GestLen|is blank||"}));
}

}  // namespace
}  // namespace tarrow::testing::care
