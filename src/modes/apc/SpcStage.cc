#include "modes/apc/SpcStage.h"

namespace tarrow {

bool SpcStage::Initialise(const ReferenceData&, const TriggerContext&, const CodeDeleteLogic&) { return false; }

bool SpcStage::Run(DataRecord&) const { return false; }

}  // namespace tarrow
