// Finds the unbundled HRGs of an admitted episode: the procedures that carry
// an HRG of their own on top of the episode's core HRG, the specialty-based
// HRG and the day-counted rehabilitation HRGs. Each matched code is removed
// from the episode's procedure list so that later stages do not see it again.
#pragma once

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "plugin/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class UnbundledStage {
 public:
  bool Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic& deleteLogic);
  // False when an unbundled "UZ01Z" was selected, or when not initialised.
  bool Run(DataRecord& episode) const;
};

}  // namespace tarrow
