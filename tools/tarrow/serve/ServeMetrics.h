// The counters of `tarrow serve`: requests by endpoint and status (or cut), records
// grouped and failed, and a latency histogram, shown in the Prometheus text
// format. Every count is an atomic, bumped by the worker that answered.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarrow::tool {

class ServeMetrics {
 public:
  // The endpoints counted apart; every other path counts as "other".
  static constexpr std::array<std::string_view, 12> kEndpoints = {
      "/",        "/v1/group", "/v1/group/csv", "/v1/explain", "/v1/schema", "/v1/fields",
      "/v1/report", "/v1/version", "/healthz",    "/metrics",    "asset",      "other"};
  static constexpr int kCut = -1;  // an answer that did not go out whole
  static constexpr std::array<int, 14> kStatuses = {200, 400, 404, 405, 408, 411, 413,
                                                    422, 431, 501, 503, 505, kCut, 0};  // 0: any other
  static constexpr std::array<double, 12> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                      0.01,   0.025,   0.05,   0.1,   1,      10};

  void Record(std::string_view endpoint, int status, int64_t microseconds);
  // Records answered, by the host core's outcome: grouped, no HRG, failed.
  void CountRecords(uint64_t grouped, uint64_t noHrg, uint64_t failed);
  std::string Text() const;

 private:
  static size_t EndpointIndex(std::string_view endpoint);
  static size_t StatusIndex(int status);

  std::array<std::array<std::atomic<uint64_t>, kStatuses.size()>, kEndpoints.size()> requests_{};
  std::array<std::atomic<uint64_t>, kBuckets.size() + 1> latency_{};  // the last: above every bucket
  std::atomic<uint64_t> latencyMicros_{0};
  std::atomic<uint64_t> recordsGrouped_{0};
  std::atomic<uint64_t> recordsNoHrg_{0};
  std::atomic<uint64_t> recordsFailed_{0};
};

}  // namespace tarrow::tool
