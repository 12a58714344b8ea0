#include "modes/shared/HierarchyRank.h"

namespace tarrow {

int32_t DominantPosition(const StringList& codes, const ListMap& hierarchy) {
  int32_t best = -1;
  int32_t position = -1;
  for (size_t i = 0; i < codes.size(); ++i) {
    auto it = hierarchy.find(codes[i]);
    if (it != hierarchy.end() && it->second > best) {
      best = it->second;
      position = static_cast<int32_t>(i);
    }
  }
  return position;
}

}  // namespace tarrow
