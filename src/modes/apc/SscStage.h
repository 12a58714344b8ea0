// Collects the specialised service codes of an episode or spell: every
// distinct code that its primary diagnosis and its procedures trigger, in the
// order found. Holds pointers into ReferenceData and to the trigger context.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SscStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  void Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const TriggerSet* diagnoses_ = nullptr;
  const TriggerSet* procedures_ = nullptr;
};

}  // namespace tarrow
