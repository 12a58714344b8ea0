/*
 * Compares up to four candidate HRGs and writes the winner with its one-letter method flag. The
 * stages that fill the candidates must run first, and an error from any of them skips the
 * comparison. Explain repeats the same loop for the trace without changing the record, so the two
 * have to be altered together.
 */
#include "modes/apc/PrecedenceStage.h"

#include "engine/TraceStep.h"
#include "modes/shared/ErrorHrg.h"

namespace tarrow {

InitStatus PrecedenceStage::Initialise(const ReferenceData& data) {
  InitStatus status;
  for (Route& route : routes_) route.precedence = RequireList(data, route.list, status);
  return status;
}

void PrecedenceStage::Explain(const DataRecord& record, TraceValue& step) const {
  if (!record.errors.empty()) {
    step.Flag("SkippedForErrors", true);
    return;
  }
  TraceValue& compared = step.List("Compared");
  int32_t best = 9999;
  for (const Route& route : routes_) {
    const std::string* candidate = record.FindItem(route.candidate);
    if (candidate == nullptr || candidate->empty()) continue;
    TraceValue& entry = compared.Object({});
    entry.Text("Route", route.flag);
    entry.Text("Item", route.candidate.text);
    entry.Text("Hrg", *candidate);
    entry.Text("List", route.list);
    auto it = route.precedence->find(*candidate);
    if (it == route.precedence->end()) {
      entry.Flag("Listed", false);
      continue;
    }
    entry.Number("Value", it->second);
    // Marks each candidate that led when it was reached, so the last entry with Wins set is the
    // real winner.
    entry.Flag("Wins", it->second < best);
    if (it->second < best) best = it->second;
  }
}

void PrecedenceStage::Run(DataRecord& record) const {
  if (TraceValue* step = OpenStep(record)) [[unlikely]] Explain(record, *step);
  if (record.errors.empty()) {
    int32_t best = 9999;
    for (const Route& route : routes_) {
      const std::string* candidate = record.FindItem(route.candidate);
      if (candidate == nullptr || candidate->empty()) continue;
      auto it = route.precedence->find(*candidate);
      // With values 5, 5, 3 and 9999 in route order, trauma leads, the procedure loses the tie,
      // the exception takes over and the flag ends as G.
      if (it == route.precedence->end() || it->second >= best) continue;
      best = it->second;
      record.SetItem(item::kHRG, *candidate);
      record.SetItem(item::kGroupingMethodFlag, route.flag);
    }
  }
  if (!record.HasValue(item::kHRG)) {
    SetErrorHrgAndFlag(record);
  }
}

}  // namespace tarrow
