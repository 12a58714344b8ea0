// The one readable form of the plug-in's error objects, used in every host's
// output: "Field[Index]: Message 'Value'", the index and value only when
// given, several errors joined with " | ".
#pragma once

#include <rapidjson/document.h>

#include <string>

namespace tarrow::host {

// Appends the errors of `object` (a spell or an episode of an answer), each
// after `prefix` ("spell " for the spell's); nothing when it has none.
void AppendErrorText(std::string& out, const rapidjson::Value& object, const char* prefix);

// The readable text of the member `name` of `object`: a string as it is, a
// boolean as true/false, an array of strings joined with ";"; empty when absent.
std::string MemberText(const rapidjson::Value& object, const std::string& name);

// The text of an answer's value: a string as it is, a boolean as true/false,
// an array of strings joined with ";"; empty for anything else.
std::string ValueText(const rapidjson::Value& value);

}  // namespace tarrow::host
