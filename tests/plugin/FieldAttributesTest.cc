/*
 * Checks the lookup that gives the attributes of an item in a given mode. The list found is
 * flattened to one string by Render, so that names, values and order are compared together. The
 * cases cover a mode's own list standing in for the general one, the general lists themselves, and
 * items with no list, for which the lookup returns null.
 */
#include "plugin/FieldAttributes.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrow {
namespace {

// "name=value,name=value" in list order; "none" when there is no list.
std::string Render(const FieldAttributeList* attributes) {
  // Kept apart from an empty list, which would render as an empty string.
  if (attributes == nullptr) return "none";
  std::string text;
  for (const FieldAttribute& attribute : *attributes) {
    if (!text.empty()) text += ',';
    text += attribute.name + '=' + attribute.value;
  }
  return text;
}

// Age shows that nothing is merged: the general list has required, persistOnCopy and default=25,
// while EM and NRD get required=true alone. Merging would bring the other two back.
TEST(FieldAttributesTest, ModeListReplacesGeneralListWithoutMerging) {
  struct Case {
    const char* mode;
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      {"APC", "Diagnosis", "required=true,requiredLimit=1,uppercase=true,persistOnCopy=true,persistOnCopyLimit=1"},
      {"NAC", "Diagnosis", "uppercase=true,persistOnCopy=true,persistOnCopyLimit=1"},
      {"EM", "Age", "required=true"},
      {"NRD", "Age", "required=true"},
      {"ACC", "Age", "required=true,persistOnCopy=true,default=25"},
      // An override belongs to its mode only; a mode without overrides gets the general list.
      {"EM", "Diagnosis", "uppercase=true,persistOnCopy=true,persistOnCopyLimit=1"},
      {"APC", "Age", "required=true,persistOnCopy=true,default=25"},
      {"", "Age", "required=true,persistOnCopy=true,default=25"},
      // Mode names match exactly.
      {"em", "Age", "required=true,persistOnCopy=true,default=25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(FieldAttributes(c.mode, c.item)), c.expected) << c.mode << " " << c.item;
  }
}

// PCC serves as a mode that gets the general list for these items.
TEST(FieldAttributesTest, GeneralListsKeepTheirOrder) {
  struct Case {
    const char* item;
    const char* expected;
  };
  const Case cases[] = {
      {"DISDATE", "required=true,default=20170410,persistOnCopy=true,date=true"},
      {"CCDate", "required=true,default=20170401,incrementOnCopy=1,date=true"},
      {"Age_days", "required=true,default=0,incrementOnCopy=1"},
      {"PerWt", "required=true,default=3.000"},
      {"ACC_CCUF", "required=true,default=01"},
      {"NEOCARE", "default=8,persistOnCopy=true"},
      {"Procedure", "uppercase=true"},
      {"CCL3D", "default=1"},
      {"SPCDAYS", "default=0"},
      {"HIV", "default=UNK"},
      {"RenalSite", "required=true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(FieldAttributes("PCC", c.item)), c.expected) << c.item;
}

// Item names match exactly: "diagnosis" in lower case and "Diagnosis " with a trailing space find
// nothing, though "Diagnosis" has a list. EM is tried too, as it has overrides of its own.
TEST(FieldAttributesTest, UnknownItemsHaveNoList) {
  for (const char* item : {"HRG", "Invest", "AEPatGroup", "diagnosis", "Diagnosis "}) {
    EXPECT_EQ(FieldAttributes("APC", item), nullptr) << item;
    EXPECT_EQ(FieldAttributes("EM", item), nullptr) << item;
  }
}

}  // namespace
}  // namespace tarrow
