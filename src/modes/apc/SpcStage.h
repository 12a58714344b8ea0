// Finds the specialist palliative care HRG of an admitted episode, from its
// treatment specialty or, when the specialty gives no row, from a fixed key;
// the HRG carries the episode's palliative care day count. Holds pointers
// into ReferenceData and to the mode's trigger context.
#pragma once

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SpcStage {
 public:
  // The code deletion is accepted for symmetry with UnbundledStage; this
  // stage deletes nothing.
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic& deleteLogic);
  void Run(DataRecord& episode) const;

 private:
  const TriggerContext* context_ = nullptr;
  const TriggerSet* specialty_ = nullptr;
  // The gates of the fixed key "SPC3"; null when the set lacks the key.
  const GateList* spcGates_ = nullptr;
};

}  // namespace tarrow
