#include "modes/apc/SscStage.h"

#include <algorithm>
#include <vector>

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {
namespace {

// Every selected code joins "SSC" once; the array is created with its first code.
void AppendDistinct(DataRecord& record, const std::vector<TriggerMatch>& matches) {
  StringList* codes = nullptr;
  for (const TriggerMatch& match : matches) {
    if (codes == nullptr) codes = &record.FindOrAddArray(item::kSSC);
    if (std::find(codes->begin(), codes->end(), match.entry->hrg) == codes->end()) codes->emplace_back(match.entry->hrg);
  }
}

}  // namespace

InitStatus SscStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  diagnoses_ = RequireTriggerSet(data, "ASSC1", "ICD", status);
  procedures_ = RequireTriggerSet(data, "ASSC1", "OPCS", status);
  return status;
}

void SscStage::Run(DataRecord& record) const {
  std::vector<TriggerMatch> matches;
  std::string& primary = record.FindOrAddItem(item::kPDiag);
  if (primary.empty()) {
    const StringList& diagnoses = record.FindOrAddArray(item::kDiagnosis);
    if (!diagnoses.empty()) primary = diagnoses.front();
  }
  if (!primary.empty()) {
    SetGateTrigger(record, "Diagnosis", 0);
    auto found = diagnoses_->find(primary);
    TraceLookup(record, "ASSC1", "ICD", primary, found == diagnoses_->end() ? nullptr : &found->second, "Diagnosis", 0);
    if (found != diagnoses_->end() && SelectAllTriggers(*context_, record, found->second, matches)) {
      AppendDistinct(record, matches);
    }
  }
  // Only a code with triggers needs the gate on its position; the gate is
  // left on the last position, as a walk that moved it to every code would.
  const StringList& procedures = record.FindOrAddArray(item::kProcedure);
  const int32_t count = static_cast<int32_t>(procedures.size());
  int32_t gate = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (procedures[i].empty()) continue;
    auto found = procedures_->find(procedures[i]);
    if (found == procedures_->end()) continue;
    SetGateTrigger(record, "Procedure", i);
    TraceLookup(record, "ASSC1", "OPCS", procedures[i], &found->second, "Procedure", i);
    gate = i;
    matches.clear();
    if (SelectAllTriggers(*context_, record, found->second, matches)) AppendDistinct(record, matches);
  }
  if (count > 0 && gate != count - 1) SetGateTrigger(record, "Procedure", count - 1);
}

}  // namespace tarrow
