#include "modes/apc/BpStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

InitStatus BpStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  hrgs_ = RequireTriggerSet(data, "ABP1", "HRG7", status);
  return status;
}

void BpStage::Run(DataRecord& record) const {
  const std::string& hrg = record.FindOrAddItem(item::kHRG);
  if (hrg.empty()) return;
  SetGateTrigger(record, "HRG7", 0);
  auto found = hrgs_->find(hrg);
  TraceLookup(record, "ABP1", "HRG7", hrg, found == hrgs_->end() ? nullptr : &found->second);
  TriggerMatch match;
  if (found != hrgs_->end() && SelectTrigger(*context_, record, found->second, match, false)) {
    record.FindOrAddArray(item::kBP).push_back(match.entry->hrg);
  }
}

}  // namespace tarrow
