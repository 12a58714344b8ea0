// What a stage or a mode needs from the reference data and did not find. An
// Initialise answers an InitStatus: ok, or the first required entry that is
// missing, so that the preparation report can say why a mode did not prepare.
// The Require* lookups find an entry and, on a miss, note it in the status
// (only the first miss counts) and answer null.
#pragma once

#include <optional>
#include <string>

#include "refdata/ReferenceData.h"

namespace tarrow {

struct MissingEntry {
  std::string kind;   // "list", "trigger group", "trigger set" or "trigger value"
  std::string name;
  // Where a trigger set or value was looked for; the preparation report names
  // only the kind and the name.
  std::string group;  // the group key of a trigger set or value, else empty
  std::string set;    // the trigger set of a trigger value, else empty

  bool operator==(const MissingEntry&) const = default;
};

class InitStatus {
 public:
  InitStatus() = default;
  static InitStatus Missing(MissingEntry entry);

  bool ok() const { return !missing_; }
  explicit operator bool() const { return ok(); }
  const std::optional<MissingEntry>& missing() const { return missing_; }
  // Notes `entry` unless an earlier miss is already noted.
  void Note(MissingEntry entry);

 private:
  std::optional<MissingEntry> missing_;
};

// Runs the steps in order, each a callable answering an InitStatus, and stops
// at the first that is not ok; answers that one, or ok.
template <typename... Steps>
InitStatus InitialiseInOrder(Steps&&... steps) {
  InitStatus status;
  (void)((status = steps(), status.ok()) && ...);
  return status;
}

const ListMap* RequireList(const ReferenceData& data, const std::string& name, InitStatus& status);
const TriggerSet* RequireTriggerSet(const ReferenceData& data, const std::string& groupKey,
                                    const std::string& setName, InitStatus& status);
const GateList* RequireGates(const ReferenceData& data, const std::string& groupKey, const std::string& setName,
                             const std::string& value, InitStatus& status);

}  // namespace tarrow
