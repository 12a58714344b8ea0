#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

bool LoadReferenceData(ReferenceData&, const std::string&, const std::string&, PrepareReport*) { return false; }

}  // namespace tarrow
