/*
 * Keeps running totals and the same counts per mode, with both raised together for each record.
 * Failed records are not stored: failed() subtracts the other two outcomes from records, so every
 * outcome must raise records. Separate counts can be combined with Merge, and the two text methods
 * only read.
 */
#include "host/RunCounts.h"

namespace tarrow::host {

namespace {

// The pointer leads into the vector, so it holds only until an entry is added.
OutcomeCounts::Mode* FindMode(std::vector<OutcomeCounts::Mode>& modes, std::string_view name) {
  for (auto& candidate : modes)
    if (candidate.name == name) return &candidate;
  return nullptr;
}

void Add(OutcomeCounts::Mode& entry, uint64_t records, uint64_t grouped, uint64_t noHrg) {
  entry.records += records;
  entry.grouped += grouped;
  entry.noHrg += noHrg;
}

}  // namespace

void OutcomeCounts::Count(std::string_view mode, Outcome outcome) {
  const uint64_t isGrouped = outcome == Outcome::kGrouped ? 1 : 0;
  const uint64_t isNoHrg = outcome == Outcome::kNoHrg ? 1 : 0;
  ++records;
  grouped += isGrouped;
  noHrg += isNoHrg;
  Mode* entry = FindMode(modes, mode);
  if (entry == nullptr) {
    // Reached only for a name without an entry, so modes already listed keep counting under their
    // own names. With 16 entries present, a new name becomes "other" and is looked up again, as
    // that entry may exist already; if not, it is added as a seventeenth.
    if (modes.size() >= kMaxModeLabels) mode = "other";
    entry = FindMode(modes, mode);
    if (entry == nullptr) entry = &modes.emplace_back(Mode{std::string(mode)});
  }
  Add(*entry, 1, isGrouped, isNoHrg);
}

void OutcomeCounts::Merge(const OutcomeCounts& other) {
  records += other.records;
  grouped += other.grouped;
  noHrg += other.noHrg;
  for (const auto& mode : other.modes) {
    // Modes are matched by name, so the two sides may list them in different orders; those new
    // here are added at the end.
    Mode* entry = FindMode(modes, mode.name);
    if (entry == nullptr) entry = &modes.emplace_back(Mode{mode.name});
    Add(*entry, mode.records, mode.grouped, mode.noHrg);
  }
}

std::string OutcomeCounts::TotalsText() const {
  return std::to_string(records) + (records == 1 ? " record, " : " records, ") + std::to_string(grouped) +
         " grouped, " + std::to_string(noHrg) + " no HRG, " + std::to_string(failed()) + " failed";
}

std::string OutcomeCounts::ModesText() const {
  std::string line;
  if (!modes.empty()) {
    line += " (";
    for (size_t i = 0; i < modes.size(); ++i) {
      const auto& mode = modes[i];
      line += (i > 0 ? ", " : "") + mode.name + " " + std::to_string(mode.grouped) + "/" +
              std::to_string(mode.records);
    }
    line += " grouped)";
  }
  return line;
}

}  // namespace tarrow::host
