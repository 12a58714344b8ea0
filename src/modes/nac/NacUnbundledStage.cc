#include "modes/nac/NacUnbundledStage.h"

#include <string_view>

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "modes/shared/ErrorHrg.h"
#include "modes/shared/UnbundledStage.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

// In order of preference: a code that two groups list unbundles through the earlier.
constexpr std::array<const char*, 9> kGroupKeys = {"Uassess",  "UChem1",   "UChem2", "UDrugs", "URad",
                                                  "URadiot1", "URadiot2", "Urehab", "URenal"};
const char kRehabilitationGroup[] = "Urehab";

}  // namespace

InitStatus NacUnbundledStage::Initialise(const ReferenceData& data, const TriggerContext& context,
                                         const CodeDeleteLogic& deleter) {
  context_ = &context;
  deleter_ = &deleter;
  static_assert(kGroupKeys.size() == kGroupCount);
  InitStatus status;
  for (size_t i = 0; i < kGroupCount && status; ++i) {
    groups_[i].procedures = RequireTriggerSet(data, kGroupKeys[i], "OPCS", status);
    groups_[i].countsDays = std::string_view(kGroupKeys[i]) == kRehabilitationGroup;
  }
  return status;
}

bool NacUnbundledStage::Run(DataRecord& record) const {
  StringList& procedures = record.FindOrAddArray(item::kProcedure);
  record.SetItem(item::kGateTriggerField, "Procedure");
  if (procedures.empty()) return true;

  bool result = true;
  // The gate moves to a code only when some table holds it, and at the end
  // to the last code visited, where moving it to every code leaves it.
  int32_t gate = -1;
  int32_t lastVisited = -1;
  for (size_t i = 0; i < procedures.size(); ++i) {
    // Read at this point: deletion after an earlier match may have emptied it.
    const std::string& code = procedures[i];
    if (code.empty()) continue;
    const auto position = static_cast<int32_t>(i);
    lastVisited = position;

    TriggerMatch match;
    const Group* winner = nullptr;
    const uint64_t hash = TriggerSet::HashOf(code);
    for (const Group& group : groups_) {
      auto found = group.procedures->find(code, hash);
      if (found == group.procedures->end()) continue;
      MoveGateTrigger(record, "Procedure", position, gate);
      TraceLookup(record, kGroupKeys[static_cast<size_t>(&group - groups_.data())], "OPCS", code, &found->second,
                  "Procedure", position);
      if (SelectTrigger(*context_, record, found->second, match, DominantProcedure::kCounted)) {
        winner = &group;
        break;
      }
    }
    if (winner == nullptr) continue;

    const TriggerEntry& entry = *match.entry;
    StringList& unbundled = record.FindOrAddArray(item::kUnbundledHRG);
    if (entry.hrg == kErrorHrg) {
      result = false;
      if (entry.detail() == "UZ05") {
        record.errors.emplace_back("Procedure", code, position, kMsgUZ05);
      } else if (entry.detail() == "UZ06") {
        record.errors.emplace_back("Procedure", code, position, kMsgUZ06);
      }
      unbundled.emplace_back(entry.hrg);
    } else if (!winner->countsDays) {
      unbundled.emplace_back(entry.hrg);
    } else {
      unbundled.push_back(std::string(entry.hrg) + "*" + DayCountText(record, item::kREHABILITATIONDAYS));
    }

    // A combined code exists only after combination; keep it with the
    // original codes that the alternative HRG stage restores.
    if (code.find('+') != std::string::npos) record.FindOrAddArray(item::kProcedureOld).push_back(code);
    DeleteMatchedCodes(*deleter_, record, position, match, procedures);
  }
  if (lastVisited >= 0) MoveGateTrigger(record, "Procedure", lastVisited, gate);
  return result;
}

}  // namespace tarrow
