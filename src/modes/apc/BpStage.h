// Adds the best practice codes of the record that reports a spell, keyed by
// the HRG it was grouped to. Holds pointers into ReferenceData and to the
// trigger context.
#pragma once

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class BpStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  void Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  TriggerLookup hrgs_;
};

}  // namespace tarrow
