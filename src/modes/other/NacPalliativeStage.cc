#include "modes/other/NacPalliativeStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/apc/UnbundledStage.h"

namespace tarrow {

bool NacPalliativeStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  treatmentFunctions_ = data.FindTriggerSet("USPC2", "TRETSPEF");
  return treatmentFunctions_ != nullptr;
}

void NacPalliativeStage::Run(DataRecord& record) const {
  if (treatmentFunctions_ == nullptr) return;
  const std::string& treatmentFunction = record.Item("TRETSPEF");
  auto found = treatmentFunctions_->find(treatmentFunction);
  TraceLookup(record, "USPC2", "TRETSPEF", treatmentFunction,
              found == treatmentFunctions_->end() ? nullptr : &found->second);
  if (found == treatmentFunctions_->end()) return;
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, found->second, match, false)) return;
  // A "UZ99" row stands for "no unbundled HRG".
  if (match.entry->hrg == "UZ99") return;
  record.Array("UnbundledHRG").push_back(match.entry->hrg + "*" + DayCountText(record, "SPCDAYS"));
}

}  // namespace tarrow
