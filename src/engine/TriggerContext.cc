#include "engine/TriggerContext.h"

namespace tarrow {

bool PrepareContext(TriggerContext& context, const ReferenceData& data) {
  context.qualifierLists.clear();
  const ListMap* approach = data.FindList("Approach");
  const ListMap* site = data.FindList("Site");
  if (approach == nullptr || site == nullptr) return false;
  context.qualifierLists.push_back(approach);
  context.qualifierLists.push_back(site);
  return true;
}

bool IsQualifier(const TriggerContext& context, const std::string& code) {
  if (code.empty()) return true;
  for (const ListMap* list : context.qualifierLists) {
    if (list->find(code) != list->end()) return true;
  }
  return false;
}

}  // namespace tarrow
