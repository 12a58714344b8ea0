// A grouping mode with chosen field lists and fixed constant slots, for
// tests of the codecs that write a mode's fields without grouping anything.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "modes/IModeProcessor.h"
#include "plugin/ModeRegistry.h"

namespace tarrow::testing {

// Carries the field lists a test hands it into a ModeInfo and groups nothing: Initialise ignores
// the reference data, and Process leaves the spell as it came. The constructor takes over the
// names, points views at their characters, and builds from those the info that Info() returns by
// reference.
class FakeMode : public IModeProcessor {
 public:
  using Names = std::vector<std::string>;
  FakeMode(const char* name, const char* description, Names inputEpisode, Names outputSpell, Names outputEpisode)
      : inputEpisode_(std::move(inputEpisode)),
        outputSpell_(std::move(outputSpell)),
        outputEpisode_(std::move(outputEpisode)),
        inputEpisodeView_(View(inputEpisode_)),
        outputSpellView_(View(outputSpell_)),
        outputEpisodeView_(View(outputEpisode_)),
        info_{.name = name,
              .description = description,
              .maxEpisodes = 1,
              .spellOutput = SpellOutput::kHidden,
              .inputEpisodeFields = inputEpisodeView_,
              .outputSpellFields = outputSpellView_,
              .outputEpisodeFields = outputEpisodeView_} {}
  // A copied view would still point into the strings of the source object and dangle once that was
  // destroyed.
  FakeMode(const FakeMode&) = delete;
  FakeMode& operator=(const FakeMode&) = delete;

  const ModeInfo& Info() const override { return info_; }
  InitStatus Initialise(const ReferenceData&) override { return InitStatus(); }
  void Process(SpellData&) const override {}

 private:
  // The pointers hold only while `names` lives unchanged, so pass the member, not a constructor
  // argument.
  static std::vector<const char*> View(const Names& names) {
    std::vector<const char*> view;
    for (const std::string& name : names) view.push_back(name.c_str());
    return view;
  }

  // Declaration order sets initialisation order: names, then the views into them, then the info. A
  // view declared above its names would read an unconstructed vector.
  Names inputEpisode_;
  Names outputSpell_;
  Names outputEpisode_;
  std::vector<const char*> inputEpisodeView_;
  std::vector<const char*> outputSpellView_;
  std::vector<const char*> outputEpisodeView_;
  ModeInfo info_;
};

// A registry entry for a mode that prepared.
inline RegisteredMode Prepared(IModeProcessor& mode) { return RegisteredMode{&mode, true, {}}; }

}  // namespace tarrow::testing
