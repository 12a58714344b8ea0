/*
 * Takes a consultation through a fixed series of stages that hand their results on through the
 * record's own items and its error list. Initialise ties the deleter, the combiner and the stages
 * to one shared context and to the reference data, so it has to succeed before Process. Process
 * groups the records that share no earlier result and reports success for the spell only if all of
 * those grouped.
 */
#include "modes/nac/NACProcessor.h"

#include "engine/TextRules.h"
#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"

namespace tarrow {
namespace {

constexpr FieldRegistration kRegistrations[] = {
    {"Age", "Age", false},           {"SEX", "SEX", false},           {"MAINSPEF", "MAINSPEF", false},
    {"TRETSPEF", "TRETSPEF", false}, {"FIRSTATT", "FIRSTATT", false}, {"Procedure", "OPCS", true}};

constexpr const char* kInputEpisodeFields[] = {"Age", "SEX", "MAINSPEF", "TRETSPEF", "FIRSTATT", "Procedure"};
constexpr const char* kOutputEpisodeFields[] = {"HRG", "GroupingMethodFlag", "DGVP", "ALT_HRG", "UnbundledHRG"};
constexpr ModeInfo kInfo{.name = "NAC",
                         .description = "Non-Admitted Consultations (NAC)",
                         .maxEpisodes = 1,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields,
                         .notInitialisedMessage = "NAC Processor has not been initalised"};

}  // namespace

const ModeInfo& NACProcessor::Info() const { return kInfo; }

InitStatus NACProcessor::Initialise(const ReferenceData& data) {
  // A new validator at each call keeps a second Initialise from adding the fields on top of the
  // first set.
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);

  deleter_.Init(context_);
  combiner_.Init(deleter_, context_, data);
  return InitialiseInOrder([&] { return PrepareContext(context_, data); },
                           [&] { return unbundled_.Initialise(data, context_, deleter_); },
                           [&] { return palliative_.Initialise(data, context_); },
                           [&] { return procedureHrg_.Initialise(data, context_); },
                           [&] { return core_.Initialise(data, context_); },
                           [&] { return alternative_.Initialise(data, context_); });
}

bool NACProcessor::PrepareEpisode(DataRecord& episode) const {
  episode.FindOrAddArray(item::kDiagnosis);
  episode.FindOrAddArray(item::kDiagnosisCC);
  // Upper-casing precedes validation and the copy into kProcedureOld, so both work on the same
  // spelling as the later lookups.
  UpperCaseAscii(episode.FindOrAddArray(item::kProcedure));
  return validator_->Validate(episode);
}

bool NACProcessor::GroupEpisode(DataRecord& episode) const {
  episode.success = false;
  const bool valid = RunStep(episode, "Validation", [&] { return PrepareEpisode(episode); });
  {
    TraceStep scope(episode, "Duration");
    // The copy must be taken before the combiner and the unbundled stage change the list;
    // NacAlternativeHrgStage writes it back at the end.
    episode.FindOrAddArray(item::kProcedureOld) = episode.FindOrAddArray(item::kProcedure);
    episode.SetItem(item::kEpiDur, "0");
  }

  // Every stage runs, whatever the validation found: the core stage turns
  // errors into "UZ01Z" and the alternative stage restores the procedures.
  RunStep(episode, "Combination", [&] { combiner_.Apply(episode); });
  // Has to run before the procedure and core stages: it deletes the codes its matches used, which
  // could otherwise still decide the HRG.
  const bool unbundled = RunStep(episode, "Unbundled", [&] { return unbundled_.Run(episode); });
  RunStep(episode, "Palliative", [&] { palliative_.Run(episode); });
  RunStep(episode, "ProcedureHrg", [&] { procedureHrg_.Run(episode); });
  RunStep(episode, "Core", [&] { core_.Run(episode); });
  RunStep(episode, "AlternativeHrg", [&] { alternative_.Run(episode); });

  TraceStep outcome(episode, "Outcome");
  // Read after the stages, because unbundling can add errors of its own.
  bool grouped = episode.errors.empty();
  // An unbundling error row fails the consultation even when it names no
  // error tag: an episode that ends with "UZ01Z" and "U" never reports success.
  if (!valid || !unbundled) {
    // Needed on top of the core stage, which looks only at the error list. An error row whose
    // detail is neither "UZ05" nor "UZ06" adds no error, so the core stage may have set an
    // ordinary HRG that is replaced here.
    SetErrorHrgAndFlag(episode);
    grouped = false;
  }
  // The alternative stage ran before the error HRG was set above and may have filled "ALT_HRG", so
  // it is blanked again.
  if (HasErrorHrg(episode)) {
    episode.SetItem(item::kALT_HRG, "");
  }
  episode.success = grouped;
  return grouped;
}

void NACProcessor::Process(SpellData& data) const {
  data.spell.success = false;
  // A spell without episodes stays unsuccessful.
  if (data.episodes.empty()) return;

  bool allGrouped = true;
  // A consultation that repeats an earlier one reads its record, grouped once.
  ShareRepeatedEpisodes(data, kEpisodesBeforeSharing);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    // GroupEpisode stands left of the && so that it still runs after an earlier failure; the other
    // way round, short-circuiting would leave later records ungrouped.
    if (!data.Shares(n)) allGrouped = GroupEpisode(data.episodes[n]) && allGrouped;
  }
  data.spell.success = allGrouped;
}

}  // namespace tarrow
