// The "EM" grouping mode: Emergency Medicine (EM). One attendance is grouped
// from its pairs of investigation and treatment codes, each pair a trigger
// value of the "Combination" set under group key "EM"; the byte-wise smallest
// HRG of all pairs wins, and the attendance's patient group ("AEPatGroup" set)
// may then replace it. Pointers into ReferenceData are resolved in Initialise.
#pragma once

#include <memory>
#include <string>

#include <boost/unordered_set.hpp>

#include "engine/EpisodeValidator.h"
#include "engine/TriggerContext.h"
#include "modes/IModeProcessor.h"
#include "modes/em/EmPatientGroupStage.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class EMProcessor : public IModeProcessor {
 public:
  EMProcessor() = default;
  // The patient-group stage points at this object's TriggerContext.
  EMProcessor(const EMProcessor&) = delete;
  EMProcessor& operator=(const EMProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  void Process(SpellData& data) const override;

 private:
  // Groups one attendance; true when it ends with an HRG and no error.
  bool GroupAttendance(DataRecord& episode, std::string& key) const;
  // The smallest HRG of all investigation/treatment pairs, into `hrg`.
  void GroupCombinations(DataRecord& episode, const StringList& invest, const StringList& treat, std::string& hrg,
                         std::string& key) const;

  const TriggerSet* combinations_ = nullptr;
  // Every investigation code that begins some combination key: any other
  // investigation pairs with no treatment at all.
  boost::unordered_set<std::string, CodeHash> pairedInvestigations_;
  TriggerContext context_;
  EmPatientGroupStage patientGroup_;
  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
};

}  // namespace tarrow
