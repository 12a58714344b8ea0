// What a new reference release changes: each record's two answers, from the
// old set and the new, sorted into one of five kinds of change, and its HRG
// transitions (old HRG to new, per mode). Tallied per unit of work like the
// run summary, and written as JSON at the end.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "report/RunSummary.h"

namespace tarrow::tool {

enum class Change { kUnchanged, kChangedCoreHrg, kChangedOtherOutputs, kNewlyFailing, kNewlyGrouped };
const char* ChangeName(Change change);  // as the summary's members: "Unchanged", "ChangedCoreHrg", ...

// The kind of change between two answers that are not the same text: newly
// failing before newly grouped, then a changed core HRG, then the rest. Each
// HRG that differs (the spell's, or each episode's in order) is tallied as a
// transition.
Change TallyChange(std::string_view mode, const AnswerFacts& before, const AnswerFacts& after, Tallies& tallies);
// `count` records whose two answers are the same.
void TallyUnchanged(std::string_view mode, Tallies& tallies, uint64_t count = 1);

// The compare summary as JSON: records compared and the five counts, in
// total and per mode, with each mode's transitions, the largest first.
std::string CompareSummaryJson(const Tallies& tallies, uint64_t unreadable);

// The summary in words, for standard error.
std::string CompareSummaryText(const std::string& json);

}  // namespace tarrow::tool
