/*
 * Gathers the positions of a procedure list that a matched trigger accounts for in a bitset, one
 * bit per position, and clears those strings afterwards. MarkFromRule adds bits clause by clause,
 * MatchedCodes joins the gate rule, the entry's rule and the trigger's own run of qualifiers into
 * one set, and EmptyMarked applies it. Init has to come before marking, since the qualifier test
 * reads the context it stores.
 */
#include "engine/CodeDeleteLogic.h"

#include <algorithm>

#include "engine/ClauseScan.h"

namespace tarrow {

void CodeDeleteLogic::EmptyMarked(const boost::dynamic_bitset<>& marks, StringList& procedures) {
  const size_t count = std::min(marks.size(), procedures.size());
  // When no further bit is set the search yields npos, the largest size_t, so the bound on count
  // ends the loop there as well as when the bitset is longer than the list.
  for (size_t i = marks.find_first(); i < count; i = marks.find_next(i)) procedures[i].clear();
}

void CodeDeleteLogic::Init(const TriggerContext& context) { context_ = &context; }

void CodeDeleteLogic::MarkFromRule(int32_t position, const Rule* rule, const StringList& procedures,
                                   boost::dynamic_bitset<>& marks, bool withQualifiers) const {
  if (rule == nullptr) return;
  if (marks.size() < procedures.size()) marks.resize(procedures.size());
  const size_t count = procedures.size();
  for (const RuleClause& clause : rule->clauses) {
    if (clause.dataItem != "Procedure") continue;
    switch (clause.type) {
      case RuleType::DataItemInList: {
        // With qualifiers, the first in-list procedure takes the qualifier
        // codes after it along, and the first other code ends the scan.
        const Window window = PositionWindow(clause, count);
        // With a window of 0 to 2 (end excluded) and codes X, Y, Q, Z, where only Y is in the list
        // and only Q is a qualifier, Y starts the run, Q is marked although it lies past the
        // window, and Z stops the scan. Without qualifiers, each in-list code inside the window is
        // marked.
        bool inRun = false;
        for (size_t i = window.begin; i < count; ++i) {
          const std::string& code = procedures[i];
          if (inRun) {
            if (!IsDeletionQualifier(code)) break;
            marks.set(i);
            continue;
          }
          if (i >= window.end) break;
          if (!InList(clause.list, code)) continue;
          marks.set(i);
          if (withQualifiers && !IsDeletionQualifier(code)) inRun = true;
        }
        break;
      }
      case RuleType::NestedDataItemInList: {
        // Only the nest still open when the scan stops keeps its marks.
        const Window window = PositionWindow(clause, count);
        // Sized like marks, because |= needs operands of equal length.
        boost::dynamic_bitset<> nest(marks.size());
        int32_t state = 1;
        for (size_t i = window.begin; i < window.end; ++i) {
          const std::string& code = procedures[i];
          bool startTest = state == 1;
          if (state == 2) {
            if (!IsDeletionQualifier(code)) {
              // The code that closes a nest may itself open the next one, so it is tested as a
              // start in the same pass.
              nest.reset();
              state = 1;
              startTest = true;
            } else if (withQualifiers) {
              nest.set(i);
            } else if (const auto* entry = FindEntry(clause.list, code); entry != nullptr && entry->second == state) {
              nest.set(i);
            }
          }
          if (startTest) {
            if (const auto* entry = FindEntry(clause.list, code); entry != nullptr && entry->second == 1) {
              nest.set(i);
              state = 2;
            }
          }
          if (state > clause.threshold) break;
        }
        marks |= nest;
        break;
      }
      case RuleType::RelDataItemInList:
        for (size_t i = IndexAfter(position); i < count; ++i) {
          const std::string& code = procedures[i];
          if (!IsDeletionQualifier(code)) break;
          if (withQualifiers || InList(clause.list, code)) {
            marks.set(i);
            break;
          }
        }
        break;
      case RuleType::NextDataItemInList: {
        // Widened to 64 bits so that adding 1 to the largest int32_t cannot overflow; a position
        // of -1 designates index 0.
        const int64_t next = int64_t{position} + 1;
        if (next >= 0 && next < static_cast<int64_t>(count) &&
            (withQualifiers || InList(clause.list, procedures[static_cast<size_t>(next)]))) {
          marks.set(static_cast<size_t>(next));
        }
        break;
      }
      default:
        // AllDataItemInList marks nothing; the remaining types have no
        // marking and are ignored rather than guessed at.
        break;
    }
  }
}

void CodeDeleteLogic::DeleteMatchedCodes(int32_t position, const TriggerMatch& match, StringList& procedures) const {
  EmptyMarked(MatchedCodes(position, match, procedures), procedures);
}

boost::dynamic_bitset<> CodeDeleteLogic::MatchedCodes(int32_t position, const TriggerMatch& match,
                                                      const StringList& procedures) const {
  boost::dynamic_bitset<> marks(procedures.size());
  if (match.gate != nullptr) MarkFromRule(position, match.gate->gateRule, procedures, marks, true);
  if (match.entry != nullptr) MarkFromRule(position, match.entry->rule, procedures, marks, true);
  // The trigger code and the qualifier codes that follow it; empty
  // elements left by earlier deletions do not end the run.
  if (position >= 0 && static_cast<size_t>(position) < procedures.size()) {
    marks.set(static_cast<size_t>(position));
    // With codes T, "", Q, B, T at position 0 and Q the only qualifier, this run sets bits 0 and
    // 2: the empty element is stepped over unmarked and B ends it.
    for (size_t i = IndexAfter(position); i < procedures.size(); ++i) {
      const std::string& code = procedures[i];
      if (IsDeletionQualifier(code)) {
        marks.set(i);
      } else if (!code.empty()) {
        break;
      }
    }
  }
  return marks;
}

}  // namespace tarrow
