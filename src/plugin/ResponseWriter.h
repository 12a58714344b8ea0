// Writes the response of one request straight into the host's buffer:
// success flags, errors with their message texts and the output fields that
// the mode lists or the request asks for.
#pragma once

#include <cstdint>

#include "plugin/IModeProcessor.h"
#include "plugin/RequestDecoder.h"
#include "plugin/SpellData.h"

namespace tarrow {

// `mode` is null when the request named no registered mode; output fields
// are written only when `grouped` (the mode's Process returned true).
int32_t WriteResponse(const SpellData& data, const DecodedRequest& request, const IModeProcessor* mode,
                      bool grouped, char* buffer, uint64_t capacity);

// The answer to an unusable request: "{}".
int32_t WriteEmptyResponse(char* buffer, uint64_t capacity);

}  // namespace tarrow
