// Picks a record's HRG among its four candidates by the precedence lists:
// the lowest value wins, ties go to the earlier route (trauma, procedure,
// exception, diagnosis), and 9999 never wins. A record with errors, or
// without a winning candidate, gets "UZ01Z" unless it already holds an HRG.
#pragma once

#include "record/DataRecord.h"
#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class PrecedenceStage {
 public:
  InitStatus Initialise(const ReferenceData& data);
  void Run(DataRecord& record) const;
  // Files in `step` the candidates that Run compares and their precedence values.
  void Explain(const DataRecord& record, TraceValue& step) const;

 private:
  struct Route {
    const char* list;
    ItemName candidate;
    const char* flag;
    const ListMap* precedence = nullptr;
  };
  Route routes_[4] = {{"HRG_M_Prec", item::kTraumaHRG, "M"},
                      {"HRG_P_Prec", item::kProcHRG, "P"},
                      {"HRG_G_Prec", item::kExceptHRG, "G"},
                      {"HRG_D_Prec", item::kDiagHRG, "D"}};
};

}  // namespace tarrow
