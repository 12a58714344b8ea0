/*
 * Puts the saved procedure codes back into the record, then fills or clears "ALT_HRG" from the
 * main specialty. Run relies on the copy made before combination.
 */
#include "modes/nac/NacAlternativeHrgStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/ErrorHrg.h"

namespace tarrow {

InitStatus NacAlternativeHrgStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  specialties_ = RequireTriggerSet(data, "Core6", "MAINSPEF", status);
  return status;
}

bool NacAlternativeHrgStage::Run(DataRecord& record) const {
  // Done ahead of the error check, so that a failed record gets its codes back too.
  record.FindOrAddArray(item::kProcedure) = record.FindOrAddArray(item::kProcedureOld);
  std::string& alternative = record.FindOrAddItem(item::kALT_HRG);
  if (!record.errors.empty()) {
    alternative.clear();
    return false;
  }
  const std::string& specialty = record.FindOrAddItem(item::kMAINSPEF);
  auto found = specialties_->find(specialty);
  TraceLookup(record, "Core6", "MAINSPEF", specialty, found == specialties_->end() ? nullptr : &found->second);
  TriggerMatch match;
  // The order matters: match.entry is read only once a specialty was found and a row selected.
  if (found == specialties_->end() ||
      !SelectTrigger(*context_, record, found->second, match, DominantProcedure::kCounted) ||
      match.entry->hrg == kErrorHrg) {
    alternative.clear();
    return false;
  }
  alternative = match.entry->hrg;
  return true;
}

}  // namespace tarrow
