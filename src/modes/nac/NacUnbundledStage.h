// Unbundled HRGs of a consultation's procedures: each procedure code is tried
// against nine unbundling groups in a fixed order and the first group that
// selects a row wins. The codes a match used are then deleted, so they
// neither unbundle twice nor drive the core HRG.
#pragma once

#include <array>

#include "engine/CodeDeleteLogic.h"
#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class NacUnbundledStage {
 public:
  // Needs every group's "OPCS" set.
  InitStatus Initialise(const ReferenceData& data, const TriggerContext& context, const CodeDeleteLogic& deleter);
  // Appends to "UnbundledHRG"; false when an unbundling row is an error row.
  bool Run(DataRecord& record) const;

 private:
  struct Group {
    const TriggerSet* procedures = nullptr;
    // The rehabilitation group counts its HRG in days.
    bool countsDays = false;
  };
  static constexpr size_t kGroupCount = 9;

  const TriggerContext* context_ = nullptr;
  const CodeDeleteLogic* deleter_ = nullptr;
  std::array<Group, kGroupCount> groups_{};
};

}  // namespace tarrow
