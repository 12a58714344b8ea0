// Reads, for the page's fields, the codes of a reference set: the validation
// lists (ValidationLists.csv.enc) and the meanings that Code.csv.enc gives a
// list's codes in rows whose first column names that list. The plug-in keeps
// neither in a form its exports give out, so the service reads them itself,
// with the same key, after the plug-in prepared the set.
#pragma once

#include <string>

#include "serve/FieldsDocument.h"

namespace tarrow::tool {

// False with a message naming the file when a table cannot be opened.
bool ReadReferenceCodes(const std::string& directory, const std::string& key, ReferenceCodes& codes,
                        std::string& error);

}  // namespace tarrow::tool
