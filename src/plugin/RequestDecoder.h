// Turns one JSON request into the records of a SpellData. Only JSON strings
// reach the records (numbers, booleans, nulls and objects are dropped), each
// taken up to its first NUL; a member of "Spell" whose name begins with
// "Episodes" is the episodes array.
#pragma once

#include <string>
#include <vector>

#include "record/SpellData.h"

namespace tarrow {

struct DecodedRequest {
  std::string group;
  std::vector<std::string> extraSpellItems;
  std::vector<std::string> extraEpisodeItems;
};

// False when the request is null, not JSON, not an object, or lacks a string
// "Group": the response is then "{}".
bool DecodeRequest(const char* text, SpellData& data, DecodedRequest& request);

}  // namespace tarrow
