// Derives the age band ("AgeType") and admission type ("AdmiType",
// "AdmiTypeNE") items that the spell grouping rules read, from the record's
// "PSSAge", "PSSCLASSPAT" and "ADMIMETH".
#pragma once

#include "record/DataRecord.h"

namespace tarrow {

void ComputeAdmissionAttributes(DataRecord& record);

}  // namespace tarrow
