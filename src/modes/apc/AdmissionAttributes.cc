#include "modes/apc/AdmissionAttributes.h"

namespace tarrow {

void ComputeAdmissionAttributes(DataRecord&) {}

}  // namespace tarrow
