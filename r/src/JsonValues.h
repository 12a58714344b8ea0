// The plug-in's JSON documents (answers, the schema, the preparation report)
// as R values: an object becomes a named list, an array of strings (of
// booleans, of numbers) a character (logical, numeric) vector, any other
// array a list, null NULL.
#pragma once

#include <Rcpp.h>
#include <rapidjson/document.h>

#include <string_view>

namespace tarrow::r {

SEXP JsonValue(const rapidjson::Value& value);

// The parsed text; an R error naming `what` when it is not JSON.
SEXP JsonText(std::string_view text, const char* what);

}  // namespace tarrow::r
