// What a run found, for the summary files of `group` and `compare`: each
// record's outcome (grouped, no HRG, failed), its HRGs, its errors by field
// and by message and its number of episodes, counted per mode. Workers add
// each record they answer to the tallies of their unit of work, keyed texts
// that merge by addition; the summary is built from the run's tallies once,
// at the end, so the counting costs the writer thread nothing.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/AnswerFacts.h"
#include "host/Outcome.h"

namespace tarrow::tool {

using Tallies = std::map<std::string, uint64_t, std::less<>>;

// A record's outcome is the host core's (host/Outcome.h); the summaries
// name it by these keys.
using host::Outcome;
const char* OutcomeKey(Outcome outcome);  // "Grouped", "NoHrg", "Failed"

using host::AnswerFacts;

// The record's tallies under `mode` (one of the modes the summary knows, so
// that the keys stay few).
void TallyAnswer(std::string_view mode, const AnswerFacts& facts, Tallies& tallies);
// A record that failed before the plug-in saw it (a malformed CSV row, a
// date that no release covers), with the error it is named by.
void TallyFailure(std::string_view mode, std::string_view field, std::string_view message, size_t episodes,
                  Tallies& tallies);
// The release (a label from the releases file) that grouped a record.
void TallyRelease(std::string_view release, Tallies& tallies);

// The mode label for the tallies: `mode` when `known` holds it, else "other".
std::string_view SummaryMode(std::string_view mode, const std::vector<std::string>& known);

// Adds `count` under the key of kind, mode and parts (joined by a unit
// separator); a key already counted costs no allocation.
void AddTally(Tallies& tallies, uint64_t count, std::string_view kind, std::string_view mode,
              std::string_view part = {}, std::string_view part2 = {});
// Splits a key into its parts.
std::vector<std::string_view> TallyParts(std::string_view key);

// The run summary as JSON: totals, then per mode the outcome counts, every
// HRG and every chapter by count (largest first), errors by field and by
// message, and the episodes per spell; releases when a releases file was used.
std::string RunSummaryJson(const Tallies& tallies, uint64_t unreadable);

}  // namespace tarrow::tool
