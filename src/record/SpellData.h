// Everything one request carries, as a mode receives it: the spell record,
// the episode records in request order, the record whose items are written as
// the spell's output, and (admitted care only) the episode behind each element
// of the assembled spell procedure list. Lives for one request; the pointers
// point into the same bundle, so `episodes` is not resized once filled.
//
// The records the decoder builds take their table entries and lists from
// `arena`, which starts in a block inside the bundle and is released as a
// whole with it: a request's many small items cost no heap call each. It is
// declared before the records so that it outlives them.
#pragma once

#include <cstddef>
#include <vector>

#include "record/DataRecord.h"
#include "record/RequestArena.h"

namespace tarrow {

struct SpellData {
  SpellData() = default;
  SpellData(const SpellData&) = delete;
  SpellData& operator=(const SpellData&) = delete;

 private:
  alignas(std::max_align_t) std::byte initialBlock_[16 * 1024];

 public:
  RequestArena arena{initialBlock_, sizeof(initialBlock_)};
  DataRecord spell{&arena};
  DataRecord* outputSpell = &spell;
  std::vector<DataRecord> episodes;
  std::vector<DataRecord*> episodeRefs;
};

}  // namespace tarrow
