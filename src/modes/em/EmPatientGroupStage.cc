/*
 * Overwrites the caller's HRG with the one its "AEPatGroup" value selects, and leaves it alone
 * when no row is selected. Initialise must come first, because Run reads the context and the
 * lookup bound there.
 */
#include "modes/em/EmPatientGroupStage.h"

#include "modes/shared/ErrorHrg.h"

namespace tarrow {

InitStatus EmPatientGroupStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  patientGroups_.Require(data, kEmGroupKey.c_str(), "AEPatGroup", status);
  return status;
}

void EmPatientGroupStage::Run(DataRecord& episode, std::string& hrg) const {
  const std::string& group = episode.FindOrAddItem(item::kAEPatGroup);
  const TriggerEntry* entry = patientGroups_.Select(*context_, episode, group, DominantProcedure::kCounted);
  // A patient group never turns a grouped attendance into an error.
  if (entry != nullptr && entry->hrg != kErrorHrg) hrg = entry->hrg;
}

}  // namespace tarrow
