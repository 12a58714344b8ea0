// Assigns the programme budgeting category of an episode and of a spell,
// from the primary diagnosis, with a fixed fallback when nothing applies.
#pragma once

#include "engine/TriggerContext.h"
#include "plugin/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class PbcStage {
 public:
  bool Initialise(const ReferenceData& data, const TriggerContext& context);
  bool RunEpisode(DataRecord& episode) const;
  bool RunSpell(DataRecord& spell) const;
};

}  // namespace tarrow
