/*
 * Turns JSON text into R values by recursive descent. JsonText parses and rejects bad text,
 * JsonValue picks the R type of one value, and arrays go through ArrayValue, which calls back into
 * JsonValue for the elements of mixed or nested arrays.
 */
#include "JsonValues.h"

#include <string>

namespace tarrow::r {

namespace {

SEXP Utf8(const rapidjson::Value& text) {
  return Rf_mkCharLenCE(text.GetString(), static_cast<int>(text.GetStringLength()), CE_UTF8);
}

// True for an empty array, which is why the callers test the size first; [] therefore becomes an
// empty list and not a character vector.
template <typename Test>
bool Every(const rapidjson::Value& array, Test test) {
  for (const auto& element : array.GetArray())
    if (!test(element)) return false;
  return true;
}

SEXP ArrayValue(const rapidjson::Value& array) {
  const R_xlen_t size = array.Size();
  if (size > 0 && Every(array, [](const rapidjson::Value& v) { return v.IsString(); })) {
    Rcpp::CharacterVector out(size);
    for (R_xlen_t i = 0; i < size; ++i) SET_STRING_ELT(out, i, Utf8(array[static_cast<rapidjson::SizeType>(i)]));
    return out;
  }
  if (size > 0 && Every(array, [](const rapidjson::Value& v) { return v.IsBool(); })) {
    Rcpp::LogicalVector out(size);
    for (R_xlen_t i = 0; i < size; ++i) out[i] = array[static_cast<rapidjson::SizeType>(i)].GetBool();
    return out;
  }
  // Number arrays are doubles even when whole, so [1, 2] is a double vector while a lone 1 is an
  // integer.
  if (size > 0 && Every(array, [](const rapidjson::Value& v) { return v.IsNumber(); })) {
    Rcpp::NumericVector out(size);
    for (R_xlen_t i = 0; i < size; ++i) out[i] = array[static_cast<rapidjson::SizeType>(i)].GetDouble();
    return out;
  }
  // Mixed, nested and empty arrays end here; in ["a", null] the null keeps its place as a NULL
  // element.
  Rcpp::List out(size);
  for (R_xlen_t i = 0; i < size; ++i) out[i] = JsonValue(array[static_cast<rapidjson::SizeType>(i)]);
  return out;
}

}  // namespace

SEXP JsonValue(const rapidjson::Value& value) {
  if (value.IsString()) {
    Rcpp::CharacterVector out(1);
    SET_STRING_ELT(out, 0, Utf8(value));
    return out;
  }
  if (value.IsBool()) return Rcpp::wrap(value.GetBool());
  // Must precede the general number test: 5 becomes an integer, while 3000000000 does not fit an
  // int and falls through to a double.
  if (value.IsInt()) return Rcpp::wrap(value.GetInt());
  if (value.IsNumber()) return Rcpp::wrap(value.GetDouble());
  if (value.IsArray()) return ArrayValue(value);
  if (value.IsObject()) {
    Rcpp::List out(value.MemberCount());
    // Filled at the same index as the values, so member order is kept and a repeated name stays as
    // a second element.
    Rcpp::CharacterVector names(value.MemberCount());
    R_xlen_t i = 0;
    for (const auto& member : value.GetObject()) {
      SET_STRING_ELT(names, i, Utf8(member.name));
      out[i++] = JsonValue(member.value);
    }
    out.attr("names") = names;
    return out;
  }
  return R_NilValue;
}

SEXP JsonText(std::string_view text, const char* what) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) Rcpp::stop(std::string("tarrow: the plug-in's ") + what + " is not JSON");
  return JsonValue(document);
}

}  // namespace tarrow::r
