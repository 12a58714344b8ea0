#include "modes/critical_care/NCCProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool NCCProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool NCCProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
