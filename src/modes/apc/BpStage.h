// Sets the best practice code of an episode or spell, keyed by the HRG the
// record was grouped to.
#pragma once

#include "engine/TriggerContext.h"
#include "plugin/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class BpStage {
 public:
  bool Initialise(const ReferenceData& data, const TriggerContext& context);
  bool Run(DataRecord& record) const;
};

}  // namespace tarrow
