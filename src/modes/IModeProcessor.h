// One grouping mode. The processor registers every mode under the name in
// its ModeInfo, initialises it from the loaded reference data at each
// preparation and hands it each request, one request per call, but only
// when its last Initialise was ok: a mode that did not prepare is never
// asked to group.
#pragma once

#include <cstdint>
#include <span>

#include "record/SpellData.h"
#include "refdata/InitStatus.h"

namespace tarrow {

struct ReferenceData;
// Field names only; a field's type comes from the field type catalogue.
using FieldList = std::span<const char* const>;

// Whether the host shows the spell part of a mode's answers ("HideSpellOutput").
enum class SpellOutput : bool { kShown = false, kHidden = true };

// The fixed facts of a mode: what the schema announces and what the
// response writes. No mode declares spell input fields beyond "Id". Modes
// spell them out with designated initialisers.
struct ModeInfo {
  const char* name;         // the registry key and the request's "Group"
  const char* description;
  int32_t maxEpisodes;      // announced to the host; the pipeline does not enforce it
  SpellOutput spellOutput;
  FieldList inputEpisodeFields;
  FieldList outputSpellFields = {};  // none where the spell output is hidden
  FieldList outputEpisodeFields;
  // The spell error a request for this mode gets, before the pipeline's
  // internal error, when the mode did not prepare; null for none.
  const char* notInitialisedMessage = nullptr;
};

class IModeProcessor {
 public:
  virtual ~IModeProcessor() = default;
  virtual const ModeInfo& Info() const = 0;
  // Builds the mode's tables and stages; names the first reference entry missing.
  virtual InitStatus Initialise(const ReferenceData& data) = 0;
  // Groups one request in place. Many threads call it at once on one
  // initialised mode, so it reads the mode's state only and writes `data`
  // only. A mode never fails quietly: a failure is an exception, which the
  // processor answers with its internal error.
  virtual void Process(SpellData& data) const = 0;
};

}  // namespace tarrow
