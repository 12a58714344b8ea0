/*
 * Appends to the record's BP list the code found under the HRG it already holds, so the grouping
 * must be finished first.
 */
#include "modes/apc/BpStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

InitStatus BpStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  hrgs_.Require(data, "ABP1", "HRG7", status);
  return status;
}

void BpStage::Run(DataRecord& record) const {
  const std::string& hrg = record.FindOrAddItem(item::kHRG);
  if (hrg.empty()) return;
  SetGateTrigger(record, "HRG7", 0);
  if (const TriggerEntry* entry = hrgs_.Select(*context_, record, hrg, DominantProcedure::kCounted)) {
    // The list is created only on a match, and a second run would append again.
    record.FindOrAddArray(item::kBP).emplace_back(entry->hrg);
  }
}

}  // namespace tarrow
