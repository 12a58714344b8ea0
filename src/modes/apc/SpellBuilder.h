// Builds the items of a multi-episode admitted spell from its episodes: picks
// the dominant episode, takes its clinical items, cleans the diagnosis list
// and totals the durations.
#pragma once

#include "plugin/SpellData.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SpellBuilder {
 public:
  bool Initialise(const ReferenceData& data);
  bool Run(SpellData& data) const;
};

}  // namespace tarrow
