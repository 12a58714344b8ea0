/*
 * Adds one unbundled HRG to a consultation when its treatment function has a row whose rules pass.
 * Run needs a successful Initialise, since it uses the table and context pointers directly, and
 * each early return leaves the list of unbundled HRGs as it was.
 */
#include "modes/other/NacPalliativeStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/apc/UnbundledStage.h"

namespace tarrow {

InitStatus NacPalliativeStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  treatmentFunctions_ = RequireTriggerSet(data, "USPC2", "TRETSPEF", status);
  return status;
}

void NacPalliativeStage::Run(DataRecord& record) const {
  const std::string& treatmentFunction = record.FindOrAddItem(item::kTRETSPEF);
  auto found = treatmentFunctions_->find(treatmentFunction);
  TraceLookup(record, "USPC2", "TRETSPEF", treatmentFunction,
              found == treatmentFunctions_->end() ? nullptr : &found->second);
  if (found == treatmentFunctions_->end()) return;
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, found->second, match, false)) return;
  // A "UZ99" row stands for "no unbundled HRG".
  if (match.entry->hrg == "UZ99") return;
  // With an HRG of "SD01A" and a day text of "3", the entry added is "SD01A*3".
  record.FindOrAddArray(item::kUnbundledHRG).push_back(match.entry->hrg + "*" + DayCountText(record, item::kSPCDAYS));
}

}  // namespace tarrow
