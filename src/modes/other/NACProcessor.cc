#include "modes/other/NACProcessor.h"

#include "engine/TextRules.h"
#include "engine/TraceStep.h"

namespace tarrow {
namespace {

const char kNotInitialised[] = "NAC Processor has not been initalised";

}  // namespace

bool NACProcessor::Initialise(const ReferenceData& data) {
  ClearFieldLists();
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddField("Age", "Age", false);
  validator_->AddField("SEX", "SEX", false);
  validator_->AddField("MAINSPEF", "MAINSPEF", false);
  validator_->AddField("TRETSPEF", "TRETSPEF", false);
  validator_->AddField("FIRSTATT", "FIRSTATT", false);
  validator_->AddField("Procedure", "OPCS", true);

  if (!PrepareStages(data)) return false;

  inputEpisodeFields_ = {"Age", "SEX", "MAINSPEF", "TRETSPEF", "FIRSTATT", "Procedure"};
  outputEpisodeFields_ = {"HRG", "GroupingMethodFlag", "DGVP", "ALT_HRG", "UnbundledHRG"};
  return true;
}

bool NACProcessor::PrepareStages(const ReferenceData& data) {
  // The tables are reloaded in place: every object starts afresh, so that one
  // whose preparation fails or is never reached keeps no pointer into the
  // previous tables and simply does nothing.
  deleter_ = CodeDeleteLogic();
  context_ = TriggerContext();
  combiner_ = ProcedureCombiner();
  unbundled_ = NacUnbundledStage();
  palliative_ = NacPalliativeStage();
  procedureHrg_ = ProcedureHrgStage();
  core_ = NacCoreStage();
  alternative_ = NacAlternativeHrgStage();

  return deleter_.Init(data) && PrepareContext(context_, data) && combiner_.Init(deleter_, context_, data) &&
         unbundled_.Initialise(data, context_, deleter_) && palliative_.Initialise(data, context_) &&
         procedureHrg_.Initialise(data, context_) && core_.Initialise(data, context_) &&
         alternative_.Initialise(data, context_);
}

bool NACProcessor::PrepareEpisode(DataRecord& episode) const {
  if (validator_ == nullptr) return false;
  episode.Array("Diagnosis");
  episode.Array("DiagnosisCC");
  UpperCaseAscii(episode.Array("Procedure"));
  return validator_->Validate(episode);
}

bool NACProcessor::GroupEpisode(DataRecord& episode) const {
  episode.success = false;
  const bool valid = RunStep(episode, "Validation", [&] { return PrepareEpisode(episode); });
  RunStep(episode, "Duration", [&] {
    episode.Array("ProcedureOld") = episode.Array("Procedure");
    episode.SetItem("EpiDur", "0");
  });

  // Every stage runs, whatever the validation found: the core stage turns
  // errors into "UZ01Z" and the alternative stage restores the procedures.
  RunStep(episode, "Combination", [&] { combiner_.Apply(episode); });
  const bool unbundled = RunStep(episode, "Unbundled", [&] { return unbundled_.Run(episode); });
  RunStep(episode, "Palliative", [&] { palliative_.Run(episode); });
  RunStep(episode, "ProcedureHrg", [&] { procedureHrg_.Run(episode); });
  RunStep(episode, "Core", [&] { core_.Run(episode); });
  RunStep(episode, "AlternativeHrg", [&] { alternative_.Run(episode); });

  TraceStep outcome(episode, "Outcome");
  bool grouped = episode.errors.empty();
  // An unbundling error row fails the consultation even when it names no
  // error tag: an episode that ends with "UZ01Z" and "U" never reports success.
  if (!valid || !unbundled) {
    episode.SetItem("HRG", "UZ01Z");
    episode.SetItem("GroupingMethodFlag", "U");
    grouped = false;
  }
  if (const std::string* hrg = episode.FindItem("HRG"); hrg != nullptr && *hrg == "UZ01Z") {
    episode.SetItem("ALT_HRG", "");
  }
  episode.success = grouped;
  return grouped;
}

bool NACProcessor::Process(SpellData& data) {
  data.spell.success = false;
  if (validator_ == nullptr) {
    data.spell.errors.emplace_back("PLUGIN", kNotInitialised);
    return false;
  }
  if (data.episodes.empty()) return true;

  bool allGrouped = true;
  for (DataRecord& episode : data.episodes) allGrouped = GroupEpisode(episode) && allGrouped;
  data.spell.success = allGrouped;
  return true;
}

}  // namespace tarrow
