// The single object behind the C exports. Each preparation builds a new
// prepared state (reference data, a fresh object of each mode, registry,
// report) and swaps it in whole; a request, a schema or a report reads one
// state from start to end, so any number of them may run while a
// preparation does. A mode whose Initialise failed is answered with the
// internal error instead of grouping.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/CurrentState.h"
#include <tarrow/IProcessor.h>
#include "plugin/PreparedState.h"

namespace tarrow {

class Processor final : public IProcessor {
 public:
  Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  int32_t Process(int32_t reserved, const char* request, char* buffer, uint64_t capacity) override;
  int32_t GetSchema(char* buffer, uint64_t capacity) override;
  bool Prepare(const char* directory) override;
  // Prepare with the pass phrase `key` instead of the environment's.
  bool PrepareWithKey(const char* directory, const std::string& key);

  // As Process, with each record's trace as its last member "Trace"; see CS_Explain.
  int32_t Explain(int32_t reserved, const char* request, char* buffer, uint64_t capacity);
  // The report of the last preparation, written like the schema.
  int32_t GetPrepareReport(char* buffer, uint64_t capacity);
  // The current prepared state, held for as long as the pin lives.
  CurrentState::Pin Snapshot() const { return state_.Read(); }

 private:
  int32_t Answer(const char* request, char* buffer, uint64_t capacity, bool explain);
  // The request's answer; with kExplain each record carries a trace.
  template <bool kExplain>
  int32_t ProcessRequest(const PreparedState& state, const char* request, char* buffer, uint64_t capacity);

  CurrentState state_;
  // Preparations take turns, so at most two states are ever alive.
  std::mutex preparing_;
};

// The processor of this process, constructed on first use and destroyed
// when the library unloads.
Processor& TheProcessor();

// The pass phrase of the reference files: TARROW_REFDATA_KEY from the
// environment when set, otherwise the build's default.
std::string RefdataKey();

}  // namespace tarrow
