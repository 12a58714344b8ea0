// Assigns the programme budgeting category of an episode (from its first
// diagnosis) or of a spell (from its primary diagnosis), with "PBC02U1" when
// nothing applies. A category already in the record is kept. Holds pointers
// into ReferenceData and to the trigger context.
#pragma once

#include <string>

#include "engine/TriggerContext.h"
#include "engine/TriggerLookup.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class PbcStage {
 public:
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context);
  // Both runs return false when there was no diagnosis to look up.
  bool RunEpisode(DataRecord& episode) const;
  bool RunSpell(DataRecord& spell) const;

 private:
  void Assign(DataRecord& record, const std::string& diagnosis) const;

  const TriggerContext* context_ = nullptr;
  TriggerLookup diagnoses_;
};

}  // namespace tarrow
