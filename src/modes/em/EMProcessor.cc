#include "modes/em/EMProcessor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/ErrorHrg.h"
#include "record/MessageTable.h"
#include "util/CodeHash.h"

namespace tarrow {
namespace {

constexpr FieldRegistration kRegistrations[] = {
    {"Invest", "Invest", true}, {"Treat", "Treat", true}, {"Age", "Age", false}, {"AEPatGroup", "AEPatGroup", true}};

constexpr const char* kInputEpisodeFields[] = {"Age", "AEPatGroup", "Invest", "Treat"};
constexpr const char* kOutputEpisodeFields[] = {"HRG"};
constexpr ModeInfo kInfo{.name = "EM",
                         .description = "Emergency Medicine (EM)",
                         .maxEpisodes = 1,
                         .spellOutput = SpellOutput::kHidden,
                         .inputEpisodeFields = kInputEpisodeFields,
                         .outputEpisodeFields = kOutputEpisodeFields};

// Byte-wise order of NUL-terminated texts: unsigned bytes, a proper prefix first.
bool SortsBefore(std::string_view a, std::string_view b) {
  return a.substr(0, a.find('\0')) < b.substr(0, b.find('\0'));
}

// The investigation part of every key "I <investigation>+T <treatment>". A key
// that holds "+T " more than once could come from either split, so each is kept.
void CollectInvestigations(const TriggerSet& combinations, boost::unordered_set<std::string, CodeHash>& investigations) {
  constexpr std::string_view kInvestigation = "I ";
  constexpr std::string_view kTreatment = "+T ";
  for (const auto& [key, gates] : combinations) {
    if (!std::string_view(key).starts_with(kInvestigation)) continue;
    for (size_t at = key.find(kTreatment, kInvestigation.size()); at != std::string::npos;
         at = key.find(kTreatment, at + 1)) {
      investigations.insert(key.substr(kInvestigation.size(), at - kInvestigation.size()));
    }
  }
}

// Gives every position of `codes` a number shared by the positions that hold
// the same code, 0, 1, ... in order of first appearance; returns how many
// codes differ.
size_t NumberCodes(const StringList& codes, std::vector<size_t>& ids) {
  // A short list is searched rather than hashed: it costs no allocation.
  constexpr size_t kShortList = 16;
  ids.reserve(codes.size());
  if (codes.size() <= kShortList) {
    size_t distinct = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      size_t first = 0;
      while (codes[first] != codes[i]) ++first;
      ids.push_back(first == i ? distinct++ : ids[first]);
    }
    return distinct;
  }
  // Open addressing over the positions of first appearance (each slot holds
  // one more than such a position, 0 when empty), seeded from the table's
  // address so that a request cannot choose codes that all collide.
  std::vector<size_t> slots(std::bit_ceil(codes.size() * 2));
  const size_t mask = slots.size() - 1;
  const uint64_t seed = MixBits(reinterpret_cast<uintptr_t>(slots.data()));
  size_t distinct = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    size_t at = HashBytes(codes[i], seed) & mask;
    while (slots[at] != 0 && codes[slots[at] - 1] != codes[i]) at = (at + 1) & mask;
    if (slots[at] == 0) {
      slots[at] = i + 1;
      ids.push_back(distinct++);
    } else {
      ids.push_back(ids[slots[at] - 1]);
    }
  }
  return distinct;
}

}  // namespace

const ModeInfo& EMProcessor::Info() const { return kInfo; }

InitStatus EMProcessor::Initialise(const ReferenceData& data) {
  // The investigations of an earlier preparation name replaced tables.
  pairedInvestigations_.clear();
  InitStatus status;
  combinations_ = RequireTriggerSet(data, kEmGroupKey, "Combination", status);
  if (!status) return status;
  CollectInvestigations(*combinations_, pairedInvestigations_);
  status = InitialiseInOrder([&] { return PrepareContext(context_, data); },
                             [&] { return patientGroup_.Initialise(data, context_); });
  if (!status) return status;

  // A registration whose list is missing checks nothing; that is not a failure.
  validator_ = std::make_unique<EpisodeValidator>(data.validationLists);
  validator_->AddFields(kRegistrations);
  return status;
}

void EMProcessor::Process(SpellData& data) const {
  bool allGrouped = true;
  std::string key;  // one buffer for every combination key of the request
  // An attendance that repeats an earlier one reads its record, grouped once.
  ShareRepeatedEpisodes(data, kEpisodesBeforeSharing);
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    if (!data.Shares(n) && !GroupAttendance(data.episodes[n], key)) allGrouped = false;
  }
  data.spell.success = allGrouped;
}

bool EMProcessor::GroupAttendance(DataRecord& episode, std::string& key) const {
  StringList& invest = episode.FindOrAddArray(item::kInvest);
  StringList& treat = episode.FindOrAddArray(item::kTreat);
  {
    TraceStep scope(episode, "Codes");
    if (invest.empty() && treat.empty()) {
      episode.errors.emplace_back("Invest", "", 0, kMsgBlank);
      episode.errors.emplace_back("Treat", "", 0, kMsgBlank);
    } else if (invest.empty()) {
      invest.push_back("24");  // a treatment alone counts as investigation "24"
    }
    if (!invest.empty() && treat.empty()) treat.push_back("99");  // an investigation alone: treatment "99"
  }

  if (RunStep(episode, "Validation", [&] { return validator_->Validate(episode); })) {
    std::string& hrg = episode.FindOrAddItem(item::kHRG);
    RunStep(episode, "Combinations", [&] { GroupCombinations(episode, invest, treat, hrg, key); });
    if (episode.errors.empty() && !hrg.empty()) {
      RunStep(episode, "PatientGroup", [&] { patientGroup_.Run(episode, hrg); });
    }
  }

  TraceStep outcome(episode, "Outcome");
  std::string& hrg = episode.FindOrAddItem(item::kHRG);
  if (hrg.empty() || !episode.errors.empty()) {
    hrg = kErrorHrg;
    return false;
  }
  episode.success = true;
  return true;
}

void EMProcessor::GroupCombinations(DataRecord& episode, const StringList& invest, const StringList& treat,
                                    std::string& hrg, std::string& key) const {
  // A pass of one investigation over the treatments reads nothing that
  // changes but the HRG found so far and the number of items (a rule may add
  // an empty item, never change one). A repeated investigation that starts
  // from the same HRG and item count ends where its earlier pass ended, so it
  // is not walked again (what that saves: bench/HISTORY.md).
  // The HRG only ever sorts earlier and items are only added, so each code
  // sees few distinct starts and a short list of them serves. A start's HRG
  // is told by how many times the HRG has changed so far: each change makes
  // it sort strictly earlier, so no two counts stand for the same HRG, and
  // comparing counts spares comparing strings at every repeated code.
  struct Pass {
    size_t startChanges;
    size_t startItems;
    std::string endHrg;
  };
  size_t changes = 0;
  std::vector<size_t> investIds;
  std::vector<std::vector<Pass>> passes;
  std::vector<int8_t> paired;  // per investigation code: -1 not yet known, else 0 or 1
  // Two codes are walked as they stand, without keeping their passes.
  constexpr size_t kFewCodes = 2;
  if (invest.size() > kFewCodes) {
    const size_t distinct = NumberCodes(invest, investIds);
    passes.resize(distinct);
    paired.assign(distinct, -1);
  }
  // The same holds for a treatment within a pass: looked up again with no
  // item added since its last look, it finds the same match, and the HRG
  // already sorts at or before that match.
  constexpr size_t kNotLooked = static_cast<size_t>(-1);
  std::vector<size_t> treatIds;
  std::vector<size_t> countAtLastLook;
  if (treat.size() > kFewCodes) countAtLastLook.resize(NumberCodes(treat, treatIds));

  for (size_t i = 0; i < invest.size(); ++i) {
    const std::string& investigation = invest[i];
    std::vector<Pass>* known = nullptr;
    if (!investIds.empty()) {
      const size_t id = investIds[i];
      if (paired[id] < 0) paired[id] = pairedInvestigations_.find(investigation) != pairedInvestigations_.end();
      if (paired[id] == 0) continue;
      known = &passes[id];
      const size_t items = episode.items.size();
      auto same = std::find_if(known->begin(), known->end(),
                               [&](const Pass& pass) { return pass.startItems == items && pass.startChanges == changes; });
      if (same != known->end()) {
        if (same->endHrg != hrg) {
          hrg = same->endHrg;
          ++changes;
        }
        continue;
      }
      known->push_back({changes, items, std::string()});
    } else if (pairedInvestigations_.find(investigation) == pairedInvestigations_.end()) {
      continue;
    }

    key.assign("I ");
    key.append(investigation);
    key.append("+T ");
    const size_t prefix = key.size();
    std::fill(countAtLastLook.begin(), countAtLastLook.end(), kNotLooked);
    for (size_t t = 0; t < treat.size(); ++t) {
      const std::string& treatment = treat[t];
      if (!treatIds.empty()) {
        size_t& lastLook = countAtLastLook[treatIds[t]];
        if (lastLook == episode.items.size()) continue;
        lastLook = episode.items.size();
      }
      key.resize(prefix);
      key.append(treatment);
      auto it = combinations_->find(key);
      if (it == combinations_->end()) continue;
      TraceLookup(episode, kEmGroupKey, "Combination", key, &it->second);
      TriggerMatch match;
      if (!SelectTrigger(context_, episode, it->second, match, DominantProcedure::kCounted)) continue;
      if (hrg.empty() || SortsBefore(match.entry->hrg, hrg)) {
        hrg.assign(match.entry->hrg);
        ++changes;
      }
    }
    if (known != nullptr) known->back().endHrg = hrg;
  }
}

}  // namespace tarrow
