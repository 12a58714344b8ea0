#include "modes/other/NACProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool NACProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool NACProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
