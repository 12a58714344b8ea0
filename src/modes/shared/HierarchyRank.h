// Choosing the dominant code of a list by a valued hierarchy list: the
// highest value wins, the earliest code on ties, and codes the hierarchy does
// not hold, or holds at -1 or below, never win.
#pragma once

#include <cstdint>

#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

// The 0-based position of the dominant code, or -1 when no code counts.
int32_t DominantPosition(const StringList& codes, const ListMap& hierarchy);

}  // namespace tarrow
