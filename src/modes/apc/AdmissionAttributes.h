// Derives the age band and admission type items that the spell grouping
// rules read, from the record's age and admission method.
#pragma once

#include "plugin/DataRecord.h"

namespace tarrow {

void ComputeAdmissionAttributes(DataRecord& record);

}  // namespace tarrow
