/*
 * Runs ComputeAdmissionAttributes on one small record per table row and checks the three items it
 * leaves there. AgeType follows the age, while AdmiType and AdmiTypeNE need both the patient class
 * and the admission method.
 */
#include "modes/apc/AdmissionAttributes.h"

#include <gtest/gtest.h>

#include "SpellStageKit.h"

namespace tarrow {
namespace {

using spellkit::Make;

// nullptr in a field means the item is absent, before or after.
TEST(AdmissionAttributesTest, AgeTypeAndAdmissionTypes) {
  struct Case {
    const char* age;
    const char* patientClass;
    const char* method;
    const char* ageType;
    const char* admiType;
    const char* admiTypeNE;
  };
  const Case cases[] = {
      {"18", "1", "11", "Child", "ELE", ""},
      {"19", "2", "12", "Adult", "DAY", ""},
      {" -3 months", "3", "13", "Child", "REG", ""},
      {"abc", "4", "1", "", "REG", ""},
      {"99999999999", "1", "21", "", "NON", "EMR"},
      {"", "2", "2A", nullptr, "NON", ""},
      {nullptr, "5", "11", nullptr, nullptr, ""},
      {"40", "", "21", "Adult", nullptr, nullptr},
      {"40", "1", nullptr, "Adult", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    spellkit::Scalars items;
    if (c.age != nullptr) items.emplace_back("PSSAge", c.age);
    if (c.patientClass != nullptr) items.emplace_back("PSSCLASSPAT", c.patientClass);
    if (c.method != nullptr) items.emplace_back("ADMIMETH", c.method);
    DataRecord record = Make(items);
    ComputeAdmissionAttributes(record);
    // An absent item and an empty one are different results. Age "abc" must leave an empty
    // AgeType, while an empty or missing age must leave none; class 5 with method 11 must leave no
    // AdmiType but an empty AdmiTypeNE.
    for (const auto& [name, expected] :
         {std::pair{"AgeType", c.ageType}, {"AdmiType", c.admiType}, {"AdmiTypeNE", c.admiTypeNE}}) {
      const std::string* value = record.FindItem(name);
      if (expected == nullptr) {
        EXPECT_EQ(value, nullptr) << name << " for " << (c.age ? c.age : "no age");
      } else {
        // Stops the test here, since the next check dereferences the pointer.
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(*value, expected) << name << " for " << (c.age ? c.age : "no age");
      }
    }
  }
}

}  // namespace
}  // namespace tarrow
