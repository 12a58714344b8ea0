/*
 * Turns the plug-in's JSON schema text into plain ModeSchema entries and finds modes and fields in
 * them by name. Parse comes first: it descends through "SpellEpisode" to "Modes", and ReadFields
 * fills the three field lists of each mode. The finders scan those vectors in schema order and
 * return pointers into them, so a result stays valid only while the model lives and its vectors
 * are not changed.
 */
#include "SchemaModel.h"

#include <rapidjson/document.h>

namespace tarrow::host {

namespace {

// A missing or non-array member gives an empty list rather than an error, so a mode may leave out
// a field list it does not need.
std::vector<SchemaField> ReadFields(const rapidjson::Value& mode, const char* key, bool skipIdAndErrors) {
  std::vector<SchemaField> fields;
  auto member = mode.FindMember(key);
  if (member == mode.MemberEnd() || !member->value.IsArray()) return fields;
  for (const auto& field : member->value.GetArray()) {
    if (!field.IsObject()) continue;
    auto name = field.FindMember("Name");
    auto type = field.FindMember("Type");
    if (name == field.MemberEnd() || !name->value.IsString()) continue;
    std::string fieldName = name->value.GetString();
    if (skipIdAndErrors && (fieldName == "Id" || fieldName == "Errors")) continue;
    // Only the exact text "stringarray" makes an array; a missing or different type leaves the
    // field a single text.
    bool array = type != field.MemberEnd() && type->value.IsString() &&
                 std::string_view(type->value.GetString()) == "stringarray";
    auto required = field.FindMember("required");
    // The flag is text in the schema: a JSON boolean true fails IsString and counts as not
    // required.
    bool isRequired = required != field.MemberEnd() && required->value.IsString() &&
                      std::string_view(required->value.GetString()) == "true";
    fields.push_back({std::move(fieldName), array, isRequired});
  }
  return fields;
}

}  // namespace

const SchemaField* ModeSchema::FindInput(const std::string& field) const {
  for (const auto& candidate : inputEpisodeFields)
    if (candidate.name == field) return &candidate;
  return nullptr;
}

bool SchemaModel::Parse(const std::string& document, std::string& error) {
  rapidjson::Document root;
  root.Parse(document.c_str(), document.size());
  if (root.HasParseError() || !root.IsObject()) {
    error = "the plug-in's schema is not a JSON object";
    return false;
  }
  auto spellEpisode = root.FindMember("SpellEpisode");
  if (spellEpisode == root.MemberEnd() || !spellEpisode->value.IsObject()) {
    error = "the plug-in's schema has no \"SpellEpisode\" object";
    return false;
  }
  auto list = spellEpisode->value.FindMember("Modes");
  if (list == spellEpisode->value.MemberEnd() || !list->value.IsArray()) {
    error = "the plug-in's schema has no \"Modes\" array";
    return false;
  }
  for (const auto& mode : list->value.GetArray()) {
    // Malformed modes are passed over one by one, so Parse can succeed with fewer modes than the
    // array has elements, even none.
    if (!mode.IsObject()) continue;
    auto name = mode.FindMember("Name");
    if (name == mode.MemberEnd() || !name->value.IsString()) continue;
    ModeSchema entry;
    entry.name = name->value.GetString();
    auto hide = mode.FindMember("HideSpellOutput");
    // A missing or non-boolean value gives false, so the member's default of true does not outlast
    // parsing.
    entry.hideSpellOutput = hide != mode.MemberEnd() && hide->value.IsBool() && hide->value.GetBool();
    entry.inputEpisodeFields = ReadFields(mode, "InputEpisodeFields", false);
    entry.outputSpellFields = ReadFields(mode, "OutputSpellFields", true);
    entry.outputEpisodeFields = ReadFields(mode, "OutputEpisodeFields", true);
    modes.push_back(std::move(entry));
  }
  return true;
}

const ModeSchema* SchemaModel::Find(const std::string& mode) const {
  for (const auto& candidate : modes)
    if (candidate.name == mode) return &candidate;
  return nullptr;
}

const ModeSchema* SchemaModel::FindIgnoringCase(const std::string& mode) const {
  // Takes its text by value to change a copy, and folds only a to z, so the result does not depend
  // on the locale.
  auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  const std::string wanted = upper(mode);
  for (const auto& candidate : modes)
    if (upper(candidate.name) == wanted) return &candidate;
  return nullptr;
}

const ModeSchema* SchemaModel::ParseModeName(const std::string& mode, std::string& error) const {
  const ModeSchema* found = FindIgnoringCase(mode);
  if (found == nullptr) error = "unknown mode '" + mode + "' (the plug-in offers " + ModeNames() + ")";
  return found;
}

std::string SchemaModel::ModeNames() const {
  std::string names;
  // The separator is chosen before the name is added: the first pass adds "APC", the next ", NAC".
  for (const auto& mode : modes) names += (names.empty() ? "" : ", ") + mode.name;
  return names;
}

}  // namespace tarrow::host
