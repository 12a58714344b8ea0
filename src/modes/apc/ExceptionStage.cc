/*
 * Runs one fixed gate list and stores the HRG of the row it selects in ExceptHRG for
 * PrecedenceStage to weigh.
 */
#include "modes/apc/ExceptionStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

InitStatus ExceptionStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  gates_ = RequireGates(data, "Core5", "Default", "0", status);
  return status;
}

void ExceptionStage::Run(DataRecord& record) const {
  TraceLookup(record, "Core5", "Default", "0", gates_);
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, *gates_, match, DominantProcedure::kCounted)) return;
  const std::string_view hrg = match.entry->hrg;
  // Any record error makes PrecedenceStage ignore all candidates, so this one is stored but cannot
  // win.
  if (!hrg.empty() && hrg[0] == 'U') record.errors.emplace_back("EPISODE", "Global exception grouped to chaper U");
  record.FindOrAddItem(item::kExceptHRG).assign(hrg);
}

}  // namespace tarrow
