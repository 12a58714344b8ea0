#include "engine/TriggerContext.h"

namespace tarrow {

InitStatus PrepareContext(TriggerContext& context, const ReferenceData& data) {
  context.qualifierLists.clear();
  InitStatus status;
  const ListMap* approach = RequireList(data, "Approach", status);
  const ListMap* site = RequireList(data, "Site", status);
  if (!status) return status;
  context.qualifierLists.push_back(approach);
  context.qualifierLists.push_back(site);
  return status;
}

bool InQualifierList(const TriggerContext& context, const std::string& code) {
  for (const ListMap* list : context.qualifierLists) {
    if (list->find(code) != list->end()) return true;
  }
  return false;
}

}  // namespace tarrow
