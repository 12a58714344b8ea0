// The adult critical care grouping step: the period's unit function code
// ("ACC_CCUF") keys the trigger set "ACC_CCUF" of group "ACC1", and the first
// row whose rules pass gives the HRG. Keeps non-owning pointers into the
// reference data and nothing per request.
#pragma once

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class UnitFunctionStage {
 public:
  // Needs the "ACC1"/"ACC_CCUF" trigger set.
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);

  // Sets "HRG" from the selected row; a row marked "UZ13" also reports the
  // grouping error on "ACC_CCUF". Leaves the record alone when nothing matches.
  void Run(DataRecord& record) const;

 private:
  const TriggerContext* context_ = nullptr;
  TriggerLookup unitFunctions_;
};

}  // namespace tarrow
