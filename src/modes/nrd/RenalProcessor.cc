/*
 * Looks a renal record's modality up in a trigger set and lets the rules of the matching row
 * choose the HRG. Process walks the records, and GroupEpisode takes each one it does not skip
 * through filling, validation and selection. The record's success flag carries the state:
 * validation sets it, a "UZ14" row clears it, and a false flag ends in the error HRG. Initialise
 * must have succeeded first, because GroupEpisode dereferences the modality table directly.
 */
#include "modes/nrd/RenalProcessor.h"

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/ErrorHrg.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// The three virus statuses are separate items but share one validation list, "RenalBBV".
constexpr FieldRegistration kRegistrations[] = {{"Age", "Age", false},
                                                {"RenalMod", "RenalMod", false},
                                                {"RenalSite", "RenalSite", false},
                                                {"RenalAccess", "RenalAccess", true},
                                                {"HCV", "RenalBBV", true},
                                                {"HBV", "RenalBBV", true},
                                                {"HIV", "RenalBBV", true}};

constexpr const char* kInputEpisodeFields[] = {"RenalMod", "RenalSite", "RenalAccess", "HBV", "HCV", "HIV", "Age"};
constexpr const char* kOutputEpisodeFields[] = {"HRG"};
constexpr ModeInfo kInfo{.name = "NRD",
                         .description = "National Renal Dataset (NRD)",
                         .maxEpisodes = 1,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields,
                         .notInitialisedMessage = "Renal Processor has not been initalised"};

}  // namespace

const ModeInfo& RenalProcessor::Info() const { return kInfo; }

InitStatus RenalProcessor::Initialise(const ReferenceData& data) {
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);

  InitStatus status = PrepareContext(context_, data);
  if (status) modalities_ = RequireTriggerSet(data, "Renal", "RenalMod", status);
  return status;
}

bool RenalProcessor::PrepareEpisode(DataRecord& episode) const {
  // FindOrAddItem() adds an absent item empty, which is what the rules expect to see.
  episode.FindOrAddItem(item::kRenalAccess);
  // Upper-casing comes before Validate, so a lower-case status is checked, and later copied into
  // the virus array, in its upper-case form.
  for (ItemName virus : {item::kHBV, item::kHCV, item::kHIV}) UpperCaseAscii(episode.FindOrAddItem(virus));
  return validator_->Validate(episode);
}

void RenalProcessor::GroupEpisode(DataRecord& episode) const {
  // A failed validation does not stop the lookup below, so a "UZ14" error can still join the
  // record's other faults.
  episode.success = RunStep(episode, "Validation", [&] { return PrepareEpisode(episode); });

  TraceStep scope(episode, "Modality");
  StringList& viruses = episode.FindOrAddArray(item::kRenalBBV);
  // This appends, so a second pass over the same record would leave six entries instead of three.
  for (ItemName virus : {item::kHCV, item::kHBV, item::kHIV}) viruses.push_back(episode.FindOrAddItem(virus));

  const std::string& modality = episode.FindOrAddItem(item::kRenalMod);
  auto found = modalities_->find(modality);
  TraceLookup(episode, "Renal", "RenalMod", modality, found == modalities_->end() ? nullptr : &found->second);
  TriggerMatch match;
  if (found != modalities_->end() &&
      SelectTrigger(context_, episode, found->second, match, DominantProcedure::kCounted)) {
    const TriggerEntry& entry = *match.entry;
    // An HRG that starts with 'U' is not written as a result; testing for empty first keeps
    // front() off an empty text.
    if (entry.hrg.empty() || entry.hrg.front() != 'U') {
      if (episode.success) episode.FindOrAddItem(item::kHRG).assign(entry.hrg);
    } else if (entry.detail() == "UZ14") {
      episode.errors.emplace_back("RenalMod", modality, kMsgUZ14);
      episode.success = false;
    }
  }
  if (!episode.success) SetErrorHrg(episode);
}

void RenalProcessor::Process(SpellData& data) const {
  data.spell.success = false;
  if (data.episodes.empty()) return;

  bool allGrouped = true;
  // A record that repeats an earlier one reads its grouped record.
  ShareRepeatedEpisodes(data, kEpisodesBeforeSharing);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    if (data.Shares(n)) continue;
    DataRecord& episode = data.episodes[n];
    GroupEpisode(episode);
    // One failed record fails the whole request, yet the records after it are still grouped.
    allGrouped = allGrouped && episode.success;
  }
  data.spell.success = allGrouped;
}

}  // namespace tarrow
