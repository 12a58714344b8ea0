// Collects the specialised service codes of an episode or spell: every
// distinct code that its primary diagnosis and its procedures trigger.
#pragma once

#include "engine/TriggerContext.h"
#include "plugin/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SscStage {
 public:
  bool Initialise(const ReferenceData& data, const TriggerContext& context);
  bool Run(DataRecord& record) const;
};

}  // namespace tarrow
