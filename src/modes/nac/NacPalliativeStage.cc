/*
 * Looks up the treatment function and appends at most one entry per run to "UnbundledHRG", behind
 * those the unbundled stage left there.
 */
#include "modes/nac/NacPalliativeStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/UnbundledStage.h"

namespace tarrow {

InitStatus NacPalliativeStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  treatmentFunctions_.Require(data, "USPC2", "TRETSPEF", status);
  return status;
}

void NacPalliativeStage::Run(DataRecord& record) const {
  const std::string& treatmentFunction = record.ReadOrAddEmptyItem(item::kTRETSPEF);
  const TriggerEntry* entry =
      treatmentFunctions_.Select(*context_, record, treatmentFunction, DominantProcedure::kCounted);
  // A "UZ99" row stands for "no unbundled HRG".
  if (entry == nullptr || entry->hrg == "UZ99") return;
  // The HRG and the day text are joined by an asterisk: "AB01Z" with the text "3" becomes
  // "AB01Z*3".
  record.FindOrAddArray(item::kUnbundledHRG).push_back(std::string(entry->hrg) + "*" + DayCountText(record, item::kSPCDAYS));
}

}  // namespace tarrow
