#include "modes/other/EMProcessor.h"

namespace tarrow {

// Not built yet: initialises nothing and reports every request as an internal failure.
bool EMProcessor::Initialise(const ReferenceData&) {
  ClearFieldLists();
  return true;
}

bool EMProcessor::Process(SpellData&) { return false; }

}  // namespace tarrow
