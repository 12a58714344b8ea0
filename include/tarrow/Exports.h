// The plug-in's C interface, as a host sees it. Every function is exported
// under its plain name; strings returned point to static storage that the
// host never frees. Buffers belong to the host and are written during the
// call only. The header is valid C as well as C++.
#pragma once

#include "platform/Export.h"

#ifdef __cplusplus
#include <cstdint>
class IProcessor;
extern "C" {
#else
#include <stdbool.h>
#include <stdint.h>
typedef struct IProcessor IProcessor;
#endif

typedef struct PluginInfo {
  int32_t versionMajor;
  int32_t versionMinor;
  const char* name;
  const char* kind;
  const char* protocolFormat;
  const char* description;
} PluginInfo;

TARROW_API int32_t TARROW_CALL GetVersion();
TARROW_API int32_t TARROW_CALL CS_VersionMjr();
TARROW_API int32_t TARROW_CALL CS_VersionMnr();
TARROW_API const char* TARROW_CALL CS_PluginName();
TARROW_API const char* TARROW_CALL CS_ProtocolFormat();
TARROW_API const char* TARROW_CALL CS_Description();
TARROW_API PluginInfo TARROW_CALL Info();
TARROW_API IProcessor* TARROW_CALL GetPlugin();
TARROW_API int32_t TARROW_CALL CS_GetSchema(char* buffer, uint64_t capacity);
TARROW_API bool TARROW_CALL CS_Prepare(const char* directory);
// CS_Prepare with the pass phrase `key` of the reference files, so that a
// host need not set TARROW_REFDATA_KEY (setenv is unsafe while other threads
// run). A null or empty key prepares as CS_Prepare does.
TARROW_API bool TARROW_CALL CS_PrepareWithKey(const char* directory, const char* key);
TARROW_API int32_t TARROW_CALL CS_Process(int32_t reserved, const char* request, char* buffer, uint64_t capacity);
// CS_Process's answer with the trace of each record as the last member
// "Trace" of the spell object and of each episode object; same arguments
// and buffer convention as CS_Process.
TARROW_API int32_t TARROW_CALL CS_Explain(int32_t reserved, const char* request, char* buffer, uint64_t capacity);
// The report of the last preparation as JSON, with the buffer convention of CS_GetSchema.
TARROW_API int32_t TARROW_CALL CS_GetPrepareReport(char* buffer, uint64_t capacity);

#ifdef __cplusplus
}  // extern "C"
#endif
