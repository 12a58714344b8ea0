// Builds the items of a multi-episode admitted spell from its episodes: picks
// the dominant episode (a trauma first episode, else the strongest procedure,
// else the strongest primary diagnosis, else the first), takes the patient and
// admission items from the first, dominant and last episodes, orders and
// cleans the diagnosis list and totals the durations. Expects the spell's
// "Procedure" list assembled with one SpellData::episodeRefs entry per element.
#pragma once

#include <cstddef>

#include "record/SpellData.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class SpellBuilder {
 public:
  // Finds the lists "PNCO", "DiagHier" and "ProcHier".
  InitStatus Initialise(const ReferenceData& data);
  // False for a spell without episodes (which gets an error).
  bool Run(SpellData& data) const;

 private:
  size_t ProcedureCandidate(const SpellData& data) const;
  void CleanDiagnoses(StringList& diagnoses, bool pncoRunEnded) const;
  // Files in `step` what made `dominant` the dominant episode.
  void ExplainDominant(const SpellData& data, size_t dominant, bool byProcedure, bool byTrauma, int32_t rank,
                       TraceValue& step) const;

  const ListMap* pnco_ = nullptr;
  const ListMap* diagHier_ = nullptr;
  const ListMap* procHier_ = nullptr;
};

}  // namespace tarrow
