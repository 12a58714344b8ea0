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

// A pooled table's keys point into its own text, which moves as the table
// grows and shrinks and is not shared with a copy: every key must still
// read back after the texts it was given are gone and its source is destroyed.
TEST(FlatCodeTable, PooledKeysOutliveTheirSourcesAndEveryMoveOfThePool) {
  const auto code = [](int i) { return (i % 7 == 0 ? "A-long-code-beyond-sixteen-bytes-" : "C") + std::to_string(i); };
  const auto expectAll = [&](const PooledCodeMap<int>& map, const PooledCodeSet& set) {
    ASSERT_EQ(map.size(), 3000u);
    ASSERT_EQ(set.size(), 3000u);
    int n = 0;
    for (const auto& [key, value] : map) {
      EXPECT_EQ(key, code(value));
      EXPECT_EQ(value, n++);
    }
    for (int i = 0; i < 3000; ++i) {
      ASSERT_NE(map.find(code(i)), map.end()) << code(i);
      EXPECT_EQ(map.find(code(i))->first, code(i));
      EXPECT_EQ(*set.find(code(i)), code(i));
    }
    EXPECT_EQ(map.find("C3000"), map.end());
  };

  PooledCodeMap<int> copied;
  PooledCodeSet copiedSet;
  {
    PooledCodeMap<int> map;
    PooledCodeSet set;
    for (int i = 0; i < 3000; ++i) {
      std::string text = code(i);
      map[text] = i;
      set.insert(text);
      text.assign(text.size(), '#');  // what the table was given is overwritten
    }
    map.shrink_to_fit();
    set.shrink_to_fit();
    expectAll(map, set);
    copied = map;
    PooledCodeSet constructed(set);
    copiedSet = std::move(constructed);
    // The sources' pools keep their blocks when cleared: refilled, they
    // overwrite any key a copy still read from there.
    map.clear();
    set.clear();
    for (int i = 0; i < 3000; ++i) {
      std::string other = code(i);
      other[0] = '#';
      map[other] = -i;
      set.insert(other);
    }
  }
  expectAll(copied, copiedSet);

  // An entry given whole keeps its key in the pool, not the given text.
  PooledCodeMap<int> given;
  {
    std::string text = "LONGER-THAN-THE-BUFFER-OF-A-STRING";
    given.insert({text, 4});
    text.assign(text.size(), '#');
  }
  EXPECT_EQ(given.begin()->first, "LONGER-THAN-THE-BUFFER-OF-A-STRING");
  EXPECT_EQ(given, (PooledCodeMap<int>{{"LONGER-THAN-THE-BUFFER-OF-A-STRING", 4}}));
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
