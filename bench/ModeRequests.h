// The representative requests that the mode benchmarks group, one per case:
// admitted care spells of one and of five episodes with several diagnoses and
// procedures, an outpatient consultation with procedures, an emergency
// attendance, adult, paediatric and neonatal critical care stays of 30 days
// and a renal record. Every code comes from the sample tables, which the
// generated reference set starts from, so every request groups.
#pragma once

#include <string>
#include <vector>

namespace tarrow::bench {

struct ModeRequest {
  std::string name;  // the benchmark's label, e.g. "APC/1-episode"
  std::string json;  // one request, as a host sends it
};

std::vector<ModeRequest> ModeRequests();

}  // namespace tarrow::bench
