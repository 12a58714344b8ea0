#include "modes/other/EMProcessor.h"

#include <cstring>

#include "engine/TriggerSelector.h"
#include "plugin/MessageTable.h"

namespace tarrow {
namespace {

const std::string kGroupKey = "EM";
const std::string kErrorHrg = "UZ01Z";

// Byte-wise order of NUL-terminated texts: unsigned bytes, a proper prefix first.
bool SortsBefore(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

bool EMPatientGroupStage::Initialise(const TriggerContext& context, const ReferenceData& data) {
  context_ = &context;
  patientGroups_ = data.FindTriggerSet(kGroupKey, "AEPatGroup");
  return patientGroups_ != nullptr;
}

void EMPatientGroupStage::Run(DataRecord& episode, std::string& hrg) const {
  const std::string& group = episode.Item("AEPatGroup");
  auto it = patientGroups_->find(group);
  if (it == patientGroups_->end()) return;
  TriggerMatch match;
  if (!SelectTrigger(*context_, episode, it->second, match, false)) return;
  // A patient group never turns a grouped attendance into an error.
  if (match.entry->hrg != kErrorHrg) hrg = match.entry->hrg;
}

bool EMProcessor::Initialise(const ReferenceData& data) {
  // Drop everything of an earlier preparation first: its pointers refer to
  // tables that the reload has replaced.
  ClearFieldLists();
  validator_.reset();
  combinations_ = data.FindTriggerSet(kGroupKey, "Combination");
  if (combinations_ == nullptr) return false;
  if (!PrepareContext(context_, data)) return false;
  if (!patientGroup_.Initialise(context_, data)) return false;

  inputEpisodeFields_ = {"Age", "AEPatGroup", "Invest", "Treat"};
  outputEpisodeFields_ = {"HRG"};

  // A registration whose list is missing checks nothing; that is not a failure.
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddField("Invest", "Invest", true);
  validator_->AddField("Treat", "Treat", true);
  validator_->AddField("Age", "Age", false);
  validator_->AddField("AEPatGroup", "AEPatGroup", true);
  return true;
}

bool EMProcessor::Process(SpellData& data) {
  // After an incomplete preparation there is nothing to group with: report
  // an internal failure rather than grouping against missing tables.
  if (validator_ == nullptr) return false;
  bool allGrouped = true;
  std::string key;  // one buffer for every combination key of the request
  for (DataRecord& episode : data.episodes) {
    if (!GroupAttendance(episode, key)) allGrouped = false;
  }
  data.spell.success = allGrouped;
  return true;
}

bool EMProcessor::GroupAttendance(DataRecord& episode, std::string& key) const {
  StringList& invest = episode.Array("Invest");
  StringList& treat = episode.Array("Treat");
  if (invest.empty() && treat.empty()) {
    episode.errors.emplace_back("Invest", "", 0, kMsgBlank);
    episode.errors.emplace_back("Treat", "", 0, kMsgBlank);
  } else if (invest.empty()) {
    invest.push_back("24");  // a treatment alone counts as investigation "24"
  }
  if (!invest.empty() && treat.empty()) treat.push_back("99");  // an investigation alone: treatment "99"

  if (validator_->Validate(episode)) {
    std::string& hrg = episode.Item("HRG");
    GroupCombinations(episode, invest, treat, hrg, key);
    if (episode.errors.empty() && !hrg.empty()) patientGroup_.Run(episode, hrg);
  }

  std::string& hrg = episode.Item("HRG");
  if (hrg.empty() || !episode.errors.empty()) {
    hrg = kErrorHrg;
    return false;
  }
  episode.success = true;
  return true;
}

void EMProcessor::GroupCombinations(DataRecord& episode, const StringList& invest, const StringList& treat,
                                    std::string& hrg, std::string& key) const {
  for (const std::string& investigation : invest) {
    key.assign("I ");
    key.append(investigation);
    key.append("+T ");
    const size_t prefix = key.size();
    for (const std::string& treatment : treat) {
      key.resize(prefix);
      key.append(treatment);
      auto it = combinations_->find(key);
      if (it == combinations_->end()) continue;
      TriggerMatch match;
      if (!SelectTrigger(context_, episode, it->second, match, false)) continue;
      if (hrg.empty() || SortsBefore(match.entry->hrg, hrg)) hrg = match.entry->hrg;
    }
  }
}

}  // namespace tarrow
