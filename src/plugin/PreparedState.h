// What one preparation made: the reference data, the modes initialised from
// it (each keeps pointers into that data), the registry that names them with
// whether each prepared and its typed output fields, and the report of what
// the preparation saw. Built whole by one preparation and only read
// afterwards, by any number of requests at once, until a later preparation
// replaces it.
#pragma once

#include <memory>
#include <vector>

#include "modes/IModeProcessor.h"
#include "plugin/ModeRegistry.h"
#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

struct PreparedState {
  ReferenceData referenceData;
  std::vector<std::unique_ptr<IModeProcessor>> ownedModes;
  // Declared after the modes it points at, so destroyed before them.
  ModeRegistry modes;
  PrepareReport report;
};

}  // namespace tarrow
