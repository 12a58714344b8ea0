// The birth-weight band of a neonatal day, derived from "PerWt" (kilograms,
// at most three digits either side of one decimal point) before the day is
// validated, so that the band can be checked against its validation list.
#pragma once

#include <string>
#include <string_view>

#include "record/DataRecord.h"

namespace tarrow {

// "0001_0999", "1000_1499" or "1500_9999"; the weight text itself when it is
// malformed, not above 0 or 10 kilograms or more.
std::string WeightBand(std::string_view weight);

// Adds "PerWtBand" from "PerWt" unless the record already holds a band;
// nothing when "PerWt" is absent.
void AddWeightBand(DataRecord& day);

}  // namespace tarrow
