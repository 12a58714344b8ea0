/*
 * Turns a finished trace into one sentence that says where the record's HRG came from.
 * TraceSummary() deals first with traces that hold no grouping to explain, then walks back to the
 * last step that set a non-empty HRG, and from there back to a selected row with the same HRG.
 * WhyNoRow() supplies the reason when no step set one, or when an HRG starting with U matches no
 * row. The helpers hand out pointers into the trace, which must stay unchanged meanwhile.
 */
#include "plugin/TraceSummary.h"

#include <vector>

namespace tarrow {
namespace {

constexpr std::string_view kTriggerTable = "TriggerAndRulesToHrg.csv";

const std::string& StageOf(const TraceValue& step) {
  // Static, so that the returned reference stays valid for a step without a Stage.
  static const std::string kNone;
  const TraceValue* stage = step.Find("Stage");
  return stage != nullptr ? stage->text() : kNone;
}

// The HRG a step left, or null when its Sets do not name one.
const TraceValue* SetHrg(const TraceValue& step) {
  const TraceValue* sets = step.Find("Sets");
  return sets != nullptr ? sets->Find("HRG") : nullptr;
}

// The rows a step's look-ups selected, each an object with Line and Hrg.
std::vector<const TraceValue*> SelectedRows(const TraceValue& step) {
  std::vector<const TraceValue*> rows;
  const TraceValue* lookups = step.Find("Lookups");
  if (lookups == nullptr) return rows;
  for (const TraceValue& lookup : lookups->children()) {
    const TraceValue* selected = lookup.Find("Selected");
    // A Selected that is not an object adds no row.
    if (selected != nullptr && selected->kind() == TraceValue::Kind::Object) rows.push_back(selected);
    if (const TraceValue* all = lookup.Find("SelectedAll")) {
      for (const TraceValue& row : all->children()) rows.push_back(&row);
    }
  }
  return rows;
}

std::string TextOf(const TraceValue* value) {
  // An absent value gives the empty string, so callers pass the result of Find() unchecked.
  if (value == nullptr) return {};
  return value->kind() == TraceValue::Kind::Number ? std::to_string(value->number()) : value->text();
}

// The latest row selected up to `last` whose HRG is `hrg`, with its step.
struct ChosenRow {
  const TraceValue* step = nullptr;
  const TraceValue* row = nullptr;
};

ChosenRow FindChosenRow(const std::vector<const TraceValue*>& steps, size_t last, const std::string& hrg) {
  // Counts down from `last` to 0 without wrapping the unsigned index: last = 2 visits 2, 1, 0.
  // `last` must be a valid index.
  for (size_t i = last + 1; i-- > 0;) {
    for (const TraceValue* row : SelectedRows(*steps[i])) {
      // Steps are searched latest first, but within one step the first matching row wins.
      if (TextOf(row->Find("Hrg")) == hrg) return {steps[i], row};
    }
  }
  return {};
}

// Why no row gave an HRG: the first error, or what the look-ups found.
std::string WhyNoRow(const std::vector<const TraceValue*>& steps, const DataRecord& record) {
  // The count comes from the record and the details from the trace, so the sentence ends after the
  // count when no step lists an error. With two errors, the first from step S on Age with message
  // M and value 200, it reads "the record has 2 errors, the first raised by step S: Age M '200'".
  if (!record.errors.empty()) {
    std::string why = "the record has " + std::to_string(record.errors.size()) +
                      (record.errors.size() == 1 ? " error" : " errors");
    for (const TraceValue* step : steps) {
      const TraceValue* errors = step->Find("Errors");
      if (errors == nullptr || errors->empty()) continue;
      const TraceValue& first = errors->children().front();
      const std::string field = TextOf(first.Find("Field"));
      why += ", the first raised by step " + StageOf(*step) + ": " + (field.empty() ? "" : field + " ") +
             TextOf(first.Find("Message"));
      const std::string value = TextOf(first.Find("Value"));
      if (!value.empty()) why += " '" + value + "'";
      break;
    }
    return why;
  }
  size_t lookups = 0, found = 0;
  std::string stages;
  for (const TraceValue* step : steps) {
    const TraceValue* list = step->Find("Lookups");
    if (list == nullptr || list->empty()) continue;
    for (const TraceValue& lookup : list->children()) {
      ++lookups;
      const TraceValue* has = lookup.Find("Found");
      // A look-up without a Found flag counts as one without rows.
      if (has != nullptr && has->flag()) ++found;
    }
    stages += (stages.empty() ? "" : ", ") + StageOf(*step);
  }
  if (lookups == 0) {
    // The step that would have looked up: the last before the outcome.
    std::string last;
    for (const TraceValue* step : steps) {
      const std::string& stage = StageOf(*step);
      // Mode and Outcome are passed over, so the last other stage remains.
      if (stage != "Mode" && stage != "Outcome") last = stage;
    }
    return (last.empty() ? std::string("no step") : "step " + last) + " looked up no value, as no code of the record "
           "has rows in " + std::string(kTriggerTable);
  }
  // Three look-ups in steps A and B, one with rows, give "3 values were looked up in
  // TriggerAndRulesToHrg.csv (step A, B), 1 with rows, and no row passed its rules".
  return std::to_string(lookups) + (lookups == 1 ? " value was" : " values were") + " looked up in " +
         std::string(kTriggerTable) + " (step " + stages + "), " + std::to_string(found) +
         " with rows, and no row passed its rules";
}

}  // namespace

std::string TraceSummary(const Trace& trace, const DataRecord& record) {
  std::vector<const TraceValue*> steps;
  for (const TraceValue& step : trace.steps) steps.push_back(&step);

  // Must come before the checks below, which read steps[0].
  if (steps.empty()) return "No HRG: no step ran on this record, as the request's mode did not run";
  // The spell of a mode that groups episodes alone holds only the mode step.
  if (steps.size() == 1 && StageOf(*steps[0]) == "Mode") {
    const TraceValue* registered = steps[0]->Find("Registered");
    // Only an explicit false means an unknown mode; without the flag the answer is the per-episode
    // one.
    if (registered != nullptr && !registered->flag()) {
      return "No HRG: the mode " + TextOf(steps[0]->Find("Group")) + " is not one of the plug-in's modes";
    }
    return "No HRG for the spell: each episode is grouped on its own and its trace says how";
  }

  // steps.size() stands for "no step set an HRG", as it is no valid index.
  size_t setter = steps.size();
  for (size_t i = steps.size(); i-- > 0;) {
    const TraceValue* hrg = SetHrg(*steps[i]);
    // An empty HRG does not count, so the search goes on to earlier steps.
    if (hrg != nullptr && !hrg->text().empty()) {
      setter = i;
      break;
    }
  }
  if (setter == steps.size()) return "No HRG: " + WhyNoRow(steps, record);

  const std::string hrg = SetHrg(*steps[setter])->text();
  const std::string& stage = StageOf(*steps[setter]);
  std::string line = "HRG " + hrg + ": ";
  // Starting at the setter keeps rows selected by later steps from being credited.
  const ChosenRow chosen = FindChosenRow(steps, setter, hrg);
  if (chosen.row != nullptr) {
    if (chosen.step != steps[setter]) line += "set by step " + stage + ", ";
    return line + "chosen by step " + StageOf(*chosen.step) + " from line " + TextOf(chosen.row->Find("Line")) +
           " of " + std::string(kTriggerTable);
  }
  // Reached only when no row matched.
  if (stage == "SpellFromEpisode") return line + "the spell is its only episode, whose trace says how it grouped";
  line += "set by step " + stage;
  // A failed record's HRG comes from no row: say why it failed.
  if (hrg.front() == 'U') return line + ", as no row gave one: " + WhyNoRow(steps, record);
  return line + ", from no row of " + std::string(kTriggerTable);
}

}  // namespace tarrow
