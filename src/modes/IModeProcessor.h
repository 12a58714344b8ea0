// One grouping mode. The processor registers every mode under its Name,
// initialises it from the loaded reference data at each preparation and hands
// it one request at a time. The field lists are filled by Initialise and only
// name fields; types come from the field type catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/SpellData.h"

namespace tarrow {

struct ReferenceData;
using FieldList = std::vector<std::string>;

class IModeProcessor {
 public:
  virtual ~IModeProcessor() = default;
  virtual const char* Name() const = 0;
  virtual const char* Description() const = 0;
  // Builds the mode's tables and field lists; false when a reference entry is missing.
  virtual bool Initialise(const ReferenceData& data) = 0;
  // Groups one request in place; false means an internal failure.
  virtual bool Process(SpellData& data) = 0;
  virtual const FieldList& OutputSpellFields() const = 0;
  virtual const FieldList& OutputEpisodeFields() const = 0;
  virtual const FieldList& InputSpellFields() const = 0;
  virtual const FieldList& InputEpisodeFields() const = 0;
  virtual int32_t MaxEpisodes() const = 0;
  virtual bool HideSpellOutput() const = 0;
};

// The four field lists every mode keeps, and their accessors.
class ModeProcessorBase : public IModeProcessor {
 public:
  const FieldList& OutputSpellFields() const override { return outputSpellFields_; }
  const FieldList& OutputEpisodeFields() const override { return outputEpisodeFields_; }
  const FieldList& InputSpellFields() const override { return inputSpellFields_; }
  const FieldList& InputEpisodeFields() const override { return inputEpisodeFields_; }

 protected:
  // Empties the lists; each Initialise starts with this so that a second
  // preparation does not list a field twice.
  void ClearFieldLists() {
    outputSpellFields_.clear();
    outputEpisodeFields_.clear();
    inputSpellFields_.clear();
    inputEpisodeFields_.clear();
  }

  FieldList outputSpellFields_;
  FieldList outputEpisodeFields_;
  FieldList inputSpellFields_;
  FieldList inputEpisodeFields_;
};

}  // namespace tarrow
