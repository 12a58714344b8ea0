// Hints about the input data items that the schema hands to the host as they
// stand ("required", "default", "persistOnCopy", ...). A general catalogue
// keyed by item name, and per-mode lists that replace the general list of an
// item for that mode. Fixed tables built at library load; grouping never
// reads them.
#pragma once

#include <string>
#include <vector>

namespace tarrow {

struct FieldAttribute {
  std::string name;
  std::string value;
};

using FieldAttributeList = std::vector<FieldAttribute>;

// The list to publish for an item of a mode (the mode's own list when it has
// one, otherwise the general one); null when neither table knows the item.
const FieldAttributeList* FieldAttributes(const std::string& mode, const std::string& item);

}  // namespace tarrow
