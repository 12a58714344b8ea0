/*
 * Checks a record's items against lists of allowed codes, in two phases. AddField turns a
 * registration into a Check that refers to a validation list and to the validator's own text
 * store, and Validate then runs the checks in registration order. A failing check appends errors
 * to the record and may write a default over the rejected code, yet still counts as a failure.
 */
#include "engine/EpisodeValidator.h"

#include <utility>

#include "record/FieldTypeCatalogue.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using Check = EpisodeValidator::Check;

// Reads through the const look-up, so an item added empty by an earlier
// stage gets no value node of its own unless a default is written into it.
bool ValidateScalar(const Check& check, DataRecord& record) {
  const std::string* value = std::as_const(record).FindItem(check.key);
  if (value != nullptr && !value->empty()) {
    if (check.codes->find(*value) != check.codes->end()) return true;
    record.errors.emplace_back(check.scalarErrorField, *value, kMsgInvalid);
    // The error is recorded first, while value still reads the rejected code.
    if (!check.defaultValue.empty()) *record.FindItem(check.key) = check.defaultValue;
    return false;
  }
  if (check.allowBlank) return true;
  // A blank keeps its place in the record and never takes the default.
  if (value == nullptr) record.AddEmptyItem(check.key);
  record.errors.emplace_back(check.scalarErrorField, std::string_view(), kMsgBlank);
  return false;
}

// Errors about array elements always carry the item's own name.
bool ValidateArray(const Check& check, DataRecord& record) {
  const StringList* codes = std::as_const(record).FindArray(check.key);
  if (codes == nullptr) {
    if (check.allowBlank) return true;
    record.AddEmptyArray(check.key);
    record.errors.emplace_back(check.key, std::string_view(), 0, kMsgBlank);
    return false;
  }
  bool valid = true;
  for (size_t i = 0; i < codes->size(); ++i) {
    const std::string& code = (*codes)[i];
    // A blank element that is not allowed is looked up like any other code, so unlike a blank
    // scalar it can be replaced by the default.
    if (check.allowBlank && code.empty()) continue;
    if (check.codes->find(code) != check.codes->end()) continue;
    valid = false;
    record.errors.emplace_back(check.key, code, static_cast<int32_t>(i), kMsgInvalid);
    if (!check.defaultValue.empty()) {
      StringList& writable = *record.FindArray(check.key);
      writable[i] = check.defaultValue;
      // Later passes read the list just written, even if the mutable look-up hands back a
      // different one from the const look-up.
      codes = &writable;
    }
  }
  return valid;
}

}  // namespace

// Only the address is kept, and the checks point at lists inside it, so validationLists must
// outlive this object.
EpisodeValidator::EpisodeValidator(const ValidationLists& validationLists) : validationLists_(&validationLists) {}

bool EpisodeValidator::AddField(const std::string& field, const std::string& listName, bool allowBlank) {
  return AddField(field, listName, allowBlank, std::string(), std::string());
}

bool EpisodeValidator::AddField(const std::string& field, const std::string& listName, bool allowBlank,
                                const std::string& defaultValue) {
  return AddField(field, listName, allowBlank, defaultValue, std::string());
}

bool EpisodeValidator::AddField(const std::string& field, const std::string& listName, bool allowBlank,
                                const std::string& defaultValue, const std::string& alias) {
  // The list is tested before the field's kind, so a missing list gives false even for a field
  // that would not be checked.
  auto list = validationLists_->find(listName);
  if (list == validationLists_->end()) return false;
  const int32_t kind = FieldType(field);
  // A name the catalogue does not know is not checked.
  if (kind != kFieldScalar && kind != kFieldArray) return true;
  const std::string_view name = Keep(field);
  const ItemKey key = ItemKey::Of(name);
  checks_.push_back(Check{&list->second, key, alias.empty() ? key : ItemKey::Of(Keep(alias)),
                          defaultValue.empty() ? std::string_view() : Keep(defaultValue), kind == kFieldArray,
                          allowBlank});
  return true;
}

void EpisodeValidator::AddFields(std::span<const FieldRegistration> registrations) {
  for (const FieldRegistration& r : registrations) AddField(r.field, r.list, r.allowBlank, r.defaultValue, r.alias);
}

bool EpisodeValidator::Validate(DataRecord& record) const {
  bool valid = true;
  for (const Check& check : checks_) {
    // The check stands left of && so that it runs even after an earlier failure; the other order
    // would skip it and lose its errors.
    valid = (check.array ? ValidateArray(check, record) : ValidateScalar(check, record)) && valid;
  }
  return valid;
}

// A copy is needed because AddFields passes temporary strings built from char pointers, which are
// gone once AddField returns.
std::string_view EpisodeValidator::Keep(const std::string& text) { return texts_.emplace_back(text); }

}  // namespace tarrow
