// How a request's members reach the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plugin/RequestDecoder.h"

namespace tarrow {
namespace {

TEST(RequestDecoder, OnlyStringsReachTheRecords) {
  SpellData data;
  DecodedRequest request;
  ASSERT_TRUE(DecodeRequest(
      R"({"Group":"APC","MaxErrors":"x","Spell":{"Id":"S","Age":42,"SEX":"1","Flag":true,"N":null,"O":{"a":"b"},)"
      R"("Diagnosis":["A01",3,"B02"],"Empty":[1,2],"Episodes":[{"Id":"E1","Procedure":["P1"]},7,{"Id":"E3"}]}})",
      data, request));
  EXPECT_EQ(request.group, "APC");
  EXPECT_EQ(data.spell.items, (ItemMap{{"Id", "S"}, {"SEX", "1"}}));
  EXPECT_EQ(data.spell.arrayItems.size(), 1u);
  EXPECT_EQ(*data.spell.FindArray("Diagnosis"), (StringList{"A01", "B02"}));
  ASSERT_EQ(data.episodes.size(), 3u);
  EXPECT_EQ(*data.episodes[0].FindItem("Id"), "E1");
  EXPECT_EQ(*data.episodes[0].FindArray("Procedure"), StringList{"P1"});
  // An element that is not an object still answers as an episode.
  EXPECT_TRUE(data.episodes[1].items.empty());
  EXPECT_EQ(*data.episodes[2].FindItem("Id"), "E3");
  EXPECT_EQ(data.outputSpell, &data.spell);
}

TEST(RequestDecoder, EpisodesPrefixRepeatedNamesAndNulCutOff) {
  SpellData data;
  DecodedRequest request;
  ASSERT_TRUE(DecodeRequest(
      R"({"Group":"EM","Group":"APC","Spell":{"A":"1","A":"2","L":["x"],"L":["y"],"V":"ab\u0000cd",)"
      R"("K\u0000ey":"k","EpisodesOfCare":[{"Id":"1"}],"Episodes":[{"Id":"2"}],"Episode":[{"Id":"3"}]},)"
      R"("ExtraSpellItems":["HRG",5,"Age"],"ExtraEpisodeItems":"HRG"})",
      data, request));
  EXPECT_EQ(request.group, "EM");  // the first member of a name wins at the top level
  EXPECT_EQ(*data.spell.FindItem("A"), "2");
  EXPECT_EQ(*data.spell.FindArray("L"), (StringList{"x", "y"}));
  EXPECT_EQ(*data.spell.FindItem("V"), "ab");
  EXPECT_EQ(*data.spell.FindItem("K"), "k");
  ASSERT_EQ(data.episodes.size(), 2u);
  EXPECT_EQ(*data.episodes[1].FindItem("Id"), "2");
  // "Episode" is not the prefix, and an array without strings creates no item.
  EXPECT_EQ(data.spell.FindArray("Episode"), nullptr);
  EXPECT_EQ(request.extraSpellItems, (std::vector<std::string>{"HRG", "Age"}));
  EXPECT_TRUE(request.extraEpisodeItems.empty());
}

// Top-level names are matched whole: a name that begins with "Group" or
// "Spell", or that they begin with, is another member.
TEST(RequestDecoder, TopLevelNamesAreMatchedWhole) {
  struct Case {
    const char* text;
    bool decoded;
    const char* group;
    const char* spellId;  // null: the spell holds no "Id"
  };
  const Case cases[] = {
      {R"({"GroupName":"EM","Group":"APC","Spell":{"Id":"S"}})", true, "APC", "S"},
      {R"({"Grou":"EM","Group":"APC","Spell":{"Id":"S"}})", true, "APC", "S"},
      {R"({"GroupName":"EM","Spell":{"Id":"S"}})", false, "", nullptr},
      {R"({"Group":"APC","SpellData":{"Id":"X"},"Spell":{"Id":"S"}})", true, "APC", "S"},
      {R"({"Group":"APC","Spel":{"Id":"X"}})", true, "APC", nullptr},
  };
  for (const Case& c : cases) {
    SpellData data;
    DecodedRequest request;
    ASSERT_EQ(DecodeRequest(c.text, data, request), c.decoded) << c.text;
    if (!c.decoded) continue;
    EXPECT_EQ(request.group, c.group) << c.text;
    const std::string* id = data.spell.FindItem("Id");
    EXPECT_EQ(id != nullptr ? *id : "<none>", c.spellId != nullptr ? c.spellId : "<none>") << c.text;
  }
}

TEST(RequestDecoder, MissingOrMalformedSpellGivesAnEmptyBundle) {
  for (const char* text : {R"({"Group":"APC"})", R"({"Group":"APC","Spell":"x"})",
                           R"({"Group":"APC","Spell":{"Episodes":{"Id":"1"}}})"}) {
    SpellData data;
    DecodedRequest request;
    ASSERT_TRUE(DecodeRequest(text, data, request)) << text;
    EXPECT_TRUE(data.spell.items.empty()) << text;
    EXPECT_TRUE(data.episodes.empty()) << text;
  }
}

// The decoder builds every record on the request's arena; a copy of one takes
// the default heap, so it stays whole after the request is gone, and an
// assignment across the two holds the same items.
TEST(RequestDecoder, RecordsLiveOnTheRequestArenaAndCopiesLeaveIt) {
  std::optional<DataRecord> copy;
  DataRecord assigned;
  {
    SpellData data;
    DecodedRequest request;
    ASSERT_TRUE(DecodeRequest(R"({"Group":"APC","Spell":{"Id":"S","Episodes":[{"Id":"E1","Procedure":["P1","P2"]}]}})",
                              data, request));
    ASSERT_EQ(data.episodes.size(), 1u);
    for (const DataRecord* record : {&data.spell, &data.episodes[0]}) {
      EXPECT_EQ(record->items.get_allocator().resource(), &data.arena);
      EXPECT_EQ(record->arrayItems.get_allocator().resource(), &data.arena);
    }
    EXPECT_EQ(data.episodes[0].FindArray("Procedure")->get_allocator().resource(), &data.arena);
    copy.emplace(data.episodes[0]);
    assigned.SetItem("Old", "gone");
    assigned = data.episodes[0];
    data.episodes[0].SetItem("Id", "changed");
  }
  for (const DataRecord* record : {&*copy, &assigned}) {
    EXPECT_EQ(record->items.get_allocator().resource(), std::pmr::get_default_resource());
    EXPECT_EQ(record->items, (ItemMap{{"Id", "E1"}}));
    EXPECT_EQ(*record->FindArray("Procedure"), (StringList{"P1", "P2"}));
  }
}

// Which texts decode at all: anything but an object whose first "Group" is a
// string answers "{}", however valid the rest, and invalid JSON anywhere
// (even in a member that is ignored, or after the records were read) too.
TEST(RequestDecoder, OnlyAnObjectWithAStringGroupDecodes) {
  struct Case {
    std::string text;
    bool decoded;
  };
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const Case cases[] = {
      {R"({"Group":"APC"})", true},
      {R"({"Spell":{"Id":"S"},"Group":"APC"})", true},
      {R"({"Group":"APC","Other":{"a":[1,{"b":null}]},"Group":7})", true},
      {R"({"Group":"APC","Ignored":)" + deep + "}", true},
      {R"({"Group":7,"Group":"APC"})", false},
      {R"({"Group":["APC"]})", false},
      {R"({"Group":{"x":"APC"}})", false},
      {R"({"Group\u0000":"APC"})", false},
      {R"({"group":"APC"})", false},
      {R"(["Group","APC"])", false},
      {R"("Group")", false},
      {"", false},
      {R"({"Group":"APC"} {})", false},
      {R"({"Group":"APC","Spell":{"Id":"S"})", false},
      {R"({"Group":"APC","Spell":{"Episodes":[{"Id":"1"},]}})", false},
      {R"({"Group":"APC","Ignored":[1e999]})", false},
      {R"({"Group":"APC","Ignored":")" + std::string("\x01") + R"("})", false},
      {R"({"Group":"APC","Ignored":)" + std::string(200000, '['), false},
  };
  for (const Case& c : cases) {
    SpellData data;
    DecodedRequest request;
    EXPECT_EQ(DecodeRequest(c.text.c_str(), data, request), c.decoded) << c.text.substr(0, 80);
  }
}

// Where each kind of value lands, whatever surrounds it: nested values that
// reach no record are dropped whole, and the records, lists and extra names
// keep their order.
TEST(RequestDecoder, ValuesLandInTheirRecordsWhateverSurroundsThem) {
  SpellData data;
  DecodedRequest request;
  ASSERT_TRUE(DecodeRequest(
      R"({"ExtraEpisodeItems":["A",["B"],{"C":"D"},"E"],"ExtraEpisodeItems":["F"],"Spell":{"L":["1",["2"],{"x":"3"},"4"],)"
      R"("Episodes":[[{"Id":"in an array"}],"text",{"Id":"E","L":[]},null],"Id":"S","Episodes\u0000x":[{"Id":"F"}]},)"
      R"("Spell":{"Id":"later"},"Group":"APC","Group":"EM"})",
      data, request));
  EXPECT_EQ(request.group, "APC");
  EXPECT_EQ(request.extraEpisodeItems, (std::vector<std::string>{"A", "E"}));
  EXPECT_EQ(data.spell.items, (ItemMap{{"Id", "S"}}));
  EXPECT_EQ(*data.spell.FindArray("L"), (StringList{"1", "4"}));
  ASSERT_EQ(data.episodes.size(), 5u);
  for (size_t i : {0u, 1u, 3u}) EXPECT_TRUE(data.episodes[i].items.empty() && data.episodes[i].arrayItems.empty()) << i;
  EXPECT_EQ(*data.episodes[2].FindItem("Id"), "E");
  EXPECT_EQ(data.episodes[2].FindArray("L"), nullptr);
  EXPECT_EQ(*data.episodes[4].FindItem("Id"), "F");
}

// A long episodes array is read whole and in order, whatever its elements
// hold: brackets and commas inside strings, nested arrays, scalars.
TEST(RequestDecoder, LongEpisodesArraysKeepEveryElementInOrder) {
  for (const size_t count : {63u, 64u, 65u, 200u, 5000u}) {
    std::string text = R"({"Group":"APC","Spell":{"Episodes":[)";
    for (size_t i = 0; i < count; ++i) {
      if (i != 0) text += ',';
      switch (i % 4) {
        case 0: text += R"({"Id":")" + std::to_string(i) + R"(","X":"],[{\"}"})"; break;
        case 1: text += R"({"Id":")" + std::to_string(i) + R"(","L":[["a"],{"b":[1,2]}]})"; break;
        case 2: text += "[1,[2,3],\"]\"]"; break;
        default: text += "\",\""; break;
      }
    }
    text += "]}}";
    SpellData data;
    DecodedRequest request;
    ASSERT_TRUE(DecodeRequest(text.c_str(), data, request)) << count;
    ASSERT_EQ(data.episodes.size(), count);
    if (count >= 128) EXPECT_EQ(data.episodes.capacity(), count);
    for (size_t i = 0; i < count; i += 4) EXPECT_EQ(*data.episodes[i].FindItem("Id"), std::to_string(i)) << count;
    EXPECT_EQ(*data.episodes[0].FindItem("X"), "],[{\"}");
  }
}

}  // namespace
}  // namespace tarrow
