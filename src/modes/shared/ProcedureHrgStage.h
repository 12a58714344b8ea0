// Proposes the procedure-driven candidate HRG of a record. The dominant
// procedure is the one highest in the "ProcHier" hierarchy; it becomes DGVP
// and is looked up in the procedure trigger set of "Core1", with rules that
// pass over DGVP once. Error rows raise the UZ05/UZ06 procedure errors at the
// dominant procedure's own position.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class ProcedureHrgStage {
 public:
  // Needs "Core1"/"OPCS" and the list "ProcHier".
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // False when no procedure selects a row.
  bool Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const ListMap* hierarchy_ = nullptr;
  const TriggerSet* triggers_ = nullptr;
};

}  // namespace tarrow
