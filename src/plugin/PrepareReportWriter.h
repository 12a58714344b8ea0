// Writes a preparation report as JSON into a host buffer, with the buffer
// convention of CS_GetSchema.
#pragma once

#include <cstdint>

#include "refdata/PrepareReport.h"

namespace tarrow {

int32_t WritePrepareReport(const PrepareReport& report, char* buffer, uint64_t capacity);

}  // namespace tarrow
