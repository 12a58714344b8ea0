// The processor's preparation: which modes the registry holds after a
// successful, a partly failed and a failed preparation.
#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/FieldTypeCatalogue.h"
#include "support/PluginHost.h"
#include "support/RefdataFixture.h"

namespace tarrow {
namespace {

std::vector<std::string> Keys(const Processor& processor) {
  std::vector<std::string> keys;
  const CurrentState::Pin state = processor.Snapshot();
  for (const auto& [name, entry] : state->modes) {
    keys.push_back(name);
    EXPECT_STREQ(entry.mode->Info().name, name.c_str());
  }
  return keys;
}

const std::vector<std::string> kAllModes = {"ACC", "APC", "EM", "NAC", "NCC", "NRD", "PCC"};

TEST(Processor, RegistryAfterEachKindOfPreparation) {
  Processor processor;
  EXPECT_TRUE(Keys(processor).empty());

  EXPECT_TRUE(processor.Prepare(testing::SampleRefdata().c_str()));
  EXPECT_EQ(Keys(processor), kAllModes);

  // Empty tables load, but no mode finds the entries it needs: preparation
  // fails and still leaves every mode registered.
  testing::RefdataFixture empty;
  EXPECT_FALSE(processor.Prepare(empty.Write().c_str()));
  EXPECT_EQ(Keys(processor), kAllModes);

  testing::RefdataFixture missing;
  missing.Omit("RuleDefs");
  EXPECT_FALSE(processor.Prepare(missing.Write().c_str()));
  EXPECT_TRUE(Keys(processor).empty());
  EXPECT_FALSE(processor.Prepare(nullptr));
  EXPECT_TRUE(Keys(processor).empty());
}

// Every field that a mode lists is one the field type catalogue knows: an
// unknown name would be announced with the type "default" and never written.
TEST(Processor, EveryListedFieldIsInTheCatalogue) {
  Processor processor;
  ASSERT_TRUE(processor.Prepare(testing::SampleRefdata().c_str()));
  const CurrentState::Pin state = processor.Snapshot();
  for (const auto& [name, entry] : state->modes) {
    const ModeInfo& info = entry.mode->Info();
    for (FieldList list : {info.inputEpisodeFields, info.outputSpellFields, info.outputEpisodeFields}) {
      for (const char* field : list) EXPECT_NE(FieldType(field), kFieldUnknown) << name << " " << field;
    }
  }
}

}  // namespace
}  // namespace tarrow
