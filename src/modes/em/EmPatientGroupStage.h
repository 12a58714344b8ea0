// Replaces a grouped attendance's HRG by the HRG of its patient group (the
// "AEPatGroup" set under group key "EM"), except when that is the error HRG
// "UZ01Z". Reads the mode's TriggerContext.
#pragma once

#include <string>

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

// The group key of every trigger set the EM mode reads.
inline const std::string kEmGroupKey = "EM";

class EmPatientGroupStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  void Run(DataRecord& episode, std::string& hrg) const;

 private:
  const TriggerContext* context_ = nullptr;
  TriggerLookup patientGroups_;
};

}  // namespace tarrow
