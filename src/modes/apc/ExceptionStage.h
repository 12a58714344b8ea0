// Proposes the global exception candidate HRG of a record from the gates of
// "Core5"/"Default"/"0". It sets no trigger position of its own: its rules
// see what the stages before it left. An exception in chapter U makes the
// record fail with a free-text error.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class ExceptionStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  void Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const GateList* gates_ = nullptr;
};

}  // namespace tarrow
