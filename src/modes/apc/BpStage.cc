#include "modes/apc/BpStage.h"

namespace tarrow {

bool BpStage::Initialise(const ReferenceData&, const TriggerContext&) { return false; }

bool BpStage::Run(DataRecord&) const { return false; }

}  // namespace tarrow
