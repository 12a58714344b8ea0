// Proposes the trauma candidate HRG of a record. The primary diagnosis must
// select a "Core4"/"ICD" row; the procedure highest in "MTPH" then refines
// the candidate through "Core4"/"OPCS" when it selects a row of its own.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class TraumaStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // True when a trauma candidate was set.
  bool Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const TriggerSet* diagnosisTriggers_ = nullptr;
  const TriggerSet* procedureTriggers_ = nullptr;
  const ListMap* hierarchy_ = nullptr;
};

}  // namespace tarrow
