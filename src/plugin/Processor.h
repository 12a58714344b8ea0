// The single object behind the C exports. It owns the reference data and one
// object of each mode for the life of the library; the registry points at the
// modes that the last preparation registered, and a mode whose Initialise
// failed there is answered with the internal error instead of grouping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modes/IModeProcessor.h"
#include "plugin/IProcessor.h"
#include "plugin/ModeRegistry.h"
#include "plugin/ResponseWriter.h"
#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class Processor final : public IProcessor {
 public:
  Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  int32_t Process(int32_t reserved, const char* request, char* buffer, uint64_t capacity) override;
  int32_t GetSchema(char* buffer, uint64_t capacity) override;
  bool Prepare(const char* directory) override;

  // As Process, with each record's trace as its last member "Trace"; see CS_Explain.
  int32_t Explain(int32_t reserved, const char* request, char* buffer, uint64_t capacity);
  // The report of the last preparation, written like the schema.
  int32_t GetPrepareReport(char* buffer, uint64_t capacity);
  const ModeRegistry& modes() const { return modes_; }

 private:
  int32_t Answer(const char* request, char* buffer, uint64_t capacity, bool explain);
  int32_t ProcessRequest(const char* request, char* buffer, uint64_t capacity, bool explain);
  // Registers every mode and initialises each; true when all prepared.
  bool InitialiseModes();

  ReferenceData referenceData_;
  ModeRegistry modes_;
  // Declared after the registry, so destroyed before it.
  std::vector<std::unique_ptr<IModeProcessor>> ownedModes_;
  PrepareReport report_;
};

// The processor of this process, constructed on first use and destroyed
// when the library unloads.
Processor& TheProcessor();

// The pass phrase of the reference files: TARROW_REFDATA_KEY from the
// environment when set, otherwise the build's default.
std::string RefdataKey();

}  // namespace tarrow
