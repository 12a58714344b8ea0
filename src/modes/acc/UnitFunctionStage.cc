/*
 * Selects a trigger row by the period's unit function code and writes its HRG; Initialise must
 * come before Run, which dereferences the stored context.
 */
#include "modes/acc/UnitFunctionStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "record/MessageTable.h"

namespace tarrow {

InitStatus UnitFunctionStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  unitFunctions_.Require(data, "ACC1", "ACC_CCUF", status);
  return status;
}

void UnitFunctionStage::Run(DataRecord& record) const {
  const std::string& unitFunction = record.FindOrAddItem(item::kACC_CCUF);
  const TriggerEntry* entry = unitFunctions_.Select(*context_, record, unitFunction, DominantProcedure::kPassedOver);
  if (entry == nullptr) return;
  // Written before the "UZ13" test, so such a row leaves both its HRG and an error.
  record.FindOrAddItem(item::kHRG).assign(entry->hrg);
  if (entry->detail() == "UZ13") record.errors.emplace_back("ACC_CCUF", unitFunction, kMsgUZ13);
}

}  // namespace tarrow
