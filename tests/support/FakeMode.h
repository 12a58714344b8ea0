// A grouping mode with chosen field lists and fixed constant slots, for
// tests of the codecs that write a mode's fields without grouping anything.
#pragma once

#include <utility>

#include "modes/IModeProcessor.h"

namespace tarrow::testing {

class FakeMode : public ModeProcessorBase {
 public:
  FakeMode(const char* name, const char* description, FieldList inputEpisode, FieldList outputSpell,
           FieldList outputEpisode)
      : name_(name), description_(description) {
    inputEpisodeFields_ = std::move(inputEpisode);
    outputSpellFields_ = std::move(outputSpell);
    outputEpisodeFields_ = std::move(outputEpisode);
  }
  const char* Name() const override { return name_; }
  const char* Description() const override { return description_; }
  bool Initialise(const ReferenceData&) override { return true; }
  bool Process(SpellData&) override { return true; }
  int32_t MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }

 private:
  const char* name_;
  const char* description_;
};

}  // namespace tarrow::testing
