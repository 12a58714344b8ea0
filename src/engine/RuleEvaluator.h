// Evaluation of a rule, the conjunction of its clauses, against one record.
// Evaluation only reads the record, except that reading the auxiliary items
// "GateTriggerField", "GateTriggerPos" and "DGVP" creates them empty.
#pragma once

#include "engine/TriggerContext.h"
#include "record/DataRecord.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

// No rule (null) fails; a rule without clauses passes. Stops at the first failing clause.
bool EvaluateRule(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware);

// One clause. Callers that walk a rule themselves combine results as EvaluateRule does.
bool EvaluateClause(const TriggerContext& context, DataRecord& record, const RuleClause& clause,
                    bool procedureAware);

}  // namespace tarrow
