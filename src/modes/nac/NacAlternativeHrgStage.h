// The alternative HRG of a consultation, chosen by its main specialty. It
// runs last and also hands the procedure codes back as the request gave them
// (upper-cased), undoing combination and deletion.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class NacAlternativeHrgStage {
 public:
  // Needs "Core6"/"MAINSPEF".
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // Restores "Procedure" and sets "ALT_HRG"; true when an alternative HRG was found.
  bool Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const TriggerSet* specialties_ = nullptr;
};

}  // namespace tarrow
