// What a run counted, in the three words of Outcome.h, in all and per mode.
// The tool's summary, Python's counts and the service's metrics all count
// with it, so that the same records give the same counts in every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/Outcome.h"

namespace tarrow::host {

struct OutcomeCounts {
  struct Mode {
    std::string name;
    uint64_t records = 0;
    uint64_t grouped = 0;
    uint64_t noHrg = 0;
    uint64_t failed() const { return records - grouped - noHrg; }
  };
  // At most this many modes are named; records of further names count under
  // "other", so a stream of invented mode names cannot grow the counts without bound.
  static constexpr size_t kMaxModeLabels = 16;

  uint64_t records = 0;  // requests sent to the plug-in or written as failed
  uint64_t grouped = 0;
  uint64_t noHrg = 0;
  std::vector<Mode> modes;

  uint64_t failed() const { return records - grouped - noHrg; }
  void Count(std::string_view mode, Outcome outcome);
  void Merge(const OutcomeCounts& other);
  // "12 records, 10 grouped, 1 no HRG, 1 failed".
  std::string TotalsText() const;
  // " (APC 10/11 grouped, EM 0/1 grouped)", empty when nothing was counted.
  std::string ModesText() const;
};

}  // namespace tarrow::host
