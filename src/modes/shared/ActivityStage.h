// The grouping step of the paediatric and neonatal modes: the day's dominant
// activity code (highest rank in the mode's ranking list, the earlier code on
// a tie) keys the mode's "CCAC" trigger set, and the HRG found there is
// refined through the "HRG6" set keyed by its first four characters. The two
// modes differ only in the names below and in whether rows tagged "UZ11" or
// "UZ21" report errors. Keeps non-owning pointers into the reference data.
#pragma once

#include <string_view>

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

struct ActivityStageNames {
  const char* rankingList;      // "PCCHier" or "NCCHier"
  const char* activityGroup;    // group key of the "CCAC" set
  const char* refinementGroup;  // group key of the "HRG6" set
  const char* gateTriggerField; // what "GateTriggerField" names for the dominant code
  bool reportErrorTags;         // rows tagged "UZ11"/"UZ21" become errors on "CCAC"
};

class ActivityStage {
 public:
  // Needs the ranking list and both trigger sets.
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context, const ActivityStageNames& names);

  // Groups one valid day: sets "GateTriggerPos", "GateTriggerField" and "HRG".
  void Run(DataRecord& record) const;

 private:
  // The first passing row for `key` in `set`, or null.
  const TriggerEntry* Select(DataRecord& record, const TriggerSet& set, std::string_view key) const;

  ActivityStageNames names_{};
  const TriggerContext* context_ = nullptr;
  const ListMap* ranking_ = nullptr;
  const TriggerSet* activities_ = nullptr;
  const TriggerSet* refinements_ = nullptr;
};

}  // namespace tarrow
