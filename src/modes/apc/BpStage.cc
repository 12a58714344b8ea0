#include "modes/apc/BpStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

bool BpStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  hrgs_ = data.FindTriggerSet("ABP1", "HRG7");
  ready_ = hrgs_ != nullptr;
  return ready_;
}

bool BpStage::Run(DataRecord& record) const {
  if (!ready_) return false;
  const std::string& hrg = record.Item("HRG");
  if (hrg.empty()) return true;
  SetGateTrigger(record, "HRG7", 0);
  auto found = hrgs_->find(hrg);
  TraceLookup(record, "ABP1", "HRG7", hrg, found == hrgs_->end() ? nullptr : &found->second);
  TriggerMatch match;
  if (found != hrgs_->end() && SelectTrigger(*context_, record, found->second, match, false)) {
    record.Array("BP").push_back(match.entry->hrg);
  }
  return true;
}

}  // namespace tarrow
