// Finds the specialist palliative care HRG of an admitted episode, from its
// treatment specialty or from its palliative care day count.
#pragma once

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "plugin/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SpcStage {
 public:
  bool Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic& deleteLogic);
  bool Run(DataRecord& episode) const;
};

}  // namespace tarrow
