/*
 * Writes the core HRG together with a flag for its source: "P" for a procedure, "G" for a default
 * gate, "O" for the attendance code. Run returns at the first source that yields an HRG, and takes
 * the dominant procedure's HRG from the record, so ProcedureHrgStage must have run before it.
 */
#include "modes/nac/NacCoreStage.h"

#include <string_view>

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/ErrorHrg.h"

namespace tarrow {

InitStatus NacCoreStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  hierarchy_ = RequireList(data, "ProcHier", status);
  procedures_ = RequireTriggerSet(data, "Core1", "OPCS", status);
  const TriggerSet* defaults = RequireTriggerSet(data, "Core5", "Default", status);
  // Reset first, so that a repeated Initialise that fails or finds no "0" value keeps no pointer
  // into earlier reference data.
  defaultGates_ = nullptr;
  if (!status) return status;
  if (auto found = defaults->find("0"); found != defaults->end()) defaultGates_ = &found->second;
  return status;
}

bool NacCoreStage::GroupAssessment(DataRecord& record) const {
  const StringList& codes = record.FindOrAddArray(item::kProcedure);
  int32_t best = -1;
  size_t chosen = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    // Entries emptied by deletion fail this prefix test as well.
    if (!std::string_view(codes[i]).starts_with("X62")) continue;
    auto ranked = hierarchy_->find(codes[i]);
    // The strict comparison keeps the first of equally ranked codes: ranks 5, 9, 9 choose index 1.
    // A code missing from the hierarchy is passed over.
    if (ranked != hierarchy_->end() && ranked->second > best) {
      best = ranked->second;
      chosen = i;
    }
  }
  if (best < 0) return false;

  auto found = procedures_->find(codes[chosen]);
  TraceLookup(record, "Core1", "OPCS", codes[chosen], found == procedures_->end() ? nullptr : &found->second,
              "Procedure", static_cast<int64_t>(chosen));
  // Only the highest-ranked code gets a try. If it has no "Core1" entry, lower-ranked ones are not
  // looked at and Run goes on to the default gates.
  if (found == procedures_->end()) return false;
  // The trigger position stays where the dominant procedure left it: rules
  // relative to the trigger still look after the dominant procedure.
  TriggerMatch match;
  if (!SelectTrigger(*context_, record, found->second, match, DominantProcedure::kCounted)) return false;
  record.FindOrAddItem(item::kHRG).assign(match.entry->hrg);
  return true;
}

void NacCoreStage::Run(DataRecord& record) const {
  if (!record.errors.empty()) {
    SetErrorHrgAndFlag(record);
    return;
  }
  if (const std::string& procedureHrg = record.FindOrAddItem(item::kProcHRG); !procedureHrg.empty()) {
    record.SetItem(item::kHRG, procedureHrg);
    record.SetItem(item::kGroupingMethodFlag, "P");
    return;
  }
  if (GroupAssessment(record)) {
    record.SetItem(item::kGroupingMethodFlag, "P");
    return;
  }
  TriggerMatch match;
  TraceLookup(record, "Core5", "Default", "0", defaultGates_);
  if (defaultGates_ != nullptr &&
      SelectTrigger(*context_, record, *defaultGates_, match, DominantProcedure::kCounted)) {
    record.FindOrAddItem(item::kHRG).assign(match.entry->hrg);
    record.SetItem(item::kGroupingMethodFlag, "G");
    return;
  }

  // No procedure and no default gate: the kind of attendance decides.
  const std::string& firstAttendance = record.FindOrAddItem(item::kFIRSTATT);
  // Stands for every value other than "1", "3" and "4", an empty one included, so this last source
  // yields an HRG in each case.
  const char* hrg = "WF01A";
  if (firstAttendance == "3") {
    hrg = "WF01D";
  } else if (firstAttendance == "4") {
    hrg = "WF01C";
  } else if (firstAttendance == "1") {
    hrg = "WF01B";
  }
  record.SetItem(item::kHRG, hrg);
  record.SetItem(item::kGroupingMethodFlag, "O");
}

}  // namespace tarrow
