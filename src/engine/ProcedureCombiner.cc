#include "engine/ProcedureCombiner.h"

#include "engine/RuleEvaluator.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

bool ProcedureCombiner::Init(const CodeDeleteLogic& deleter, const TriggerContext& context,
                             const ReferenceData& data) {
  siteList_ = data.FindList("Site");
  approachList_ = data.FindList("Approach");
  context_ = &context;
  combinations_ = &data.combinations;
  deleter_ = &deleter;
  ready_ = siteList_ != nullptr && approachList_ != nullptr;
  return ready_;
}

bool ProcedureCombiner::Apply(DataRecord& record) const {
  if (!ready_) return false;
  StringList& procedures = record.Array("Procedure");
  record.Item("GateTriggerField") = "Procedure";
  boost::dynamic_bitset<> marks(procedures.size());
  // Positions never shift: codes are emptied or replaced in place.
  for (size_t i = 0; i < procedures.size(); ++i) {
    auto rows = combinations_->find(procedures[i]);
    if (rows == combinations_->end()) continue;
    const int32_t position = static_cast<int32_t>(i);
    SetGateTrigger(record, "Procedure", position);  // rows' relative clauses look after i
    for (const TriggerEntry& row : rows->second) {
      if (row.rule == nullptr || !EvaluateRule(*context_, record, row.rule, false)) continue;
      marks.reset();
      deleter_->MarkFromRule(position, row.rule, procedures, marks, false);
      CodeDeleteLogic::EmptyMarked(marks, procedures);
      // The replacement lands even when the row's rule emptied the trigger itself.
      procedures[i] = row.hrg;
      break;
    }
  }
  return true;
}

}  // namespace tarrow
