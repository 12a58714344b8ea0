// One trigger set that a stage looks a single value up in: the look-up is
// noted in the record's trace and the value's gates, when it has any, are
// selected from. The stages that read one set this way share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/TraceStep.h"
#include "engine/TriggerContext.h"
#include "engine/TriggerSelector.h"
#include "record/DataRecord.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class TriggerLookup {
 public:
  // Resolves set `setName` of group `groupKey`; the names must outlive the
  // look-up (literals). A missing set is named in `status`.
  void Require(const ReferenceData& data, const char* groupKey, const char* setName, InitStatus& status) {
    groupKey_ = groupKey;
    setName_ = setName;
    set_ = RequireTriggerSet(data, groupKey, setName, status);
  }

  // The row selected for `value`, taken from position `position` of array
  // item `field` (none when `field` is empty); null when the value has no
  // gates or no row passes.
  const TriggerEntry* Select(const TriggerContext& context, DataRecord& record, const std::string& value,
                             DominantProcedure dominant, std::string_view field = {}, int64_t position = -1) const {
    auto found = set_->find(value);
    const GateList* gates = found == set_->end() ? nullptr : &found->second;
    TraceLookup(record, groupKey_, setName_, value, gates, field, position);
    TriggerMatch match;
    if (gates == nullptr || !SelectTrigger(context, record, *gates, match, dominant)) return nullptr;
    return match.entry;
  }

 private:
  const TriggerSet* set_ = nullptr;
  std::string_view groupKey_;
  std::string_view setName_;
};

}  // namespace tarrow
