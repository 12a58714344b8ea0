/*
 * Checks fields of a record against lists of permitted values and pins both the errors reported
 * and the changes made to the record. Registrations are added first, each tying a field to a named
 * list; Validate then runs them in that order on one record, so a default written by one is what
 * the next one reads. Errors are appended after those the record already holds, and the result
 * tells only whether this run added any. The table covers scalars and arrays, and two further
 * tests cover the short registration forms and the handling of shared empty values.
 */
#include "engine/EpisodeValidator.h"

#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "EngineTestKit.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using testkit::Record;

// What one appended error must say. A scalar reports an empty index, an array element its position
// from 0 as text, and an absent array "0".
struct ExpectedError {
  // A scalar's alias takes the place of its name here, while an array is reported under its own
  // name even when an alias is registered.
  const char* field;
  // The value as it was found, before any default replaced it: "9" with default "0" reports "9"
  // and leaves "0" in the record.
  const char* text;
  const char* index;
  // Blank stands for an absent or empty scalar and for an absent array. An empty element of a
  // present array counts as invalid instead, unless its list holds "" or blanks are allowed.
  int32_t messageId;
};

// One row gives the registrations, the record before, and the result, errors and record after. In
// a registration, the values after the field and list names are whether a blank is allowed, the
// default and the alias.
struct ValidationCase {
  const char* name;
  // Order matters when a field is registered twice: with "9" in SEX, the first registration
  // reports "9" and writes its default "2", and the second then reports "2".
  std::vector<FieldRegistration> registrations;
  DataRecord record;
  bool valid;
  std::vector<ExpectedError> errors;
  DataRecord after;  // the items the record holds afterwards
};

// "Sex" holds "1" and "2"; "Codes" holds "A" and "B"; "WithBlank" holds "" and "A".
const ValidationCase kValidationCases[] = {
    {"scalar valid", {{"SEX", "Sex", false}}, Record({{"SEX", "1"}}), true, {}, Record({{"SEX", "1"}})},
    {"absent scalar is added empty", {{"SEX", "Sex", false}}, Record({}), false, {{"SEX", "", "", kMsgBlank}},
     Record({{"SEX", ""}})},
    {"absent scalar allowed blank stays absent", {{"SEX", "Sex", true}}, Record({}), true, {}, Record({})},
    {"empty scalar allowed blank", {{"SEX", "Sex", true, "1"}}, Record({{"SEX", ""}}), true, {},
     Record({{"SEX", ""}})},
    {"invalid scalar takes the default", {{"SEX", "Sex", false, "0"}}, Record({{"SEX", "9"}}), false,
     {{"SEX", "9", "", kMsgInvalid}}, Record({{"SEX", "0"}})},
    {"invalid scalar allowed blank is still invalid", {{"SEX", "Sex", true}}, Record({{"SEX", "9"}}), false,
     {{"SEX", "9", "", kMsgInvalid}}, Record({{"SEX", "9"}})},
    {"blank scalar does not take the default", {{"SEX", "Sex", false, "0"}}, Record({{"SEX", ""}}), false,
     {{"SEX", "", "", kMsgBlank}}, Record({{"SEX", ""}})},
    {"no trimming or case folding", {{"SEX", "Sex", false}}, Record({{"SEX", " 1"}}), false,
     {{"SEX", " 1", "", kMsgInvalid}}, Record({{"SEX", " 1"}})},
    {"scalar alias names the error", {{"SEX", "Sex", false, "", "Gender"}}, Record({{"SEX", "9"}}), false,
     {{"Gender", "9", "", kMsgInvalid}}, Record({{"SEX", "9"}})},
    {"scalar alias on a blank", {{"SEX", "Sex", false, "", "Gender"}}, Record({}), false,
     {{"Gender", "", "", kMsgBlank}}, Record({{"SEX", ""}})},
    {"array invalid elements in order", {{"Procedure", "Codes", false, "", "Alias"}},
     Record({}, {{"Procedure", {"A", "x", "C"}}}), false,
     {{"Procedure", "x", "1", kMsgInvalid}, {"Procedure", "C", "2", kMsgInvalid}},
     Record({}, {{"Procedure", {"A", "x", "C"}}})},
    {"array default replaces invalid elements", {{"Procedure", "Codes", false, "B"}},
     Record({}, {{"Procedure", {"x", "A"}}}), false, {{"Procedure", "x", "0", kMsgInvalid}},
     Record({}, {{"Procedure", {"B", "A"}}})},
    {"array allowed blank skips empty elements", {{"Procedure", "Codes", true}},
     Record({}, {{"Procedure", {"", "A"}}}), true, {}, Record({}, {{"Procedure", {"", "A"}}})},
    {"array empty element is invalid", {{"Procedure", "Codes", false}}, Record({}, {{"Procedure", {"A", ""}}}),
     false, {{"Procedure", "", "1", kMsgInvalid}}, Record({}, {{"Procedure", {"A", ""}}})},
    {"array empty element in the list", {{"Procedure", "WithBlank", false}},
     Record({}, {{"Procedure", {"", "A"}}}), true, {}, Record({}, {{"Procedure", {"", "A"}}})},
    {"absent array", {{"Procedure", "Codes", false, "A", "Alias"}}, Record({}), false,
     {{"Procedure", "", "0", kMsgBlank}}, Record({}, {{"Procedure", {}}})},
    {"absent array allowed blank", {{"Procedure", "Codes", true}}, Record({}), true, {}, Record({})},
    {"present empty array", {{"Procedure", "Codes", false}}, Record({}, {{"Procedure", {}}}), true, {},
     Record({}, {{"Procedure", {}}})},
    {"scalar name held only as an array", {{"SEX", "Sex", false}}, Record({}, {{"SEX", {"1"}}}), false,
     {{"SEX", "", "", kMsgBlank}}, Record({{"SEX", ""}}, {{"SEX", {"1"}}})},
    {"unknown field is not checked", {{"Foo", "Codes", false}}, Record({}), true, {}, Record({})},
    {"missing list registers nothing", {{"SEX", "NoSuchList", false}}, Record({}), true, {}, Record({})},
    {"every registration runs, in order",
     {{"SEX", "Sex", false, "2"}, {"SEX", "Codes", false}, {"Procedure", "Codes", false}},
     Record({{"SEX", "9"}}), false,
     {{"SEX", "9", "", kMsgInvalid}, {"SEX", "2", "", kMsgInvalid}, {"Procedure", "", "0", kMsgBlank}},
     Record({{"SEX", "2"}}, {{"Procedure", {}}})},
};

class ValidationTable : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationTable, Validates) {
  const ValidationCase& c = GetParam();
  ValidationLists lists;
  lists["Sex"] = {"1", "2"};
  lists["Codes"] = {"A", "B"};
  lists["WithBlank"] = {"", "A"};
  EpisodeValidator validator(lists);
  for (const FieldRegistration& r : c.registrations) {
    // Registration fails exactly when the list is missing. An unknown field such as "Foo" is still
    // accepted here; Validate passes it over later.
    EXPECT_EQ(validator.AddField(r.field, r.list, r.allowBlank, r.defaultValue, r.alias), lists.count(r.list) == 1);
  }

  // A copy, since validation adds errors, items and defaults to the record while the table row is
  // constant.
  DataRecord record = c.record;
  // Errors from earlier stages neither count nor change.
  record.errors.emplace_back("Earlier", "text");
  EXPECT_EQ(validator.Validate(record), c.valid);

  // Stops the test on a wrong count, because the loop below reads one entry past each expected
  // index. A row with two errors needs three entries.
  ASSERT_EQ(record.errors.size(), 1 + c.errors.size());
  EXPECT_EQ(record.errors[0].field(), "Earlier");
  for (size_t i = 0; i < c.errors.size(); ++i) {
    const ErrorEntry& error = record.errors[i + 1];
    EXPECT_EQ(error.field(), c.errors[i].field) << i;
    EXPECT_EQ(error.text(), c.errors[i].text) << i;
    EXPECT_EQ(error.index(), c.errors[i].index) << i;
    EXPECT_EQ(error.messageId, c.errors[i].messageId) << i;
    EXPECT_EQ(error.section, 0) << i;
  }
  // Comparing the whole maps also catches items that appear or go missing: a required scalar that
  // is absent is added as "", but one that may be blank stays absent.
  EXPECT_EQ(record.items, c.after.items);
  EXPECT_EQ(record.arrayItems, c.after.arrayItems);
}

INSTANTIATE_TEST_SUITE_P(Engine, ValidationTable, ::testing::ValuesIn(kValidationCases), testkit::CaseName());

// Two registrations of one field show what the omitted arguments mean: no default leaves the value
// as it is, and no alias leaves the field's own name in the error.
TEST(EpisodeValidatorForms, ShortFormsPassNoDefaultAndNoAlias) {
  ValidationLists lists;
  lists["Sex"] = {"1"};
  EpisodeValidator validator(lists);
  ASSERT_TRUE(validator.AddField("SEX", "Sex", false));
  ASSERT_TRUE(validator.AddField("SEX", "Sex", false, "1"));
  // The refused registration must add no check, which the count of two errors below confirms.
  EXPECT_FALSE(validator.AddField("SEX", "Missing", false, "1"));

  // The first registration keeps "7" (no default), so the second reports it too.
  DataRecord record = Record({{"SEX", "7"}});
  EXPECT_FALSE(validator.Validate(record));
  ASSERT_EQ(record.errors.size(), 2u);
  EXPECT_EQ(record.errors[0].text(), "7");
  EXPECT_EQ(record.errors[1].text(), "7");
  EXPECT_EQ(record.errors[1].field(), "SEX");
  // The second registration reports "7" before it writes its default, so the replacement shows
  // here and not in either error text.
  EXPECT_EQ(*record.FindItem("SEX"), "1");
}

// Items an earlier stage added empty are only read: checking them makes no
// value node, so the shared empty value is still what they read afterwards.
TEST(EpisodeValidatorNodes, BlankItemsAddedEmptyStayShared) {
  ValidationLists lists;
  lists["Sex"] = {"1"};
  lists["Codes"] = {"A"};
  EpisodeValidator validator(lists);
  // Accepts the blank silently and must not fill in its default "1", as a blank is not an invalid
  // value.
  ASSERT_TRUE(validator.AddField("SEX", "Sex", true, "1"));
  // The same field with blanks refused. This is the single error expected, since the array
  // registered next is present, though empty, and passes.
  ASSERT_TRUE(validator.AddField("SEX", "Sex", false, "1"));
  ASSERT_TRUE(validator.AddField("Procedure", "Codes", false, "A"));

  DataRecord record;
  record.AddEmptyItem("SEX");
  record.AddEmptyArray("Procedure");
  // The pointers are taken through a const view, so the look-up itself cannot alter the record
  // before validation runs.
  const std::string* sex = std::as_const(record).FindItem("SEX");
  const StringList* procedures = std::as_const(record).FindArray("Procedure");
  EXPECT_FALSE(validator.Validate(record));
  ASSERT_EQ(record.errors.size(), 1u);
  EXPECT_EQ(record.errors[0].messageId, kMsgBlank);
  // Compares addresses, not texts: an empty string written anew would read the same but live
  // elsewhere.
  EXPECT_EQ(std::as_const(record).FindItem("SEX"), sex);
  EXPECT_EQ(std::as_const(record).FindArray("Procedure"), procedures);
}

}  // namespace
}  // namespace tarrow
