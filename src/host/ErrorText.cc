/*
 * Turns parts of a plug-in answer into plain text. AppendErrorText walks an object's Errors and
 * fetches each part through MemberText, which finds the member and leaves its conversion to
 * ValueText. Absent members come back as empty text, so the callers need no checks of their own.
 */
#include "host/ErrorText.h"

namespace tarrow::host {

std::string ValueText(const rapidjson::Value& value) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  std::string joined;
  if (value.IsArray()) {
    // A flag rather than a test of joined, so that an empty first element keeps its place: ["",
    // "A"] gives ";A".
    bool first = true;
    for (const auto& element : value.GetArray()) {
      if (!first) joined += ';';
      first = false;
      if (element.IsString()) joined.append(element.GetString(), element.GetStringLength());
    }
  }
  return joined;
}

std::string MemberText(const rapidjson::Value& object, const std::string& name) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(rapidjson::StringRef(name.data(), name.size()));
  if (member == object.MemberEnd()) return {};
  return ValueText(member->value);
}

void AppendErrorText(std::string& out, const rapidjson::Value& object, const char* prefix) {
  if (!object.IsObject()) return;
  auto errors = object.FindMember("Errors");
  if (errors == object.MemberEnd() || !errors->value.IsArray()) return;
  for (const auto& error : errors->value.GetArray()) {
    // Tests out rather than the loop position, so that a call for an episode also separates its
    // errors from those already appended for the spell.
    if (!out.empty()) out += " | ";
    out += prefix;
    out += MemberText(error, "Field");
    std::string index = MemberText(error, "Index");
    if (!index.empty()) out += "[" + index + "]";
    out += ": " + MemberText(error, "Message");
    std::string value = MemberText(error, "Value");
    if (!value.empty()) out += " '" + value + "'";
  }
}

}  // namespace tarrow::host
