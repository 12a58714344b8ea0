#include "modes/apc/SscStage.h"

#include <algorithm>
#include <vector>

#include "engine/TriggerSelector.h"

namespace tarrow {
namespace {

// Every selected code joins "SSC" once; the array is created with its first code.
void AppendDistinct(DataRecord& record, const std::vector<TriggerMatch>& matches) {
  for (const TriggerMatch& match : matches) {
    StringList& codes = record.Array("SSC");
    if (std::find(codes.begin(), codes.end(), match.entry->hrg) == codes.end()) codes.push_back(match.entry->hrg);
  }
}

}  // namespace

bool SscStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  diagnoses_ = data.FindTriggerSet("ASSC1", "ICD");
  procedures_ = data.FindTriggerSet("ASSC1", "OPCS");
  ready_ = diagnoses_ != nullptr && procedures_ != nullptr;
  return ready_;
}

bool SscStage::Run(DataRecord& record) const {
  if (!ready_) return false;
  std::vector<TriggerMatch> matches;
  std::string& primary = record.Item("PDiag");
  if (primary.empty()) {
    const StringList& diagnoses = record.Array("Diagnosis");
    if (!diagnoses.empty()) primary = diagnoses.front();
  }
  if (!primary.empty()) {
    SetGateTrigger(record, "Diagnosis", 0);
    auto found = diagnoses_->find(primary);
    if (found != diagnoses_->end() && SelectAllTriggers(*context_, record, found->second, matches)) {
      AppendDistinct(record, matches);
    }
  }
  const StringList& procedures = record.Array("Procedure");
  for (size_t i = 0; i < procedures.size(); ++i) {
    SetGateTrigger(record, "Procedure", static_cast<int32_t>(i));
    if (procedures[i].empty()) continue;
    auto found = procedures_->find(procedures[i]);
    if (found == procedures_->end()) continue;
    matches.clear();
    if (SelectAllTriggers(*context_, record, found->second, matches)) AppendDistinct(record, matches);
  }
  return true;
}

}  // namespace tarrow
