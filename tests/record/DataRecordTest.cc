// A record's lookups, insertions and removals by name.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "record/DataRecord.h"
#include "record/RequestArena.h"

namespace tarrow {
namespace {

// Names that differ only past the first eight bytes, in a byte above 0x7f,
// by a prefix, or in their last byte, and names of every length up to 24
// with one byte changed at each position: every one must be found again and
// stay distinct from the others.
TEST(DataRecord, FindsEveryName) {
  std::vector<std::string> names = {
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
  for (size_t length = 1; length <= 24; ++length) {
    names.push_back(std::string(length, 'x'));
    for (size_t at = 0; at < length; ++at) {
      names.push_back(std::string(length, 'x'));
      names.back()[at] = 'y';
    }
  }
  DataRecord record;
  for (const std::string& name : names) record.FindOrAddItem(name) = name;
  for (const std::string& name : names) record.FindOrAddArray(name).push_back(name);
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

// Erasing any entry of a full, grown record, a known name or another,
// leaves every other name found, every reference held stays valid as the
// record grows, Sorted() lists what is left in byte-wise order, and an
// erased name comes back when added again.
TEST(DataRecord, ErasesAndGrowsWithoutLosingItems) {
  DataRecord record;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("Item" + std::to_string(i * 7919 % 1000));
  names.insert(names.begin() + 1, kItemNameTexts.begin(), kItemNameTexts.end());
  std::string& first = record.FindOrAddItem(names.front());
  first = "kept";
  for (const std::string& name : names) record.AddItem(name, name);
  EXPECT_EQ(first, "kept");
  EXPECT_EQ(&first, record.FindItem(names.front()));

  std::set<std::string> held(names.begin(), names.end());
  for (size_t i = 0; i < names.size(); i += 3) {
    EXPECT_TRUE(record.items.erase(names[i]));
    EXPECT_FALSE(record.items.erase(names[i]));
    held.erase(names[i]);
    for (const std::string& name : names) {
      EXPECT_EQ(record.FindItem(name) != nullptr, held.count(name) == 1) << name;
    }
  }
  EXPECT_EQ(record.items.size(), held.size());
  std::vector<std::string> sorted;
  for (const auto& [name, value] : record.items.Sorted()) sorted.emplace_back(name);
  EXPECT_EQ(sorted, std::vector<std::string>(held.begin(), held.end()));
  for (const std::string& name : names) record.AddItem(name, "again");
  EXPECT_EQ(record.items.size(), names.size());
  EXPECT_EQ(*record.FindItem(names[0]), "again");
  EXPECT_EQ(*record.FindItem(names[3]), "again");
  EXPECT_EQ(*record.FindItem(names[1]), names[1]);
}

// An item added empty is held and reads empty, keeps a value it already
// had, and gets a value of its own once found to be changed: never shared
// with another item added empty, and valid while every other item is added.
// Erased, copied or cleared, it behaves as an item added with the empty value.
TEST(DataRecord, ItemsAddedEmptyActAsEmptyValues) {
  for (bool onArena : {false, true}) {
    alignas(16) std::byte block[256];
    RequestArena arena(block, sizeof(block));
    DataRecord record = onArena ? DataRecord(&arena) : DataRecord();
    record.SetItem(item::kSEX, "2");
    for (ItemName name : {item::kSEX, item::kAge, item::kCLASSPAT}) record.AddEmptyItem(name);
    record.AddEmptyItem("Ward");
    record.AddEmptyArray(item::kDiagnosis);
    const DataRecord& read = record;
    EXPECT_EQ(*read.FindItem(item::kSEX), "2");
    ASSERT_NE(read.FindItem(item::kAge), nullptr);
    EXPECT_EQ(*read.FindItem("Age"), "");
    EXPECT_FALSE(read.HasValue(item::kAge));
    EXPECT_EQ(read.FindArray(item::kDiagnosis)->size(), 0u);
    EXPECT_EQ(read.items.size(), 4u);

    std::string& age = record.FindOrAddItem(item::kAge);
    age = "67";
    EXPECT_EQ(*read.FindItem(item::kCLASSPAT), "");
    *record.FindItem(item::kCLASSPAT) = "1";
    record.FindOrAddArray(item::kDiagnosis).push_back("S720");
    for (ItemName name : {item::kHRG, item::kPBC, item::kPDiag}) record.AddEmptyItem(name);
    for (const std::string_view name : kItemNameTexts) record.AddItem(name, "x");
    EXPECT_EQ(&age, record.FindItem(item::kAge));
    EXPECT_EQ(age, "67");
    EXPECT_EQ(*read.FindItem(item::kCLASSPAT), "1");
    EXPECT_EQ(*read.FindItem(item::kHRG), "");
    EXPECT_EQ(*read.FindItem("Ward"), "");
    EXPECT_EQ(*read.FindItem(item::kEpiDur), "x");
    EXPECT_EQ(read.FindArray(item::kDiagnosis)->front(), "S720");

    EXPECT_TRUE(record.items.erase(item::kHRG));
    EXPECT_FALSE(record.items.erase(item::kHRG));
    EXPECT_EQ(read.FindItem(item::kHRG), nullptr);
    record.AddEmptyItem(item::kHRG);
    EXPECT_TRUE(record.items.erase(item::kAge));
    record.AddEmptyItem(item::kAge);
    EXPECT_EQ(*read.FindItem(item::kAge), "");
    record.SetItem(item::kAge, "5");

    DataRecord copy = record;
    EXPECT_EQ(copy.items, record.items);
    EXPECT_EQ(*copy.FindItem(item::kAge), "5");
    record.items.clear();
    EXPECT_TRUE(record.items.empty());
    for (ItemName name : {item::kHRG, item::kAge, item::kPBC}) EXPECT_EQ(read.FindItem(name), nullptr);
    record.AddEmptyItem(item::kPBC);
    EXPECT_EQ(record.items.size(), 1u);
    EXPECT_EQ(*copy.FindItem(item::kHRG), "");
    *copy.FindItem(item::kHRG) = "AA01A";
    EXPECT_EQ(*std::as_const(copy).FindItem(item::kPBC), "");
    EXPECT_EQ(*read.FindItem(item::kPBC), "");
  }
}

// A known name's constant and its text reach the same item, in either kind.
TEST(DataRecord, ConstantAndTextFindTheSameItem) {
  DataRecord record;
  record.SetItem("HRG", "AA01A");
  record.FindOrAddArray(item::kProcedure).push_back("Z942");
  EXPECT_EQ(record.FindItem(item::kHRG), record.FindItem("HRG"));
  EXPECT_EQ(record.FindArray("Procedure"), record.FindArray(item::kProcedure));
  EXPECT_EQ(record.FindArray(item::kHRG), nullptr);
  EXPECT_EQ(record.FindItem(item::kProcedure), nullptr);
  EXPECT_EQ(KnownItemSlot("HRG"), static_cast<int>(item::kHRG.index()));
  EXPECT_EQ(KnownItemSlot("HRGX"), -1);

  // A resolved key reaches the same items, a known name or another.
  record.SetItem("Ward", "7");
  EXPECT_EQ(record.FindItem(ItemKey::Of("HRG")), record.FindItem(item::kHRG));
  EXPECT_EQ(ItemKey::Of("Ward").slot, ItemKey::kOtherItem);
  EXPECT_EQ(*record.FindItem(ItemKey::Of("Ward")), "7");
  EXPECT_EQ(*record.FindItem(ItemKey{-1, "Ward"}), "7");
  record.FindOrAddItem(ItemKey::Of("Bed")) = "3";
  EXPECT_EQ(*record.FindItem("Bed"), "3");
}

// A copy holds the same items on the default heap; a move carries the
// arena along and leaves the source empty.
TEST(DataRecord, CopyTakesTheHeapAndMoveTheArena) {
  alignas(16) std::byte block[256];
  RequestArena arena(block, sizeof(block));
  DataRecord record(&arena);
  record.SetItem("HRG", "AA01A");
  record.FindOrAddArray("Procedure").push_back("Z942");

  DataRecord copy = record;
  EXPECT_EQ(copy.items, record.items);
  EXPECT_EQ(copy.arrayItems, record.arrayItems);
  EXPECT_EQ(copy.items.get_allocator().resource(), std::pmr::get_default_resource());
  EXPECT_EQ(copy.FindArray("Procedure")->get_allocator().resource(), std::pmr::get_default_resource());

  DataRecord moved = std::move(record);
  EXPECT_EQ(moved.items, copy.items);
  EXPECT_EQ(moved.items.get_allocator().resource(), &arena);
  EXPECT_TRUE(record.items.empty());
  // The emptied source still builds on the arena, past its first block.
  for (int i = 0; i < 40; ++i) record.SetItem("Item" + std::to_string(i), "BB02B");
  EXPECT_EQ(*record.FindItem("Item39"), "BB02B");
  EXPECT_EQ(moved.items.size(), 1u);
  EXPECT_NE(moved.items, record.items);
}

}  // namespace
}  // namespace tarrow
