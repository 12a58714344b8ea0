// The core HRG of a consultation, in order of preference: the error HRG, the
// dominant procedure's HRG, an assessment procedure ("X62..."), the default
// gates, and last the first-attendance code. "GroupingMethodFlag" says which.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class NacCoreStage {
 public:
  // Needs "ProcHier", "Core1"/"OPCS" and "Core5"/"Default".
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // Sets "HRG" and "GroupingMethodFlag".
  void Run(DataRecord& record) const;

 private:
  // The assessment procedure's HRG; false when none selects a row.
  bool GroupAssessment(DataRecord& record) const;

  const TriggerContext* context_ = nullptr;
  const ListMap* hierarchy_ = nullptr;
  const TriggerSet* procedures_ = nullptr;
  // The gates of value "0"; null when the default set lacks that value.
  const GateList* defaultGates_ = nullptr;
};

}  // namespace tarrow
