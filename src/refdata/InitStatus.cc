/*
 * Looks up entries that initialisation cannot do without, and records the key of the one that was
 * absent. The trigger lookups build on each other, from group to set to value, and stop at the
 * first level that fails. The pointers they return lead into the ReferenceData passed in, so they
 * must not outlive its contents.
 */
#include "refdata/InitStatus.h"

#include <utility>

namespace tarrow {

InitStatus InitStatus::Missing(MissingEntry entry) {
  InitStatus status;
  status.missing_ = std::move(entry);
  return status;
}

void InitStatus::Note(MissingEntry entry) {
  if (!missing_) missing_ = std::move(entry);
}

const ListMap* RequireList(const ReferenceData& data, const std::string& name, InitStatus& status) {
  const ListMap* list = data.FindList(name);
  if (list == nullptr) status.Note({"list", name, "", ""});
  return list;
}

const TriggerSet* RequireTriggerSet(const ReferenceData& data, const std::string& groupKey,
                                    const std::string& setName, InitStatus& status) {
  // Looked up separately because FindTriggerSet answers null for a missing group and a missing set
  // alike.
  const TriggerGroup* group = data.FindGroup(groupKey);
  if (group == nullptr) {
    status.Note({"trigger group", groupKey, "", ""});
    return nullptr;
  }
  const TriggerSet* set = data.FindTriggerSet(groupKey, setName);
  if (set == nullptr) status.Note({"trigger set", setName, groupKey, ""});
  return set;
}

const GateList* RequireGates(const ReferenceData& data, const std::string& groupKey, const std::string& setName,
                             const std::string& value, InitStatus& status) {
  const TriggerSet* set = RequireTriggerSet(data, groupKey, setName, status);
  // RequireTriggerSet has already noted the miss.
  if (set == nullptr) return nullptr;
  const GateList* gates = data.FindGates(groupKey, setName, value);
  if (gates == nullptr) status.Note({"trigger value", value, groupKey, setName});
  return gates;
}

}  // namespace tarrow
