// The trigger evaluation context of a mode: the "Approach" and "Site" lists
// whose codes qualify the procedure code before them. Prepared once in a
// mode's Initialise and read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "refdata/InitStatus.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

struct TriggerContext {
  std::vector<const ListMap*> qualifierLists;
  // The tables behind the context, for explanations that name a rule's source.
  const ReferenceData* data = nullptr;
};

// Replaces the context's lists with "Approach" then "Site"; names the one missing.
InitStatus PrepareContext(TriggerContext& context, const ReferenceData& data);

// A key of any qualifier list. Inline: rule scans and code deletion ask it
// for every code they pass.
inline bool InQualifierList(const TriggerContext& context, const std::string& code) {
  for (const ListMap* list : context.qualifierLists) {
    if (list->find(code) != list->end()) return true;
  }
  return false;
}

// A code is a qualifier when it is empty or a key of any qualifier list.
inline bool IsQualifier(const TriggerContext& context, const std::string& code) {
  return code.empty() || InQualifierList(context, code);
}

}  // namespace tarrow
