#include "modes/apc/APCProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool APCProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool APCProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
