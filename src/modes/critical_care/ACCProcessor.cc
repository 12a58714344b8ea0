#include "modes/critical_care/ACCProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool ACCProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool ACCProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
