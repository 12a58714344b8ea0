// Which map of a record holds a data item of a given name: 1 for a single
// string (items), 2 for a list of strings (arrayItems), 0 for a name the
// catalogue does not know. A fixed table built at library load.
#pragma once

#include <cstdint>
#include <string>

namespace tarrow {

constexpr int32_t kFieldUnknown = 0;
constexpr int32_t kFieldScalar = 1;
constexpr int32_t kFieldArray = 2;

int32_t FieldType(const std::string& name);

}  // namespace tarrow
