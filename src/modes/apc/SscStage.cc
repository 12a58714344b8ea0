#include "modes/apc/SscStage.h"

namespace tarrow {

bool SscStage::Initialise(const ReferenceData&, const TriggerContext&) { return false; }

bool SscStage::Run(DataRecord&) const { return false; }

}  // namespace tarrow
