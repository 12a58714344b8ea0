// Reads a CS_Process response for assertions: the spell's success, errors
// and fields, and each episode's success, errors and fields. Arrays read as
// "[a,b]", errors as "Field|Message|Value|Index", a field the response does
// not carry as "<absent>".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace tarrow::testing {

// Accessors fall back to false, an empty list or "<absent>" when the response does not parse or an
// index is out of range, so a test fails on its comparison and not on a bad access. Check parsed()
// first where an empty result would also satisfy the assertion.
class ResponseView {
 public:
  // Parse copies the strings it keeps, so the response may be a temporary.
  explicit ResponseView(const std::string& response) { document_.Parse(response.c_str()); }

  bool parsed() const { return !document_.HasParseError() && document_.IsObject(); }
  bool success() const { return parsed() && Flag(document_); }
  std::vector<std::string> spellErrors() const { return parsed() ? Errors(document_) : std::vector<std::string>{}; }
  std::string spellField(const char* name) const { return parsed() ? Text(document_, name) : "<absent>"; }

  // Zero also stands for a missing "Episodes" or one that is not an array.
  size_t episodeCount() const { return Episodes() == nullptr ? 0 : Episodes()->Size(); }
  bool episodeSuccess(size_t i) const { return i < episodeCount() && Flag((*Episodes())[i]); }
  std::vector<std::string> episodeErrors(size_t i) const {
    return i < episodeCount() ? Errors((*Episodes())[i]) : std::vector<std::string>{};
  }
  std::string field(size_t i, const char* name) const {
    if (i >= episodeCount()) return "<absent>";
    return Text((*Episodes())[i], name);
  }

 private:
  using Value = rapidjson::Value;

  // The pointer leads into document_ and is valid only while this view lives.
  const Value* Episodes() const {
    if (!parsed()) return nullptr;
    auto it = document_.FindMember("Episodes");
    return it != document_.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
  }
  // A missing or non-boolean "Success" reads as false, just like a refusal.
  static bool Flag(const Value& object) {
    auto it = object.FindMember("Success");
    return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
  }
  // Only strings and arrays are rendered: ["A",1] gives "[A,<not a string>]", an empty array "[]",
  // and a bare number "<not a string>".
  static std::string Text(const Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return "<absent>";
    if (it->value.IsString()) return it->value.GetString();
    if (!it->value.IsArray()) return "<not a string>";
    std::string joined = "[";
    const char* separator = "";
    for (const Value& element : it->value.GetArray()) {
      joined.append(separator).append(element.IsString() ? element.GetString() : "<not a string>");
      separator = ",";
    }
    return joined + "]";
  }
  // The four parts are always present: an error on Age with value 200 and no Index ends in
  // "|200|<absent>".
  static std::vector<std::string> Errors(const Value& object) {
    std::vector<std::string> errors;
    auto it = object.FindMember("Errors");
    if (it == object.MemberEnd() || !it->value.IsArray()) return errors;
    for (const Value& error : it->value.GetArray()) {
      errors.push_back(Text(error, "Field") + "|" + Text(error, "Message") + "|" + Text(error, "Value") + "|" +
                       Text(error, "Index"));
    }
    return errors;
  }

  rapidjson::Document document_;
};

}  // namespace tarrow::testing
