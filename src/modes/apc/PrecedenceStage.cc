#include "modes/apc/PrecedenceStage.h"

namespace tarrow {

bool PrecedenceStage::Initialise(const ReferenceData& data) {
  static const char* const kListNames[4] = {"HRG_M_Prec", "HRG_P_Prec", "HRG_G_Prec", "HRG_D_Prec"};
  bool found = true;
  for (int i = 0; i < 4; ++i) {
    routes_[i].precedence = data.FindList(kListNames[i]);
    found = found && routes_[i].precedence != nullptr;
  }
  return found;
}

bool PrecedenceStage::Run(DataRecord& record) const {
  if (record.errors.empty()) {
    int32_t best = 9999;
    for (const Route& route : routes_) {
      const std::string* candidate = record.FindItem(route.candidate);
      if (candidate == nullptr || candidate->empty() || route.precedence == nullptr) continue;
      auto it = route.precedence->find(*candidate);
      if (it == route.precedence->end() || it->second >= best) continue;
      best = it->second;
      record.SetItem("HRG", *candidate);
      record.SetItem("GroupingMethodFlag", route.flag);
    }
  }
  if (!record.HasValue("HRG")) {
    record.SetItem("HRG", "UZ01Z");
    record.SetItem("GroupingMethodFlag", "U");
  }
  return true;
}

}  // namespace tarrow
