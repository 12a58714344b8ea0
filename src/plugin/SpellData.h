// Everything one request carries, as a mode receives it: the spell record,
// the episode records in request order, the record whose items are written as
// the spell's output, and (admitted care only) the episode behind each element
// of the assembled spell procedure list. Lives for one request; the pointers
// point into the same bundle, so `episodes` is not resized once filled.
#pragma once

#include <vector>

#include "plugin/DataRecord.h"

namespace tarrow {

struct SpellData {
  SpellData() = default;
  SpellData(const SpellData&) = delete;
  SpellData& operator=(const SpellData&) = delete;

  DataRecord spell;
  DataRecord* outputSpell = &spell;
  std::vector<DataRecord> episodes;
  std::vector<DataRecord*> episodeRefs;
};

}  // namespace tarrow
