// Writes the response of one request straight into the host's buffer:
// success flags, errors with their message texts and the output fields that
// the mode lists or the request asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modes/IModeProcessor.h"
#include "plugin/RequestDecoder.h"
#include "record/SpellData.h"

namespace tarrow {

// An output field with its catalogue type and its key as written. Each name
// is written once per object, at its first place: "Id", then the mode's
// fields in list order, then the request's extra items in theirs.
struct TypedField {
  std::string name;
  int32_t type = 0;
  std::string key;  // the quoted name and its colon
  int32_t slot = -1;  // `name` as ItemKey::Of resolves it
};

// A mode's output field lists with their types, resolved once after the
// mode's Initialise so that writing a response looks up no type by name.
struct OutputFields {
  std::vector<TypedField> spell;
  std::vector<TypedField> episode;
};

OutputFields ResolveOutputFields(const ModeInfo& mode);

// `fields` are the resolved output fields of the mode that grouped the
// request; null writes no output fields (the request named no registered
// mode, or the mode's Process returned false).
int32_t WriteResponse(const SpellData& data, const DecodedRequest& request, const OutputFields* fields,
                      char* buffer, uint64_t capacity);

// The answer to an unusable request: "{}".
int32_t WriteEmptyResponse(char* buffer, uint64_t capacity);

// The result of a response whose final position is `position`: that
// position, or, when a 32-bit result cannot state it, the "{}" answer
// written over the buffer.
int32_t StatedResult(uint64_t position, char* buffer, uint64_t capacity);

}  // namespace tarrow
