#include "engine/EpisodeValidator.h"

#include "record/FieldTypeCatalogue.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

const std::string& ErrorField(const FieldCheck& check) { return check.alias.empty() ? check.field : check.alias; }

bool ValidateScalar(const FieldCheck& check, DataRecord& record) {
  std::string* value = record.FindItem(check.key());
  if (value != nullptr && !value->empty()) {
    if (check.codes->find(*value) != check.codes->end()) return true;
    record.errors.emplace_back(ErrorField(check), *value, kMsgInvalid);
    if (!check.defaultValue.empty()) *value = check.defaultValue;
    return false;
  }
  if (check.allowBlank) return true;
  // A blank keeps its place in the record and never takes the default.
  if (value == nullptr) record.AddEmptyItem(check.key());
  record.errors.emplace_back(ErrorField(check), std::string(), kMsgBlank);
  return false;
}

// Errors about array elements always carry the item's own name.
bool ValidateArray(const FieldCheck& check, DataRecord& record) {
  StringList* codes = record.FindArray(check.key());
  if (codes == nullptr) {
    if (check.allowBlank) return true;
    record.AddEmptyArray(check.key());
    record.errors.emplace_back(check.field, std::string(), 0, kMsgBlank);
    return false;
  }
  bool valid = true;
  for (size_t i = 0; i < codes->size(); ++i) {
    std::string& code = (*codes)[i];
    if (check.allowBlank && code.empty()) continue;
    if (check.codes->find(code) != check.codes->end()) continue;
    valid = false;
    record.errors.emplace_back(check.field, code, static_cast<int32_t>(i), kMsgInvalid);
    if (!check.defaultValue.empty()) code = check.defaultValue;
  }
  return valid;
}

}  // namespace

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
  auto list = validationLists_->find(listName);
  if (list == validationLists_->end()) return false;
  checks_.push_back(FieldCheck{field, &list->second, allowBlank, FieldType(field), defaultValue, alias, ItemKey::Of(field).slot});
  return true;
}

void EpisodeValidator::AddFields(std::span<const FieldRegistration> registrations) {
  for (const FieldRegistration& r : registrations) AddField(r.field, r.list, r.allowBlank, r.defaultValue, r.alias);
}

bool EpisodeValidator::Validate(DataRecord& record) const {
  bool valid = true;
  for (const FieldCheck& check : checks_) {
    switch (check.itemKind) {
      case kFieldScalar:
        valid = ValidateScalar(check, record) && valid;
        break;
      case kFieldArray:
        valid = ValidateArray(check, record) && valid;
        break;
      default:
        break;  // a name the catalogue does not know is not checked
    }
  }
  return valid;
}

}  // namespace tarrow
