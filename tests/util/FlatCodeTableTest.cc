// The flat tables of the reference data: every key stays findable as the
// table grows, absent keys are absent, and entries compare by content.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "util/FlatCodeTable.h"

namespace tarrow {
namespace {

// Enough codes to grow the table many times, some of them long enough to
// leave the string's own buffer, and the empty code.
TEST(FlatCodeTable, EveryEntryIsFoundAfterGrowingAndNoOtherIs) {
  FlatCodeMap<int> map;
  FlatCodeSet set;
  for (int i = 0; i < 5000; ++i) {
    const std::string code = (i % 7 == 0 ? "A-long-code-beyond-sixteen-bytes-" : "C") + std::to_string(i);
    map[code] = i;
    EXPECT_TRUE(set.insert(code).second);
  }
  map[""] = -1;
  EXPECT_EQ(map.size(), 5001u);
  EXPECT_EQ(set.size(), 5000u);
  // Dropping the growth room moves the entries; the index still finds them.
  map.shrink_to_fit();
  set.shrink_to_fit();
  for (int i = 0; i < 5000; ++i) {
    const std::string code = (i % 7 == 0 ? "A-long-code-beyond-sixteen-bytes-" : "C") + std::to_string(i);
    auto it = map.find(code);
    ASSERT_NE(it, map.end()) << code;
    EXPECT_EQ(it->second, i);
    EXPECT_EQ(set.count(code), 1u);
    EXPECT_EQ(map.find("D" + std::to_string(i)), map.end());
    EXPECT_EQ(set.find(code + "X"), set.end());
  }
  EXPECT_EQ(map.find("")->second, -1);
  // A shrunk table grows again as before.
  map["after"] = 7;
  EXPECT_EQ(map.find("after")->second, 7);
  EXPECT_EQ(map.find("C1")->second, 1);

  // Iteration visits every entry once.
  std::set<std::string> seen;
  for (const std::string& code : set) EXPECT_TRUE(seen.insert(code).second);
  EXPECT_EQ(seen.size(), set.size());
}

TEST(FlatCodeTable, AddingAnExistingKeyKeepsItsEntry) {
  FlatCodeMap<int> map = {{"A", 1}};
  auto [it, added] = map.try_emplace("A");
  EXPECT_FALSE(added);
  EXPECT_EQ(it->second, 1);
  EXPECT_FALSE(map.insert({"A", 2}).second);
  EXPECT_EQ(map.find("A")->second, 1);
}

TEST(FlatCodeTable, EmptyAndClearedTablesFindNothing) {
  FlatCodeSet set;
  EXPECT_EQ(set.find("A"), set.end());
  EXPECT_EQ(set.begin(), set.end());
  set.insert("A");
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.find("A"), set.end());
}

TEST(FlatCodeTable, TablesCompareByContentNotByOrder) {
  FlatCodeMap<int> a = {{"A", 1}, {"B", 2}, {"C", 3}};
  FlatCodeMap<int> b = {{"C", 3}, {"A", 1}, {"B", 2}};
  EXPECT_EQ(a, b);
  b["B"] = 5;
  EXPECT_FALSE(a == b);
  b["B"] = 2;
  b["D"] = 4;
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace tarrow
