// Specialist palliative care of a consultation: its treatment function may
// select an unbundled HRG, counted in the days of "SPCDAYS".
#pragma once

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class NacPalliativeStage {
 public:
  // Needs "USPC2"/"TRETSPEF".
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // Appends the counted HRG to "UnbundledHRG"; a "UZ99" row adds nothing.
  void Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  TriggerLookup treatmentFunctions_;
};

}  // namespace tarrow
