// The answer of GET /v1/fields?mode=M: every input field of the mode with a
// readable label, a one-line help and, where the reference set holds the
// field's validation list, its allowed codes with their meanings. Labels and
// helps come from FieldGuide.json, the table docs/field-reference.md is
// written from; codes come from the prepared reference set.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarrow::tool {

// What a reference set says about its codes: each validation list's codes in
// file order, and the meanings that Code.csv gives under a list's name.
struct ReferenceCodes {
  std::map<std::string, std::vector<std::string>, std::less<>> lists;
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> meanings;  // list, code
};

// The field guide, embedded when the tool is built.
std::string_view FieldGuideText();

class FieldsDocument {
 public:
  FieldsDocument() = default;

  // One body per mode of `schema` (the plug-in's schema document). A field
  // the guide does not describe keeps its name as its label.
  static FieldsDocument Build(std::string_view schema, std::string_view guide, const ReferenceCodes& codes);

  // The body for `mode` (exact name), or null.
  const std::string* Find(std::string_view mode) const;

 private:
  std::map<std::string, std::string, std::less<>> bodies_;
};

}  // namespace tarrow::tool
