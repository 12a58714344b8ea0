#include "modes/other/RenalProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool RenalProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool RenalProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
