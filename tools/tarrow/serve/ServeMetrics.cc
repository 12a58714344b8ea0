/*
 * Counts answered requests and records in atomics that many threads may bump at once, and renders
 * them as Prometheus text on demand. Record files each request under one endpoint and status cell
 * and one latency bucket; Text does the summing when asked. The counters are independent and use
 * relaxed order, so a Text that runs during a Record may show the request in one metric and not
 * yet in another.
 */
#include "serve/ServeMetrics.h"

#include <cinttypes>
#include <cstdio>

namespace tarrow::tool {

namespace {

void Append(std::string& out, const char* format, auto... values) {
  char line[256];
  int n = std::snprintf(line, sizeof line, format, values...);
  // snprintf returns the length the full text needs, not what it wrote, so the count is capped at
  // the 255 characters that fit; a longer line would be cut and lose its newline.
  if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

size_t ServeMetrics::EndpointIndex(std::string_view endpoint) {
  for (size_t i = 0; i < kEndpoints.size(); ++i)
    if (kEndpoints[i] == endpoint) return i;
  return kEndpoints.size() - 1;
}

size_t ServeMetrics::StatusIndex(int status) {
  // The loop stops short of the last entry, 0, which takes every status not listed: 500 lands
  // there and is shown as "other".
  for (size_t i = 0; i + 1 < kStatuses.size(); ++i)
    if (kStatuses[i] == status) return i;
  return kStatuses.size() - 1;
}

void ServeMetrics::Record(std::string_view endpoint, int status, int64_t microseconds) {
  requests_[EndpointIndex(endpoint)][StatusIndex(status)].fetch_add(1, std::memory_order_relaxed);
  const double seconds = static_cast<double>(microseconds) / 1e6;
  // Bounds are inclusive, and a request goes into one bucket only: 300 us is 0.0003 s, passes
  // 0.0001 and 0.00025 and stops at index 2. Anything above 10 s falls in the extra last slot.
  size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  latency_[bucket].fetch_add(1, std::memory_order_relaxed);
  // A negative duration adds nothing, since cast to unsigned it would add a huge number.
  latencyMicros_.fetch_add(static_cast<uint64_t>(microseconds < 0 ? 0 : microseconds), std::memory_order_relaxed);
}

void ServeMetrics::CountRecords(uint64_t grouped, uint64_t noHrg, uint64_t failed) {
  if (grouped != 0) recordsGrouped_.fetch_add(grouped, std::memory_order_relaxed);
  if (noHrg != 0) recordsNoHrg_.fetch_add(noHrg, std::memory_order_relaxed);
  if (failed != 0) recordsFailed_.fetch_add(failed, std::memory_order_relaxed);
}

std::string ServeMetrics::Text() const {
  std::string out;
  out += "# HELP tarrow_http_requests_total HTTP requests answered, by endpoint and status.\n";
  out += "# TYPE tarrow_http_requests_total counter\n";
  uint64_t failures = 0;
  for (size_t e = 0; e < kEndpoints.size(); ++e) {
    for (size_t s = 0; s < kStatuses.size(); ++s) {
      uint64_t count = requests_[e][s].load(std::memory_order_relaxed);
      if (count == 0) continue;
      std::string status = kStatuses[s] == 0      ? std::string("other")
                           : kStatuses[s] == kCut ? std::string("cut")
                                                  : std::to_string(kStatuses[s]);
      Append(out, "tarrow_http_requests_total{endpoint=\"%.*s\",status=\"%s\"} %" PRIu64 "\n",
             static_cast<int>(kEndpoints[e].size()), kEndpoints[e].data(), status.c_str(), count);
      // Summed from the same loads as the lines above, so the total agrees with them; cut and
      // "other" count as failures too.
      if (kStatuses[s] != 200) failures += count;
    }
  }
  out += "# HELP tarrow_http_request_failures_total HTTP requests answered with a status other than 200, or cut.\n";
  out += "# TYPE tarrow_http_request_failures_total counter\n";
  Append(out, "tarrow_http_request_failures_total %" PRIu64 "\n", failures);
  out += "# HELP tarrow_records_total Records answered through /v1/group and /v1/explain, by outcome (grouped, no HRG, failed).\n";
  out += "# TYPE tarrow_records_total counter\n";
  Append(out, "tarrow_records_total{outcome=\"grouped\"} %" PRIu64 "\n", recordsGrouped_.load(std::memory_order_relaxed));
  Append(out, "tarrow_records_total{outcome=\"no HRG\"} %" PRIu64 "\n", recordsNoHrg_.load(std::memory_order_relaxed));
  Append(out, "tarrow_records_total{outcome=\"failed\"} %" PRIu64 "\n", recordsFailed_.load(std::memory_order_relaxed));
  out += "# HELP tarrow_http_request_duration_seconds Time from a request's first byte to its answer's last.\n";
  out += "# TYPE tarrow_http_request_duration_seconds histogram\n";
  uint64_t cumulative = 0;
  for (size_t b = 0; b < kBuckets.size(); ++b) {
    // Prometheus buckets include all lower ones, so the separate counts are added up here: 3, 2, 0
    // is shown as 3, 5, 5.
    cumulative += latency_[b].load(std::memory_order_relaxed);
    Append(out, "tarrow_http_request_duration_seconds_bucket{le=\"%g\"} %" PRIu64 "\n", kBuckets[b], cumulative);
  }
  cumulative += latency_[kBuckets.size()].load(std::memory_order_relaxed);
  Append(out, "tarrow_http_request_duration_seconds_bucket{le=\"+Inf\"} %" PRIu64 "\n", cumulative);
  Append(out, "tarrow_http_request_duration_seconds_sum %.6f\n",
         static_cast<double>(latencyMicros_.load(std::memory_order_relaxed)) / 1e6);
  // The count reuses the running sum, so it equals the +Inf bucket even while requests are being
  // recorded.
  Append(out, "tarrow_http_request_duration_seconds_count %" PRIu64 "\n", cumulative);
  return out;
}

}  // namespace tarrow::tool
