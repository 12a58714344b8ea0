#include "engine/ProcedureCombiner.h"

#include "engine/RuleEvaluator.h"
#include "engine/TraceStep.h"
#include "engine/TriggerSelector.h"

namespace tarrow {

void ProcedureCombiner::Init(const CodeDeleteLogic& deleter, const TriggerContext& context,
                             const ReferenceData& data) {
  context_ = &context;
  combinations_ = &data.combinations;
  deleter_ = &deleter;
}

namespace {

// The combination rows tried for the code at `position`, in the open step.
TraceValue& NoteCode(TraceValue& step, size_t position, const std::string& code) {
  TraceValue& entry = step.ListMember("Combinations").Object({});
  entry.Number("Position", static_cast<int64_t>(position));
  entry.Text("Code", code);
  entry.List("Rows");
  return entry;
}

bool TryRow(const TriggerContext& context, DataRecord& record, const TriggerEntry& row, TraceValue* tried) {
  if (tried == nullptr) return EvaluateRule(context, record, row.rule, false);
  TraceValue& entry = tried->Find("Rows")->Object({});
  entry.Number("Line", row.line);
  entry.Text("Replacement", row.hrg);
  return EvaluateRuleTraced(context, record, row.rule, false, entry, "Rule");
}

// The row that combined, and the codes its rule empties (still in place).
void NoteCombined(TraceValue& tried, const TriggerEntry& row, const boost::dynamic_bitset<>& marks,
                  const StringList& procedures) {
  tried.Number("Line", row.line);
  tried.Text("Replacement", row.hrg);
  TraceValue& emptied = tried.List("Emptied");
  for (size_t j = marks.find_first(); j != boost::dynamic_bitset<>::npos; j = marks.find_next(j)) {
    if (j >= procedures.size()) break;
    TraceValue& code = emptied.Object({});
    code.Number("Position", static_cast<int64_t>(j));
    code.Text("Code", procedures[j]);
  }
}

}  // namespace

void ProcedureCombiner::Apply(DataRecord& record) const {
  StringList& procedures = record.FindOrAddArray(item::kProcedure);
  record.FindOrAddItem(item::kGateTriggerField) = "Procedure";
  boost::dynamic_bitset<> marks(procedures.size());
  TraceValue* const step = OpenStep(record);
  // Positions never shift: codes are emptied or replaced in place.
  for (size_t i = 0; i < procedures.size(); ++i) {
    auto rows = combinations_->find(procedures[i]);
    if (rows == combinations_->end()) continue;
    const int32_t position = static_cast<int32_t>(i);
    SetGateTrigger(record, "Procedure", position);  // rows' relative clauses look after i
    TraceValue* const tried = step != nullptr ? &NoteCode(*step, i, procedures[i]) : nullptr;
    for (const TriggerEntry& row : rows->second) {
      if (row.rule == nullptr || !TryRow(*context_, record, row, tried)) continue;
      marks.reset();
      deleter_->MarkFromRule(position, row.rule, procedures, marks, false);
      if (tried != nullptr) [[unlikely]] NoteCombined(*tried, row, marks, procedures);
      CodeDeleteLogic::EmptyMarked(marks, procedures);
      // The replacement lands even when the row's rule emptied the trigger itself.
      procedures[i] = row.hrg;
      break;
    }
  }
}

}  // namespace tarrow
