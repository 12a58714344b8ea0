// Proposes the diagnosis-driven candidate HRG of a record from its primary
// diagnosis ("Core1"/"ICD"). A chapter U row records its error code in
// HRG_ERROR and, for UZ01 to UZ04, raises the matching diagnosis error.
#pragma once

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class DiagnosisHrgStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // False only when the record has no diagnosis.
  bool Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  TriggerLookup triggers_;
};

}  // namespace tarrow
