/*
 * Sets a record's trauma HRG in two passes: the leading diagnosis decides whether there is one,
 * then the dominant procedure may overwrite it. Run's result therefore depends on the diagnosis
 * alone. Initialise must come first, as Run reads through the pointers it stores, and the context
 * must outlive the stage.
 */
#include "modes/apc/TraumaStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/HierarchyRank.h"

namespace tarrow {

InitStatus TraumaStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  diagnosisTriggers_ = RequireTriggerSet(data, "Core4", "ICD", status);
  procedureTriggers_ = RequireTriggerSet(data, "Core4", "OPCS", status);
  hierarchy_ = RequireList(data, "MTPH", status);
  return status;
}

bool TraumaStage::Run(DataRecord& record) const {
  const StringList& diagnoses = record.FindOrAddArray(item::kDiagnosis);
  if (diagnoses.empty()) return false;

  auto diagnosisGates = diagnosisTriggers_->find(diagnoses.front());
  SetGateTrigger(record, "Diagnosis", 0);
  TraceLookup(record, "Core4", "ICD", diagnoses.front(),
              diagnosisGates == diagnosisTriggers_->end() ? nullptr : &diagnosisGates->second, "Diagnosis", 0);
  TriggerMatch match;
  if (diagnosisGates == diagnosisTriggers_->end() ||
      !SelectTrigger(*context_, record, diagnosisGates->second, match, DominantProcedure::kCounted)) {
    return false;
  }
  // Written before any procedure is examined, so this HRG stands when no procedure is dominant, or
  // the dominant one has no triggers or selects no row.
  record.FindOrAddItem(item::kTraumaHRG).assign(match.entry->hrg);

  const StringList& procedures = record.FindOrAddArray(item::kProcedure);
  const int32_t position = DominantPosition(procedures, *hierarchy_);
  if (position < 0) return true;

  const std::string& dominant = procedures[static_cast<size_t>(position)];
  // Filed before the lookup, so the item can name a procedure that had no part in the HRG.
  record.SetItem(item::kDomTraumaProcedure, dominant);
  SetGateTrigger(record, "Procedure", position);
  auto procedureGates = procedureTriggers_->find(dominant);
  TraceLookup(record, "Core4", "OPCS", dominant,
              procedureGates == procedureTriggers_->end() ? nullptr : &procedureGates->second, "Procedure", position);
  if (procedureGates != procedureTriggers_->end() &&
      SelectTrigger(*context_, record, procedureGates->second, match, DominantProcedure::kCounted)) {
    record.FindOrAddItem(item::kTraumaHRG).assign(match.entry->hrg);
  }
  return true;
}

}  // namespace tarrow
