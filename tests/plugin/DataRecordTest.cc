// A record's lookups by name against the maps' own byte-wise order.
#include <gtest/gtest.h>

#include <set>

#include "plugin/DataRecord.h"

namespace tarrow {
namespace {

// Names that differ only past the first eight bytes, in a byte above 0x7f,
// by a prefix, or in their last byte: every one must be found again and
// stay distinct from the others.
TEST(DataRecord, FindsEveryNameInByteWiseOrder) {
  const std::vector<std::string> names = {
      "",
      "A",
      "AB",
      "GateTriggerField",
      "GateTriggerPos",
      "GateTriggerPosition",
      "GateTriggerPos\x01",
      "GateTriggerP\xc3\xa9",
      "GateTriggerP\x7f",
      "Procedure",
      "ProcedureOld",
      "Procedur",
      "Procedurf",
      "\xff\xff\xff\xff\xff\xff\xff\xff",
      "\xff\xff\xff\xff\xff\xff\xff\xfe\xff",
      "abcdefgh",
      "abcdefgi",
      "abcdefghabcdefgh",
      "abcdefghabcdefgH",
      std::string("Nul\0Inside", 10),
      std::string("Nul\0Insidf", 10),
  };
  DataRecord record;
  for (const std::string& name : names) record.Item(name) = name;
  for (const std::string& name : names) record.Array(name).push_back(name);
  EXPECT_EQ(record.items.size(), names.size());
  EXPECT_EQ(record.arrayItems.size(), names.size());
  for (const std::string& name : names) {
    const std::string* value = record.FindItem(name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(*value, name);
    const StringList* list = record.FindArray(name);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(*list, StringList{name});
  }
  EXPECT_EQ(record.FindItem("GateTrigger"), nullptr);
  EXPECT_EQ(record.FindItem("abcdefghabcdefgi"), nullptr);
  EXPECT_EQ(record.FindArray("Nul"), nullptr);
}

// Whatever the record already holds, the pair is the same two items that
// Item() gives, and nothing else is added.
TEST(DataRecord, ItemPairIsBothItems) {
  struct Case {
    std::vector<std::string> held;
  };
  const Case cases[] = {
      {{}},
      {{"First"}},
      {{"Second"}},
      {{"First", "Second"}},
      {{"First", "FirstAndMore", "Second"}},
      {{"First", "Second", "Third"}},
      {{"Alpha", "Second", "Zulu"}},
  };
  for (const Case& c : cases) {
    DataRecord record;
    for (const std::string& name : c.held) record.Item(name) = name + "-value";
    auto [first, second] = record.ItemPair("First", "Second");
    EXPECT_EQ(first, &record.Item("First"));
    EXPECT_EQ(second, &record.Item("Second"));
    std::set<std::string> expected(c.held.begin(), c.held.end());
    expected.insert({"First", "Second"});
    EXPECT_EQ(record.items.size(), expected.size());
  }
}

}  // namespace
}  // namespace tarrow
