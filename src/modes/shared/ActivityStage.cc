/*
 * Turns a day's activity codes into an HRG in two lookups. Run picks the highest-ranked code,
 * selects a row for it, then uses that row's HRG to select a refining row, whose HRG overwrites
 * the first. Select serves both lookups, and a null from either ends the run with whatever was
 * written so far. Initialise must succeed beforehand, since Run dereferences the stored table
 * pointers.
 */
#include "modes/shared/ActivityStage.h"

#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

constexpr size_t kRefinementKeyLength = 4;

// The message of an error-tagged row, or kMsgEmpty for an ordinary row.
int32_t ErrorTagMessage(std::string_view detail) {
  if (detail == "UZ11") return kMsgUZ11;
  if (detail == "UZ21") return kMsgUZ21;
  return kMsgEmpty;
}

}  // namespace

InitStatus ActivityStage::Initialise(const ReferenceData& data, const TriggerContext& context,
                                     const ActivityStageNames& names) {
  // This copies the pointers and not the texts, so the names must outlive the stage, as string
  // literals do.
  names_ = names;
  context_ = &context;
  InitStatus status;
  ranking_ = RequireList(data, names.rankingList, status);
  activities_ = RequireTriggerSet(data, names.activityGroup, "CCAC", status);
  refinements_ = RequireTriggerSet(data, names.refinementGroup, "HRG6", status);
  return status;
}

const TriggerEntry* ActivityStage::Select(DataRecord& record, const TriggerSet& set, std::string_view key) const {
  auto gates = set.find(key);
  if (record.trace != nullptr) [[unlikely]] {
    const bool activity = &set == activities_;
    TraceLookup(record, activity ? names_.activityGroup : names_.refinementGroup, activity ? "CCAC" : "HRG6", key,
                gates == set.end() ? nullptr : &gates->second);
  }
  if (gates == set.end()) return nullptr;
  TriggerMatch match;
  return SelectTrigger(*context_, record, gates->second, match, DominantProcedure::kPassedOver) ? match.entry : nullptr;
}

void ActivityStage::Run(DataRecord& record) const {
  const StringList& codes = record.FindOrAddArray(item::kCCAC);

  // Starting below zero lets a code of rank 0 win.
  int32_t bestRank = -1;
  int32_t position = -1;
  for (size_t p = 0; p < codes.size(); ++p) {
    auto rank = ranking_->find(codes[p]);
    // The strict comparison settles ties: ranks 5, 8 and 8 give position 1. Codes missing from the
    // ranking list are passed over.
    if (rank != ranking_->end() && rank->second > bestRank) {
      bestRank = rank->second;
      position = static_cast<int32_t>(p);
    }
  }
  if (position < 0) return;
  // Rule evaluation adds items to the record but never touches "CCAC", and
  // table entries stay put, so the reference holds through the selections.
  const std::string& dominant = codes[position];

  SetGateTrigger(record, names_.gateTriggerField, position);
  const TriggerEntry* entry = Select(record, *activities_, dominant);
  if (entry == nullptr) return;
  record.FindOrAddItem(item::kHRG).assign(entry->hrg);
  const int32_t message = names_.reportErrorTags ? ErrorTagMessage(entry->detail()) : kMsgEmpty;
  // An error row does not end the run; the refinement still follows and may replace the HRG.
  if (message != kMsgEmpty) record.errors.emplace_back("CCAC", dominant, position, message);

  // For example, "XB09Z" is refined under the key "XB09"; an HRG shorter than four characters is
  // used whole.
  const TriggerEntry* refined = Select(record, *refinements_, entry->hrg.substr(0, kRefinementKeyLength));
  if (refined == nullptr) return;
  record.FindOrAddItem(item::kHRG).assign(refined->hrg);
  const int32_t refinedMessage = names_.reportErrorTags ? ErrorTagMessage(refined->detail()) : kMsgEmpty;
  if (refinedMessage != kMsgEmpty) record.errors.emplace_back("CCAC", std::string(), refinedMessage);
}

}  // namespace tarrow
