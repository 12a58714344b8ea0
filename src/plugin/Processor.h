// The single object behind the C exports. It owns the reference data and one
// object of each mode for the life of the library; the registry points at the
// modes that the last successful preparation registered.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modes/apc/APCProcessor.h"
#include "modes/critical_care/ACCProcessor.h"
#include "modes/critical_care/NCCProcessor.h"
#include "modes/critical_care/PCCProcessor.h"
#include "modes/other/EMProcessor.h"
#include "modes/other/NACProcessor.h"
#include "modes/other/RenalProcessor.h"
#include "plugin/IProcessor.h"
#include "plugin/ModeRegistry.h"
#include "plugin/ResponseWriter.h"
#include "refdata/PrepareReport.h"
#include "refdata/ReferenceData.h"

namespace tarrow {

class Processor final : public IProcessor {
 public:
  Processor() = default;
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
  const OutputFields* FindOutputFields(const IModeProcessor* mode) const;

  ReferenceData referenceData_;
  ModeRegistry modes_;
  // Each registered mode's output fields, typed once per preparation.
  std::vector<std::pair<const IModeProcessor*, OutputFields>> outputFields_;
  RenalProcessor renal_;
  NCCProcessor ncc_;
  NACProcessor nac_;
  ACCProcessor acc_;
  APCProcessor apc_;
  EMProcessor em_;
  PCCProcessor pcc_;
  PrepareReport report_;
};

// The processor of this process, constructed on first use and destroyed
// when the library unloads.
Processor& TheProcessor();

// The pass phrase of the reference files: TARROW_REFDATA_KEY from the
// environment when set, otherwise the build's default.
std::string RefdataKey();

}  // namespace tarrow
