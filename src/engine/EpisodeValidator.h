// Input field validation: a mode registers once which data items must hold
// codes of which validation list, then each record is checked against every
// registration in order, gaining one error per fault.
//
// Registration resolves everything a check needs: the list, the item's slot
// and kind, the name its errors carry. A check is then a small struct of
// pointers and views, and the run on a record only walks them.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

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
  // The checks view texts the validator holds.
  EpisodeValidator(const EpisodeValidator&) = delete;
  EpisodeValidator& operator=(const EpisodeValidator&) = delete;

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

  // A registration resolved: `key` and the views point into texts_.
  struct Check {
    const CodeSet* codes;
    ItemKey key;
    ItemKey scalarErrorField;          // the alias, else the item's name
    std::string_view defaultValue;      // empty when an invalid code stays
    bool array;
    bool allowBlank;
  };

 private:
  std::string_view Keep(const std::string& text);

  const ValidationLists* validationLists_;
  std::vector<Check> checks_;
  std::deque<std::string> texts_;  // a deque never moves its strings, so views of them hold
};

}  // namespace tarrow
