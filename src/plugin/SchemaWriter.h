// Writes the schema document (the offered modes with their input and output
// fields) into a host buffer, with the buffer convention of CS_GetSchema.
#pragma once

#include <cstdint>

#include "plugin/ModeRegistry.h"

namespace tarrow {

int32_t WriteSchema(const ModeRegistry& modes, char* buffer, uint64_t capacity);

}  // namespace tarrow
