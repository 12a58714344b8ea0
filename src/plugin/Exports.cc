// The C exports. Identity exports answer from constants and never construct
// the processor; the others construct it on first use. No exception leaves
// through this boundary.
#include <tarrow/Exports.h>

#include "platform/Version.h"
#include "plugin/Processor.h"

namespace {

// These are arrays of static storage, so the pointers given to a host stay valid while the library
// is loaded.
const char kName[] = "Tarrow";
const char kKind[] = "Processor";
const char kProtocol[] = "JSON";
const char kDescription[] =
    "Tarrow: HRG grouping of admitted, outpatient, emergency, critical care and renal records";

}  // namespace

extern "C" {

int32_t TARROW_CALL GetVersion() { return TARROW_VERSION_MAJOR * 10 + TARROW_VERSION_MINOR; }
int32_t TARROW_CALL CS_VersionMjr() { return TARROW_VERSION_MAJOR; }
int32_t TARROW_CALL CS_VersionMnr() { return TARROW_VERSION_MINOR; }
const char* TARROW_CALL CS_PluginName() { return kName; }
const char* TARROW_CALL CS_ProtocolFormat() { return kProtocol; }
const char* TARROW_CALL CS_Description() { return kDescription; }

PluginInfo TARROW_CALL Info() { return PluginInfo{TARROW_VERSION_MAJOR, TARROW_VERSION_MINOR, kName, kKind, kProtocol, kDescription}; }

// Hands out the address of the library's own object, which the host must not delete; null means
// that obtaining it threw.
IProcessor* TARROW_CALL GetPlugin() {
  try {
    return &tarrow::TheProcessor();
  } catch (...) {
    return nullptr;
  }
}

int32_t TARROW_CALL CS_GetSchema(char* buffer, uint64_t capacity) {
  try {
    // TheProcessor() is called inside the try because its first call constructs the processor, and
    // a failure there must also end as 0.
    return tarrow::TheProcessor().GetSchema(buffer, capacity);
  } catch (...) {
    return 0;
  }
}

bool TARROW_CALL CS_Prepare(const char* directory) {
  try {
    return tarrow::TheProcessor().Prepare(directory);
  } catch (...) {
    // The host gets the same false whether Prepare returned it or threw.
    return false;
  }
}

bool TARROW_CALL CS_PrepareWithKey(const char* directory, const char* key) {
  try {
    if (key == nullptr || *key == '\0') return tarrow::TheProcessor().Prepare(directory);
    return tarrow::TheProcessor().PrepareWithKey(directory, std::string(key));
  } catch (...) {
    return false;
  }
}

int32_t TARROW_CALL CS_Process(int32_t reserved, const char* request, char* buffer, uint64_t capacity) {
  try {
    return tarrow::TheProcessor().Process(reserved, request, buffer, capacity);
  } catch (...) {
    // The exception may have come before or during writing, so the buffer holds no usable answer
    // after this 0.
    return 0;
  }
}

int32_t TARROW_CALL CS_Explain(int32_t reserved, const char* request, char* buffer, uint64_t capacity) {
  try {
    return tarrow::TheProcessor().Explain(reserved, request, buffer, capacity);
  } catch (...) {
    return 0;
  }
}

int32_t TARROW_CALL CS_GetPrepareReport(char* buffer, uint64_t capacity) {
  try {
    return tarrow::TheProcessor().GetPrepareReport(buffer, capacity);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
