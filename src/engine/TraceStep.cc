/*
 * Builds the explanation of a traced record as a tree of TraceValue nodes hanging from
 * record.trace. A step copies the record's items when it begins and compares them when it ends, so
 * stages need not report their own writes. Between the two, `trace.open` is the shared link:
 * NoteLookup appends a look-up to the open step, the traced selections add their candidate rows to
 * the last look-up, and deletions are added there too. A look-up must therefore be noted before
 * the selection or deletion it explains. The traced selections evaluate rules themselves and
 * return the result the stage goes on to use.
 */
#include "engine/TraceStep.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/ClauseScan.h"
#include "engine/RuleEvaluator.h"
#include "engine/TextRules.h"
#include "engine/TriggerSelector.h"
#include "record/FieldTypeCatalogue.h"
#include "record/MessageTable.h"

namespace tarrow {

// The record as the step found it. Only explained requests pay for the copy.
struct TraceStep::Snapshot {
  std::map<std::string, std::string, std::less<>> items;
  std::map<std::string, std::vector<std::string>, std::less<>> arrays;
  // A count is enough because errors are appended: the step's own errors are those from this index
  // on.
  size_t errors = 0;
};

namespace {

void AddList(TraceValue& into, std::string_view key, const StringList& values) {
  TraceValue& list = into.List(key);
  for (const std::string& value : values) list.Text({}, value);
}

void AddError(TraceValue& into, const ErrorEntry& error) {
  TraceValue& entry = into.Object({});
  entry.Text("Field", error.field());
  // For free text the entry's text is the message itself; otherwise the message comes from the
  // table and the text is the offending value, filed separately below.
  entry.Text("Message", error.messageId == kMsgFreeText ? error.text() : MessageText(error.messageId));
  if (error.messageId != kMsgFreeText) {
    entry.Text("Value", error.text());
    entry.Text("Index", error.index());
  }
}

// The look-up that rows are filed under: the last one noted in the open
// step, or a new one when the step noted none (or there is no open step).
TraceValue& CurrentLookup(DataRecord& record) {
  Trace& trace = *record.trace;
  // The new step stays open after this call, so later look-ups made outside a TraceStep gather in
  // it as well.
  if (trace.open == nullptr) trace.open = &trace.AddStep("Selection");
  TraceValue& lookups = trace.open->ListMember("Lookups");
  // A look-up that already has "Candidates" belongs to an earlier selection. A second selection
  // without a new look-up gets an object of its own, so the rows of the two do not mix.
  if (lookups.empty() || lookups.children().back().Find("Candidates") != nullptr) return lookups.Object({});
  return lookups.children().back();
}

// What the failing clause looked at: the scalar's value, or the elements of
// the array that its positions (or the trigger position) select.
void AddClauseInput(TraceValue& into, const RuleClause& clause, const DataRecord& record) {
  // Only these two clause types are explained from a scalar item; other clauses read the item as
  // an array.
  if (clause.itemKind == kFieldScalar &&
      (clause.type == RuleType::DataItemInList || clause.type == RuleType::AllDataItemInList)) {
    if (const std::string* value = record.FindItem(clause.dataItem)) {
      into.Text("Value", *value);
    } else {
      into.Flag("Missing", true);
    }
    return;
  }
  const StringList* array = record.FindArray(clause.dataItem);
  if (array == nullptr) {
    into.Flag("Missing", true);
    return;
  }
  // Created before the trigger checks, so a relative clause whose trigger does not apply shows an
  // empty list rather than none.
  TraceValue& values = into.List("Values");
  if (clause.type == RuleType::RelDataItemInList || clause.type == RuleType::NextDataItemInList) {
    const std::string* field = record.FindItem(item::kGateTriggerField);
    const std::string* position = record.FindItem(item::kGateTriggerPos);
    // A relative clause has a starting point only when the gate trigger was set on the same array
    // that the clause reads.
    if (field == nullptr || *field != clause.dataItem || position == nullptr) return;
    const std::optional<int32_t> at = ReadLeadingIntIfAny(*position);
    if (!at) return;
    into.Number("TriggerPosition", *at);
    for (size_t i = IndexAfter(*at); i < array->size(); ++i) values.Text({}, (*array)[i]);
    return;
  }
  // The window is half open, begin included and end not, and its bounds index the array directly.
  const Window window = PositionWindow(clause, array->size());
  for (size_t i = window.begin; i < window.end; ++i) values.Text({}, (*array)[i]);
  if (clause.type == RuleType::SumListValues || clause.type == RuleType::SumDistinctValues) {
    // The sum the threshold was compared with: each code counted once for the distinct form.
    int64_t sum = 0;
    std::vector<const ListMap::value_type*> counted;
    for (size_t i = window.begin; i < window.end; ++i) {
      const ListMap::value_type* entry = FindEntry(clause.list, (*array)[i]);
      if (entry == nullptr) continue;
      // Entries are compared by address, so a repeated code is skipped but two codes of equal
      // weight both count. With A=2 and B=2, the codes A, A, B give 6 for the plain sum and 4 for
      // the distinct one.
      if (clause.type == RuleType::SumDistinctValues) {
        if (std::find(counted.begin(), counted.end(), entry) != counted.end()) continue;
        counted.push_back(entry);
      }
      // The running sum is cut to 32 bits before each addition, although the variable is wider, to
      // keep to 32-bit arithmetic.
      sum = WrapAdd(static_cast<int32_t>(sum), entry->second);
    }
    into.Number("Sum", sum);
  }
}

// `index` must be within the rule's clauses; TraceRule checks this before calling.
void AddClause(TraceValue& into, const Rule& rule, const RuleSource* source, size_t index, const DataRecord& record) {
  const RuleClause& clause = rule.clauses[index];
  TraceValue& failed = into.Object("FailedClause");
  // Places count from one: index 0 is filed as place 1.
  failed.Number("Place", static_cast<int64_t>(index) + 1);
  failed.Text("Type", RuleTypeName(clause.type));
  failed.Text("DataItem", clause.dataItem);
  // The list name and line are known only from the rule's source, so they are left out when it is
  // absent or has fewer clauses.
  if (source != nullptr && index < source->clauses.size()) {
    failed.Text("List", source->clauses[index].list);
    failed.Number("Line", source->clauses[index].line);
  }
  failed.Number("From", clause.from);
  failed.Number("To", clause.to);
  if (clause.type == RuleType::NestedDataItemInList || clause.type == RuleType::SumListValues ||
      clause.type == RuleType::SumDistinctValues) {
    failed.Number("Threshold", clause.threshold);
  }
  AddClauseInput(failed, clause, record);
}

void AddRow(TraceValue& into, const TriggerEntry& entry) {
  into.Number("Line", entry.line);
  into.Text("Hrg", entry.hrg);
  if (!entry.detail().empty()) into.Text("Detail", entry.detail());
}

// A rule's name and result, and the first clause of a rule that failed.
void TraceRule(const TriggerContext& context, TraceValue& into, std::string_view key, const Rule* rule, bool passed,
               const DataRecord& record, size_t failedClause) {
  const RuleSource* source = context.data != nullptr ? context.data->FindRuleSource(rule) : nullptr;
  TraceValue& result = into.Object(key);
  result.Text("Name", source != nullptr ? std::string_view(source->name) : std::string_view());
  result.Flag("Passed", passed);
  // A null rule counts as failed but has no clause to show, so it is flagged instead.
  if (rule == nullptr) {
    result.Flag("Undefined", true);
  } else if (!passed && failedClause < rule->clauses.size()) {
    AddClause(result, *rule, source, failedClause, record);
  }
}

// The codes at the `marked` positions that are not empty yet, as a list
// under `key`: those that emptying the marked positions deletes.
void TraceEmptied(TraceValue& into, std::string_view key, const boost::dynamic_bitset<>& marked,
                  const StringList& procedures) {
  // Created on the first code found, so the key is absent when nothing would be deleted.
  TraceValue* list = nullptr;
  const size_t count = std::min(marked.size(), procedures.size());
  // When no bit is left, the bitset returns npos, the largest size_t, which also ends the loop.
  // Positions are filed counting from zero.
  for (size_t i = marked.find_first(); i < count; i = marked.find_next(i)) {
    if (procedures[i].empty()) continue;
    if (list == nullptr) list = &into.List(key);
    TraceValue& code = list->Object({});
    code.Number("Position", static_cast<int64_t>(i));
    code.Text("Code", procedures[i]);
  }
}

// Tries the gates as SelectTrigger does, filing every row tried; stops at
// the first passing row unless `all`, which takes one row per gate.
bool SelectTraced(const TriggerContext& context, DataRecord& record, const GateList& gates, bool procedureAware,
                  bool all, std::vector<TriggerMatch>& matches) {
  // `matches` must arrive empty: an earlier match would end the search after the first gate and be
  // reported as this selection's result.
  TraceValue& lookup = CurrentLookup(record);
  TraceValue& candidates = lookup.List("Candidates");
  for (const TriggerGate& gate : gates) {
    // The gate rule is evaluated once into this temporary, then copied into every row filed for
    // the gate.
    TraceValue gateResult;
    const bool gatePassed = EvaluateRuleTraced(context, record, gate.gateRule, procedureAware, gateResult, "GateRule");
    if (!gatePassed) {
      TraceValue& row = candidates.Object({});
      // A failed gate is filed as a single candidate under its first row. A gate of four rows
      // shows that row and "RowsNotTried" 3.
      if (!gate.entries.empty()) AddRow(row, gate.entries.front());
      row.Object("GateRule") = gateResult.children().front();
      if (gate.entries.size() > 1) row.Number("RowsNotTried", static_cast<int64_t>(gate.entries.size()) - 1);
      continue;
    }
    for (const TriggerEntry& entry : gate.entries) {
      TraceValue& row = candidates.Object({});
      AddRow(row, entry);
      row.Object("GateRule") = gateResult.children().front();
      if (EvaluateRuleTraced(context, record, entry.rule, procedureAware, row, "RowRule")) {
        matches.push_back(TriggerMatch{&gate, &entry});
        // Later rows of the gate are neither evaluated nor filed once one passes.
        break;
      }
    }
    // A gate that passed without a passing row leaves `matches` empty, so the next gate is still
    // tried.
    if (!all && !matches.empty()) break;
  }
  if (all) {
    // Filed even when nothing matched, as an empty list; the single form below files false
    // instead.
    TraceValue& selected = lookup.List("SelectedAll");
    for (const TriggerMatch& match : matches) AddRow(selected.Object({}), *match.entry);
  } else if (!matches.empty()) {
    AddRow(lookup.Object("Selected"), *matches.front().entry);
  } else {
    lookup.Flag("Selected", false);
  }
  return !matches.empty();
}

}  // namespace

// Needs a trace on the record, which the constructor checks. The record must outlive the step,
// since End reads it again.
void TraceStep::Begin(DataRecord& record, std::string_view stage) {
  record_ = &record;
  Trace& trace = *record.trace;
  // Saved before `open` is replaced, so that End can return to the enclosing step. Both pointers
  // are held while inner steps are added, so adding a step must not move the existing ones.
  outer_ = trace.open;
  step_ = &trace.AddStep(stage);
  trace.open = step_;
  before_ = new Snapshot();
  for (const auto& [name, value] : record.items.Sorted()) before_->items.emplace(name, *value);
  for (const auto& [name, values] : record.arrayItems.Sorted()) {
    before_->arrays.emplace(name, std::vector<std::string>(values->begin(), values->end()));
  }
  before_->errors = record.errors.size();
}

void TraceStep::End() {
  // Runs in a destructor: an explanation that cannot be completed is cut
  // short rather than ending the process.
  try {
    FileChanges();
  } catch (...) {
  }
  // Outside the try block, so the enclosing step is reopened even when filing the changes failed.
  // The trace is tested again because the work may have taken it off the record.
  if (record_->trace != nullptr) record_->trace->open = outer_;
  delete before_;
  before_ = nullptr;
}

// Compares the record with the snapshot. Only items present now are walked, so one removed during
// the step gets no entry.
void TraceStep::FileChanges() {
  DataRecord& record = *record_;
  TraceValue* sets = step_->Find("Sets");
  // Creates "Sets" on first use, so a step that changed nothing has none.
  auto setsObject = [&]() -> TraceValue& {
    if (sets == nullptr) sets = &step_->Object("Sets");
    return *sets;
  };
  for (const auto& [name, value] : record.items.Sorted()) {
    auto found = before_->items.find(name);
    if (found != before_->items.end() && found->second == *value) continue;
    // A name already filed, for example by TraceSets, keeps the value given there.
    if (sets != nullptr && sets->Find(name) != nullptr) continue;
    setsObject().Text(name, *value);
  }
  for (const auto& [name, values] : record.arrayItems.Sorted()) {
    auto found = before_->arrays.find(name);
    if (found != before_->arrays.end() &&
        std::equal(found->second.begin(), found->second.end(), values->begin(), values->end())) {
      continue;
    }
    if (sets != nullptr && sets->Find(name) != nullptr) continue;
    AddList(setsObject(), name, *values);
  }
  if (record.errors.size() > before_->errors) {
    TraceValue& errors = step_->List("Errors");
    // With two errors before the step and five after, entries 2, 3 and 4 are filed.
    for (size_t i = before_->errors; i < record.errors.size(); ++i) AddError(errors, record.errors[i]);
  }
}

void NoteLookup(DataRecord& record, std::string_view group, std::string_view set, std::string_view value, bool found,
                std::string_view field, int64_t position) {
  Trace& trace = *record.trace;
  if (trace.open == nullptr) trace.open = &trace.AddStep("Selection");
  // Appended without "Candidates", which is how CurrentLookup recognises it as the one the next
  // selection should fill.
  TraceValue& lookup = trace.open->ListMember("Lookups").Object({});
  lookup.Text("Group", group);
  lookup.Text("Set", set);
  lookup.Text("Value", value);
  if (!field.empty()) {
    lookup.Text("Field", field);
    lookup.Number("Position", position);
  }
  lookup.Flag("Found", found);
}

bool SelectTriggerTraced(const TriggerContext& context, DataRecord& record, const GateList& gates,
                         TriggerMatch& match, bool procedureAware) {
  std::vector<TriggerMatch> matches;
  const bool selected = SelectTraced(context, record, gates, procedureAware, false, matches);
  // The match is reset on failure, as SelectTrigger does, so no earlier selection remains in it.
  match = selected ? matches.front() : TriggerMatch{};
  return selected;
}

bool SelectAllTriggersTraced(const TriggerContext& context, DataRecord& record, const GateList& gates,
                             std::vector<TriggerMatch>& matches) {
  // A separate vector meets SelectTraced's need for an empty one while keeping what the caller has
  // already gathered. The result then covers both, as in SelectAllTriggers.
  std::vector<TriggerMatch> found;
  SelectTraced(context, record, gates, false, true, found);
  matches.insert(matches.end(), found.begin(), found.end());
  return !matches.empty();
}

bool EvaluateRuleTraced(const TriggerContext& context, DataRecord& record, const Rule* rule, bool procedureAware,
                        TraceValue& into, std::string_view key) {
  // The index equals the number of clauses when none failed: for three clauses, 3 means passed and
  // 1 means the second failed. A null rule fails.
  const size_t failed = rule != nullptr ? FirstFailingClause(context, record, *rule, procedureAware) : 0;
  const bool passed = rule != nullptr && failed == rule->clauses.size();
  TraceRule(context, into, key, rule, passed, record, failed);
  if (procedureAware && !passed && rule != nullptr && failed < rule->clauses.size()) {
    const bool passesOver = PassesOverDominant(rule->clauses[failed]);
    const std::string* dgvp = record.FindItem(item::kDGVP);
    // Reads back the result that TraceRule has just filed, so nothing may be added to `into`
    // between the two.
    TraceValue* clauseTrace = into.children().back().Find("FailedClause");
    if (passesOver && dgvp != nullptr && !dgvp->empty() && clauseTrace != nullptr) clauseTrace->Text("PassesOver", *dgvp);
  }
  return passed;
}

void DeleteMatchedCodesTraced(const CodeDeleteLogic& deleter, DataRecord& record, int32_t position,
                              const TriggerMatch& match, StringList& procedures) {
  // Only the marked positions change, so only they are looked at: a copy of
  // the whole list per deletion made long lists quadratic.
  const boost::dynamic_bitset<> marked = deleter.MatchedCodes(position, match, procedures);
  // Unlike a selection, a deletion opens no step and adds no look-up: without one it goes unnoted,
  // but the codes are still emptied.
  if (record.trace->open != nullptr) {
    TraceValue& lookups = record.trace->open->ListMember("Lookups");
    if (!lookups.empty()) TraceEmptied(lookups.children().back(), "Deleted", marked, procedures);
  }
  // Must follow the tracing, which reads the codes that this clears.
  CodeDeleteLogic::EmptyMarked(marked, procedures);
}

void TraceSets(TraceValue& step, std::string_view name, const std::string* value) {
  // A null value files nothing, not even an empty "Sets".
  if (value != nullptr) step.ObjectMember("Sets").Text(name, *value);
}

}  // namespace tarrow
