// "UZ01Z", the HRG of every record that fails to group, and the two ways a
// mode marks such a record: the HRG alone, or with the grouping method flag
// "U" in the modes that report one.
#pragma once

#include <string>
#include <string_view>

#include "record/DataRecord.h"

namespace tarrow {

inline constexpr std::string_view kErrorHrg = "UZ01Z";

inline void SetErrorHrg(DataRecord& record) { record.SetItem(item::kHRG, std::string(kErrorHrg)); }

inline void SetErrorHrgAndFlag(DataRecord& record) {
  SetErrorHrg(record);
  record.SetItem(item::kGroupingMethodFlag, "U");
}

inline bool HasErrorHrg(const DataRecord& record) {
  const std::string* hrg = record.FindItem(item::kHRG);
  return hrg != nullptr && *hrg == kErrorHrg;
}

}  // namespace tarrow
