// Merges procedure codes that the combination table lists into their
// replacement code, emptying the codes that the combination's rule names.
#pragma once

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class ProcedureCombiner {
 public:
  // Keeps references to the mode's deleter and context and to the combinations.
  void Init(const CodeDeleteLogic& deleter, const TriggerContext& context, const ReferenceData& data);

  // The combination pass over "Procedure".
  void Apply(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  const CombinationTable* combinations_ = nullptr;
  const CodeDeleteLogic* deleter_ = nullptr;
};

}  // namespace tarrow
