#include "modes/apc/ExceptionStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

bool ExceptionStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  gates_ = data.FindGates("Core5", "Default", "0");
  return gates_ != nullptr;
}

bool ExceptionStage::Run(DataRecord& record) const {
  if (gates_ == nullptr) return false;
  TraceLookup(record, "Core5", "Default", "0", gates_);
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, *gates_, match, false)) return true;
  const std::string& hrg = match.entry->hrg;
  if (!hrg.empty() && hrg[0] == 'U') record.errors.emplace_back("EPISODE", "Global exception grouped to chaper U");
  record.SetItem("ExceptHRG", hrg);
  return true;
}

}  // namespace tarrow
