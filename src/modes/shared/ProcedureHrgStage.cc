#include "modes/shared/ProcedureHrgStage.h"

#include <string>

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/HierarchyRank.h"
#include "record/MessageTable.h"

namespace tarrow {

InitStatus ProcedureHrgStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  triggers_ = RequireTriggerSet(data, "Core1", "OPCS", status);
  hierarchy_ = RequireList(data, "ProcHier", status);
  return status;
}

bool ProcedureHrgStage::Run(DataRecord& record) const {
  const StringList& procedures = record.FindOrAddArray(item::kProcedure);
  if (procedures.empty()) return false;

  const int32_t position = DominantPosition(procedures, *hierarchy_);
  if (position < 0) return false;

  const std::string& dominant = procedures[static_cast<size_t>(position)];
  auto gates = triggers_->find(dominant);
  record.SetItem(item::kDGVP, dominant);
  SetGateTrigger(record, "Procedure", position);
  TraceLookup(record, "Core1", "OPCS", dominant, gates == triggers_->end() ? nullptr : &gates->second, "Procedure",
              position);
  if (gates == triggers_->end()) return false;

  TriggerMatch match;
  if (!SelectTrigger(*context_, record, gates->second, match, DominantProcedure::kPassedOver)) return false;
  const TriggerEntry& entry = *match.entry;
  record.FindOrAddItem(item::kProcHRG).assign(entry.hrg);

  // Either field starting with "U" marks an error row.
  const bool errorRow = (!entry.hrg.empty() && entry.hrg[0] == 'U') || (!entry.detail().empty() && entry.detail()[0] == 'U');
  if (!errorRow) return true;
  if (entry.detail() == "UZ05") {
    record.errors.emplace_back("Procedure", dominant, position, kMsgUZ05);
  } else if (entry.detail() == "UZ06") {
    record.errors.emplace_back("Procedure", dominant, position, kMsgUZ06);
  }
  return true;
}

}  // namespace tarrow
