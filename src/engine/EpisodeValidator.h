// Input field validation: a mode registers once which data items must hold
// codes of which validation list, then each record is checked against every
// registration in order, gaining one error per fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

struct FieldCheck {
  std::string field;
  const CodeSet* codes = nullptr;
  bool allowBlank = false;
  int32_t itemKind = 0;
  std::string defaultValue;
  std::string alias;
  int32_t slot = -1;  // `field` as ItemKey::Of resolves it

  ItemKey key() const { return ItemKey{slot, field}; }
};

// One registration as a mode lists it: the item, its validation list,
// whether a blank passes, the value an invalid code is replaced by (none when
// empty), and the name its scalar errors carry when it is not the item's own.
struct FieldRegistration {
  const char* field;
  const char* list;
  bool allowBlank;
  const char* defaultValue = "";
  const char* alias = "";
};

class EpisodeValidator {
 public:
  explicit EpisodeValidator(const ValidationLists& validationLists);

  // Registers a check; false (and nothing registered) when the list is missing.
  bool AddField(const std::string& field, const std::string& listName, bool allowBlank);
  bool AddField(const std::string& field, const std::string& listName, bool allowBlank,
                const std::string& defaultValue);
  bool AddField(const std::string& field, const std::string& listName, bool allowBlank,
                const std::string& defaultValue, const std::string& alias);

  // Registers each in order; a registration whose list is missing checks nothing.
  void AddFields(std::span<const FieldRegistration> registrations);

  // Checks every registration; true when no error was appended.
  bool Validate(DataRecord& record) const;

 private:
  const ValidationLists* validationLists_;
  std::vector<FieldCheck> checks_;
};

}  // namespace tarrow
