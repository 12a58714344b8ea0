/*
 * Turns the first diagnosis into a candidate in DiagHRG, which PrecedenceStage later weighs
 * against the other three. A chapter U row also leaves its detail in HRG_ERROR, and some of those
 * details add a record error that stops the weighing.
 */
#include "modes/apc/DiagnosisHrgStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// The message of a diagnosis error code; 0 for codes that raise nothing.
int32_t DiagnosisMessage(std::string_view detail) {
  if (detail == "UZ01") return kMsgUZ01;
  if (detail == "UZ02") return kMsgUZ02;
  if (detail == "UZ03") return kMsgUZ03;
  if (detail == "UZ04") return kMsgUZ04;
  return 0;
}

}  // namespace

InitStatus DiagnosisHrgStage::Initialise(const ReferenceData& data, const TriggerContext& context) {
  context_ = &context;
  InitStatus status;
  triggers_.Require(data, "Core1", "ICD", status);
  return status;
}

bool DiagnosisHrgStage::Run(DataRecord& record) const {
  const StringList& diagnoses = record.FindOrAddArray(item::kDiagnosis);
  if (diagnoses.empty()) return false;

  const std::string& primary = diagnoses.front();
  SetGateTrigger(record, "Diagnosis", 0);
  const TriggerEntry* selected =
      triggers_.Select(*context_, record, primary, DominantProcedure::kCounted, "Diagnosis", 0);
  if (selected == nullptr) return true;
  const TriggerEntry& entry = *selected;
  // A candidate that the request or an earlier pass left stands.
  record.AddItem(item::kDiagHRG, std::string(entry.hrg));
  // Tests the row just selected, not the stored item, which may hold an older candidate with
  // another HRG.
  if (entry.hrg.empty() || entry.hrg[0] != 'U') return true;

  record.FindOrAddItem(item::kHRG_ERROR).assign(entry.detail());
  // A U row with any other detail raises no error, so its HRG can still win.
  if (int32_t message = DiagnosisMessage(entry.detail()); message != 0) {
    record.errors.emplace_back("Diagnosis", primary, 0, message);
  }
  return true;
}

}  // namespace tarrow
