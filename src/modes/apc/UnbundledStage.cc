/*
 * Both methods return false at once and leave their arguments untouched.
 */
#include "modes/apc/UnbundledStage.h"

namespace tarrow {

bool UnbundledStage::Initialise(const ReferenceData&, const TriggerContext&, const CodeDeleteLogic&) { return false; }

bool UnbundledStage::Run(DataRecord&) const { return false; }

}  // namespace tarrow
