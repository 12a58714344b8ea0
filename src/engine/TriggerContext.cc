/*
 * Collects the reference lists that a mode's rules later consult through the context.
 */
#include "engine/TriggerContext.h"

namespace tarrow {

InitStatus PrepareContext(TriggerContext& context, const ReferenceData& data) {
  context.qualifierLists.clear();
  context.data = &data;
  InitStatus status;
  const ListMap* approach = RequireList(data, "Approach", status);
  const ListMap* site = RequireList(data, "Site", status);
  // Leaves the context without lists on failure, though its data pointer is already set.
  if (!status) return status;
  context.qualifierLists.push_back(approach);
  context.qualifierLists.push_back(site);
  return status;
}

}  // namespace tarrow
