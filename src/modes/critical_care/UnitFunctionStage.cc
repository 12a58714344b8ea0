/*
 * Looks up a record's unit function in a trigger table and files the HRG of the row selected. Run
 * needs the context and table pointers that Initialise stores. With no table entry or no selected
 * row, it returns without setting an HRG.
 */
#include "modes/critical_care/UnitFunctionStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "record/MessageTable.h"

namespace tarrow {

InitStatus UnitFunctionStage::Initialise(const TriggerContext& context, const ReferenceData& data) {
  context_ = &context;
  InitStatus status;
  unitFunctions_ = RequireTriggerSet(data, "ACC1", "ACC_CCUF", status);
  return status;
}

void UnitFunctionStage::Run(DataRecord& record) const {
  const std::string& unitFunction = record.FindOrAddItem(item::kACC_CCUF);
  auto gates = unitFunctions_->find(unitFunction);
  TraceLookup(record, "ACC1", "ACC_CCUF", unitFunction, gates == unitFunctions_->end() ? nullptr : &gates->second);
  if (gates == unitFunctions_->end()) return;
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, gates->second, match, true)) return;
  record.SetItem(item::kHRG, match.entry->hrg);
  // The HRG is already set here, but ACCProcessor replaces it with "UZ01Z" once the record holds
  // an error.
  if (match.entry->detail == "UZ13") record.errors.emplace_back("ACC_CCUF", unitFunction, kMsgUZ13);
}

}  // namespace tarrow
