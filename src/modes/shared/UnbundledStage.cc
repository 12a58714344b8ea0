#include "modes/shared/UnbundledStage.h"

#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

constexpr std::array<const char*, 5> kFirstGroupKeys = {"Uassess", "UChem1", "UChem2", "UDrugs", "URad"};
constexpr std::array<const char*, 4> kSecondGroupKeys = {"URadiot1", "URadiot2", "Urehab", "URenal"};
// Position of "Urehab" in the second group: its HRGs carry the rehabilitation day count.
constexpr int32_t kRehabTable = 2;

template <size_t N>
void FindSets(const ReferenceData& data, const std::array<const char*, N>& keys,
              std::array<const TriggerSet*, N>& sets, InitStatus& status) {
  for (size_t i = 0; i < N && status; ++i) sets[i] = RequireTriggerSet(data, keys[i], "OPCS", status);
}

}  // namespace

std::string DayCountText(const DataRecord& record, ItemName countItem) {
  const std::string* days = record.FindItem(countItem);
  if (days == nullptr || days->empty() || *days == "0") return "1";
  return *days;
}

InitStatus UnbundledStage::Initialise(const ReferenceData& data, const TriggerContext& context,
                                      const CodeDeleteLogic& deleteLogic) {
  specialty_ = nullptr;
  context_ = &context;
  deleteLogic_ = &deleteLogic;
  InitStatus status;
  FindSets(data, kFirstGroupKeys, firstGroup_, status);
  // The specialty table is optional, but a "UNPCC" key without its set is a broken table.
  if (status && data.FindGroup("UNPCC") != nullptr) specialty_ = RequireTriggerSet(data, "UNPCC", "TRETSPEF", status);
  FindSets(data, kSecondGroupKeys, secondGroup_, status);
  return status;
}

template <size_t N>
int32_t UnbundledStage::Select(const std::array<const TriggerSet*, N>& tables, const std::array<const char*, N>& keys,
                               DataRecord& episode,
                               const std::string& code, int32_t position, int32_t& gate, TriggerMatch& match) const {
  const uint64_t hash = TriggerSet::HashOf(code);
  for (size_t t = 0; t < N; ++t) {
    auto found = tables[t]->find(code, hash);
    if (found == tables[t]->end()) continue;
    MoveGateTrigger(episode, "Procedure", position, gate);
    TraceLookup(episode, keys[t], "OPCS", code, &found->second, "Procedure", position);
    if (SelectTrigger(*context_, episode, found->second, match, DominantProcedure::kCounted))
      return static_cast<int32_t>(t);
  }
  return -1;
}

void UnbundledStage::TakeMatch(DataRecord& episode, StringList& procedures, int32_t position,
                               const TriggerMatch& match, bool rehab, bool withErrors, bool& ok) const {
  const std::string& code = procedures[position];
  const TriggerEntry& entry = *match.entry;
  StringList& unbundled = episode.FindOrAddArray(item::kUnbundledHRG);
  if (entry.hrg == kErrorHrg) {
    ok = false;
    if (withErrors && entry.detail() == "UZ05") {
      episode.errors.emplace_back("Procedure", code, position, kMsgUZ05);
    } else if (withErrors && entry.detail() == "UZ06") {
      episode.errors.emplace_back("Procedure", code, position, kMsgUZ06);
    }
    unbundled.emplace_back(entry.hrg);
  } else if (rehab) {
    unbundled.push_back(std::string(entry.hrg) + "*" + DayCountText(episode, item::kREHABILITATIONDAYS));
  } else {
    unbundled.emplace_back(entry.hrg);
  }
  // A combination code is kept where the rules that read original codes find it.
  if (code.find('+') != std::string::npos) episode.FindOrAddArray(item::kProcedureOld).push_back(code);
  DeleteMatchedCodes(*deleteLogic_, episode, position, match, procedures);
}

void UnbundledStage::RunSpecialty(DataRecord& episode, bool& ok) const {
  if (specialty_ == nullptr) return;
  const std::string& specialty = episode.ReadOrAddEmptyItem(item::kTRETSPEF);
  auto found = specialty_->find(specialty);
  TraceLookup(episode, "UNPCC", "TRETSPEF", specialty, found == specialty_->end() ? nullptr : &found->second);
  if (found == specialty_->end()) return;
  TriggerMatch match;
  if (!SelectTrigger(*context_, episode, found->second, match, DominantProcedure::kCounted)) return;
  episode.FindOrAddArray(item::kUnbundledHRG).emplace_back(match.entry->hrg);
  if (match.entry->hrg == kErrorHrg) ok = false;
}

bool UnbundledStage::Run(DataRecord& episode) const {
  bool ok = true;
  bool specialtyPending = true;
  // Codes are only ever emptied in place, so the list keeps its length and
  // every position stays where the rules expect it.
  StringList& procedures = episode.FindOrAddArray(item::kProcedure);
  const int32_t count = static_cast<int32_t>(procedures.size());
  episode.SetItem(item::kGateTriggerField, "Procedure");
  // The gate stands on a code whenever a selection reads it, and is left on
  // the last code walked; codes without triggers do not move it.
  int32_t gate = -1;
  int32_t walked = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (procedures[i].empty()) continue;
    walked = i;
    TriggerMatch match;
    if (Select(firstGroup_, kFirstGroupKeys, episode, procedures[i], i, gate, match) >= 0) {
      TakeMatch(episode, procedures, i, match, false, true, ok);
    }
    if (specialtyPending) {
      specialtyPending = false;
      MoveGateTrigger(episode, "Procedure", i, gate);
      RunSpecialty(episode, ok);
    }
    // A code that the first group accounted for is gone and is not looked up again.
    if (procedures[i].empty()) continue;
    int32_t table = Select(secondGroup_, kSecondGroupKeys, episode, procedures[i], i, gate, match);
    if (table >= 0) TakeMatch(episode, procedures, i, match, table == kRehabTable, false, ok);
  }
  if (walked >= 0) MoveGateTrigger(episode, "Procedure", walked, gate);
  if (specialtyPending) RunSpecialty(episode, ok);
  return ok;
}

}  // namespace tarrow
