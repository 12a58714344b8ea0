#include "modes/critical_care/PCCProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool PCCProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool PCCProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
