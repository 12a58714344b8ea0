// A record's errors: the three forms an entry is made in, its field and
// value held exactly whether the field is a known item name or not, the
// order kept across the chunks the list grows by, removal in place, and
// copies that outlive the arena the list was built on.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "record/ErrorList.h"
#include "record/MessageTable.h"
#include "record/RequestArena.h"

namespace tarrow {
namespace {

std::string Describe(const ErrorEntry& error) {
  return std::string(error.field()) + "|" + std::string(error.text()) + "|" + error.index() + "|" +
         std::to_string(error.messageId);
}

std::vector<std::string> Described(const ErrorList& errors) {
  std::vector<std::string> out;
  for (const ErrorEntry& error : errors) out.push_back(Describe(error));
  return out;
}

// Thirty entries, more than the first chunks hold, with known and other
// fields, empty and long values, with and without a position.
void AddMany(ErrorList& errors) {
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: errors.emplace_back("SEX", "", kMsgBlank); break;
      case 1: errors.emplace_back("Diagnosis", "code " + n + " that is longer than a short string", i, kMsgInvalid); break;
      case 2: errors.emplace_back("Alias" + n, "", kMsgBlank); break;
      case 3: errors.emplace_back("PLUGIN", "free text " + n); break;
      default: errors.emplace_back("", n, -i, kMsgUZ05); break;
    }
  }
}

TEST(ErrorList, EntriesKeepTheirFormFieldValueAndIndex) {
  struct Case {
    const char* name;
    void (*add)(ErrorList&);
    const char* described;  // field|text|index|messageId
  };
  const Case cases[] = {
      {"known field, value", [](ErrorList& e) { e.emplace_back("SEX", "9", kMsgInvalid); }, "SEX|9||3"},
      {"known field, blank", [](ErrorList& e) { e.emplace_back("Diagnosis", "", 3, kMsgBlank); }, "Diagnosis||3|2"},
      {"position 0", [](ErrorList& e) { e.emplace_back("Diagnosis", "X", 0, kMsgUZ01); }, "Diagnosis|X|0|4"},
      {"largest position", [](ErrorList& e) { e.emplace_back("Procedure", "P", 2147483647, kMsgUZ05); },
       "Procedure|P|2147483647|11"},
      {"negative position", [](ErrorList& e) { e.emplace_back("Procedure", "P", -1, kMsgUZ05); }, "Procedure|P|-1|11"},
      {"free text", [](ErrorList& e) { e.emplace_back("PLUGIN", "Some free text"); }, "PLUGIN|Some free text||1"},
      {"other field, blank", [](ErrorList& e) { e.emplace_back("NotAnItem", "", kMsgBlank); }, "NotAnItem|||2"},
      {"empty field", [](ErrorList& e) { e.emplace_back("", "", kMsgSpellTooLong); }, "|||7"},
      // Names compare exactly: a known name in another case is another field.
      {"known name in other case", [](ErrorList& e) { e.emplace_back("sex", "", kMsgBlank); }, "sex|||2"},
      {"bytes kept as given", [](ErrorList& e) { e.emplace_back(std::string("A\0B", 3), std::string("\0\xff", 2), 1); },
       nullptr},
  };
  for (const Case& c : cases) {
    ErrorList errors;
    c.add(errors);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    const ErrorEntry& error = errors[0];
    EXPECT_EQ(error.section, 0) << c.name;
    if (c.described != nullptr) {
      EXPECT_EQ(Describe(error), c.described) << c.name;
    } else {
      EXPECT_EQ(error.field(), std::string_view("A\0B", 3)) << c.name;
      EXPECT_EQ(error.text(), std::string_view("\0\xff", 2)) << c.name;
    }
  }
}

TEST(ErrorList, KeepsOrderAcrossChunksOnHeapAndArena) {
  ErrorList heap;
  AddMany(heap);
  alignas(std::max_align_t) std::byte block[512];
  RequestArena arena(block, sizeof(block));
  ErrorList onArena(&arena);
  AddMany(onArena);

  const std::vector<std::string> described = Described(heap);
  ASSERT_EQ(described.size(), 30u);
  EXPECT_EQ(described[0], "SEX|||2");
  EXPECT_EQ(described[1], "Diagnosis|code 1 that is longer than a short string|1|3");
  EXPECT_EQ(described[2], "Alias2|||2");
  EXPECT_EQ(described[3], "PLUGIN|free text 3||1");
  EXPECT_EQ(described[29], "|29|-29|11");
  EXPECT_EQ(Described(onArena), described);
  for (size_t i = 0; i < described.size(); ++i) EXPECT_EQ(Describe(onArena[i]), described[i]) << i;
}

TEST(ErrorList, EraseIfKeepsTheRestInOrder) {
  struct Case {
    const char* name;
    bool (*remove)(const ErrorEntry&);
    size_t removed;
  };
  const Case cases[] = {
      {"none", [](const ErrorEntry&) { return false; }, 0},
      {"all", [](const ErrorEntry&) { return true; }, 30},
      {"the blanks", [](const ErrorEntry& e) { return e.messageId == kMsgBlank; }, 12},
      {"all but the last", [](const ErrorEntry& e) { return e.position != -29; }, 29},
      {"the known blanks", [](const ErrorEntry& e) { return e.field() == "SEX"; }, 6},
  };
  for (bool arenaList : {false, true}) {
    for (const Case& c : cases) {
      alignas(std::max_align_t) std::byte block[256];
      RequestArena arena(block, sizeof(block));
      ErrorList errors = arenaList ? ErrorList(&arena) : ErrorList();
      AddMany(errors);
      std::vector<std::string> expected;
      for (const ErrorEntry& error : errors) {
        if (!c.remove(error)) expected.push_back(Describe(error));
      }
      EXPECT_EQ(errors.EraseIf(c.remove), c.removed) << c.name;
      EXPECT_EQ(errors.size(), expected.size()) << c.name;
      EXPECT_EQ(Described(errors), expected) << c.name;
      // The list grows on from where it was cut.
      AddMany(errors);
      EXPECT_EQ(errors.size(), expected.size() + 30) << c.name;
      EXPECT_EQ(Describe(errors[errors.size() - 1]), "|29|-29|11") << c.name;
      if (!expected.empty()) EXPECT_EQ(Describe(errors[0]), expected[0]) << c.name;
    }
  }
}

// A copy takes the default heap and stays readable once the arena is gone;
// a move carries the arena along and leaves the source empty and usable.
TEST(ErrorList, CopyOutlivesTheArenaAndMoveCarriesIt) {
  ErrorList copy;
  std::vector<std::string> described;
  {
    alignas(std::max_align_t) std::byte block[128];
    RequestArena arena(block, sizeof(block));
    ErrorList errors(&arena);
    AddMany(errors);
    described = Described(errors);
    ErrorList moved = std::move(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(errors.begin(), errors.end());
    errors.emplace_back("SEX", "", kMsgBlank);
    EXPECT_EQ(Described(errors), std::vector<std::string>{"SEX|||2"});
    EXPECT_EQ(Described(moved), described);
    copy = moved;
    ErrorList assigned(&arena);
    assigned.emplace_back("Id", "x", kMsgInvalid);
    assigned = copy;
    EXPECT_EQ(Described(assigned), described);
  }
  EXPECT_EQ(Described(copy), described);
  ErrorList second = copy;
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(Described(second), described);
}

}  // namespace
}  // namespace tarrow
