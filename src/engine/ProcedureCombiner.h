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
  bool Init(const CodeDeleteLogic& deleter, const TriggerContext& context, const ReferenceData& data);
  bool ready() const { return ready_; }

  // The combination pass over "Procedure"; false only when not ready.
  bool Apply(DataRecord& record) const;

 private:
  bool ready_ = false;
  const ListMap* siteList_ = nullptr;
  const ListMap* approachList_ = nullptr;
  const TriggerContext* context_ = nullptr;
  const CombinationTable* combinations_ = nullptr;
  const CodeDeleteLogic* deleter_ = nullptr;
};

}  // namespace tarrow
