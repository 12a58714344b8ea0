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
#include "refdata/ReferenceData.h"

namespace tarrow {

// Replaces a grouped attendance's HRG by the HRG of its patient group, except
// when that is the error HRG "UZ01Z". Reads the mode's TriggerContext.
class EMPatientGroupStage {
 public:
  InitStatus Initialise(const TriggerContext& context, const ReferenceData& data);
  void Run(DataRecord& episode, std::string& hrg) const;

 private:
  const TriggerContext* context_ = nullptr;
  const TriggerSet* patientGroups_ = nullptr;
};

class EMProcessor : public IModeProcessor {
 public:
  EMProcessor() = default;
  // The patient-group stage points at this object's TriggerContext.
  EMProcessor(const EMProcessor&) = delete;
  EMProcessor& operator=(const EMProcessor&) = delete;

  const ModeInfo& Info() const override;
  InitStatus Initialise(const ReferenceData& data) override;
  bool Process(SpellData& data) override;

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
  EMPatientGroupStage patientGroup_;
  // Replaced at each preparation.
  std::unique_ptr<EpisodeValidator> validator_;
};

}  // namespace tarrow
