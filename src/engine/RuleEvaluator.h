// Evaluation of a rule, the conjunction of its clauses, against one record.
// Evaluation only reads the record, except that reading the auxiliary items
// "GateTriggerField", "GateTriggerPos" and "DGVP" creates them empty.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "record/FieldTypeCatalogue.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

// Whether a procedure-aware evaluation of `clause` passes over the dominant
// procedure ("DGVP") once: the nest test, and the list tests of an array
// item whose name begins with "Procedure" ("ProcedureOld" counts too: a rule
// reaches it through AllDataItemInList).
inline bool PassesOverDominant(const RuleClause& clause) {
  switch (clause.type) {
    case RuleType::NestedDataItemInList:
      return true;
    case RuleType::DataItemInList:
    case RuleType::AllDataItemInList:
      return clause.itemKind == kFieldArray && std::string_view(clause.dataItem).starts_with("Procedure");
    default:
      return false;
  }
}

// No rule (null) fails; a rule without clauses passes. Stops at the first failing clause.
bool EvaluateRule(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware);

// The index of the clause at which EvaluateRule stops on `rule`, or the
// number of its clauses when it passes; the same clauses are evaluated in
// the same order. Explanations use it.
size_t FirstFailingClause(const TriggerContext& context, DataRecord& record, const Rule& rule, bool procedureAware);

// One clause. Callers that walk a rule themselves combine results as EvaluateRule does.
bool EvaluateClause(const TriggerContext& context, DataRecord& record, const RuleClause& clause,
                    bool procedureAware);

}  // namespace tarrow
