// Builds DiagnosisCC, the diagnosis list that complication rules read: the
// primary diagnosis first, then every later diagnosis except those of the
// primary's three-character category that repeat it or have "9" in the
// fourth place.
#pragma once

#include "record/DataRecord.h"

namespace tarrow {

void BuildDiagnosisCC(DataRecord& record);

}  // namespace tarrow
