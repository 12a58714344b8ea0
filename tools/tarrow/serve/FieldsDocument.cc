/*
 * Joins three sources into one JSON text per mode: the schema says which fields exist, the guide
 * how to word them, and the reference codes which values to list. Build writes the texts up front
 * and stores them by mode name, so that Find only looks one up. The schema alone decides the
 * modes, the fields and their order. Text and Member give empty or null for what is absent, so a
 * gap in the guide costs wording and not fields.
 */
#include "serve/FieldsDocument.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <string>

namespace tarrow::tool {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// FindMember needs an object, so the type is checked first. A missing key and a value that is not
// a string both give empty text. The view points into the parsed document and must not outlive it.
std::string_view Text(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return {};
  auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsString()) return {};
  return {member->value.GetString(), member->value.GetStringLength()};
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  auto member = object.FindMember(key);
  return member == object.MemberEnd() ? nullptr : &member->value;
}

void String(Writer& writer, std::string_view text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Only the case of letters is ignored; spacing and punctuation must match. The casts are needed
// because tolower is undefined for negative char values.
bool SameWords(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The help line: the guide's meaning less what the label already says, then
// its note on the values, as one sentence with a capital and without the
// code marks of docs/field-reference.md.
std::string Help(std::string_view label, std::string_view meaning, std::string_view note, bool listed) {
  std::string help;
  size_t start = 0;
  // With label "Patient age", meaning "patient age; in years" and note "0 to 120", the first part
  // is dropped as a repeat and the result is "In years; 0 to 120". Only the first part is compared
  // with the label.
  while (start <= meaning.size()) {
    size_t end = meaning.find("; ", start);
    if (end == std::string_view::npos) end = meaning.size();
    const std::string_view part = meaning.substr(start, end - start);
    if (!part.empty() && !(start == 0 && SameWords(part, label))) help.append(help.empty() ? "" : "; ").append(part);
    start = end + 2;
  }
  if (!note.empty()) help.append(help.empty() ? "" : "; ").append(note);
  // The marks go before the test for emptiness, and the fallback then guarantees a first character
  // to capitalise.
  std::erase(help, '`');
  if (help.empty()) help = listed ? "one of the listed codes" : "any text";
  help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
  return help;
}

void WriteField(Writer& writer, const rapidjson::Value& field, const rapidjson::Value* described,
                const ReferenceCodes& codes) {
  const std::string_view name = Text(field, "Name");
  writer.StartObject();
  writer.Key("Name");
  String(writer, name);
  writer.Key("Type");
  String(writer, Text(field, "Type"));
  const rapidjson::Value empty(rapidjson::kObjectType);
  const rapidjson::Value& guide = described != nullptr ? *described : empty;
  const std::string_view label = Text(guide, "label").empty() ? name : Text(guide, "label");
  const std::string_view listName = Text(guide, "list");
  auto list = codes.lists.find(listName);
  // A list the reference codes do not hold counts as no list: the field is written without List
  // and Values.
  const bool listed = !listName.empty() && list != codes.lists.end();
  writer.Key("Label");
  String(writer, label);
  writer.Key("Help");
  String(writer, described != nullptr ? Help(label, Text(guide, "meaning"), Text(guide, "note"), listed) : "");
  // Written only when the guide gives a boolean, so an unstated answer can be told from a false
  // one.
  if (const rapidjson::Value* blank = Member(guide, "blank"); blank != nullptr && blank->IsBool()) {
    writer.Key("Blank");
    writer.Bool(blank->GetBool());
  }
  if (listed) {
    writer.Key("List");
    String(writer, listName);
    auto meanings = codes.meanings.find(listName);
    writer.Key("Values");
    writer.StartArray();
    for (const std::string& code : list->second) {
      writer.StartObject();
      writer.Key("Code");
      String(writer, code);
      if (meanings != codes.meanings.end()) {
        auto meaning = meanings->second.find(code);
        if (meaning != meanings->second.end()) {
          writer.Key("Meaning");
          String(writer, meaning->second);
        }
      }
      writer.EndObject();
    }
    writer.EndArray();
  }
  writer.EndObject();
}

// The key gets an array even when the schema has no such fields. A null guide, or a name it lacks,
// leaves WriteField without a description.
void WriteFields(Writer& writer, const char* key, const rapidjson::Value* fields, const rapidjson::Value* guide,
                 const ReferenceCodes& codes) {
  writer.Key(key);
  writer.StartArray();
  if (fields != nullptr && fields->IsArray()) {
    for (const rapidjson::Value& field : fields->GetArray()) {
      const std::string name(Text(field, "Name"));
      WriteField(writer, field, guide != nullptr ? Member(*guide, name.c_str()) : nullptr, codes);
    }
  }
  writer.EndArray();
}

}  // namespace

FieldsDocument FieldsDocument::Build(std::string_view schemaText, std::string_view guideText,
                                     const ReferenceCodes& codes) {
  FieldsDocument document;
  rapidjson::Document schema, guide;
  schema.Parse(schemaText.data(), schemaText.size());
  guide.Parse(guideText.data(), guideText.size());
  // A guide that does not parse becomes an empty object, so fields still appear under their own
  // names with empty help. A schema that does not parse gives a document without bodies, and Find
  // returns null for every mode.
  if (guide.HasParseError()) guide.SetObject();
  const rapidjson::Value* spellEpisode = schema.HasParseError() ? nullptr : Member(schema, "SpellEpisode");
  const rapidjson::Value* modes = spellEpisode != nullptr ? Member(*spellEpisode, "Modes") : nullptr;
  if (modes == nullptr || !modes->IsArray()) return document;
  const rapidjson::Value* guideModes = Member(guide, "modes");
  for (const rapidjson::Value& mode : modes->GetArray()) {
    const std::string name(Text(mode, "Name"));
    const rapidjson::Value* entry = guideModes != nullptr ? Member(*guideModes, name.c_str()) : nullptr;
    rapidjson::StringBuffer text;
    Writer writer(text);
    writer.StartObject();
    writer.Key("Mode");
    String(writer, name);
    writer.Key("Description");
    String(writer, Text(mode, "Description"));
    if (entry != nullptr && !Text(*entry, "about").empty()) {
      writer.Key("About");
      String(writer, Text(*entry, "about"));
    }
    // Spell fields share one description across the modes, under spell_input; episode fields use
    // the mode's own entry.
    WriteFields(writer, "SpellFields", Member(mode, "InputSpellFields"), Member(guide, "spell_input"), codes);
    WriteFields(writer, "EpisodeFields", Member(mode, "InputEpisodeFields"),
                entry != nullptr ? Member(*entry, "input") : nullptr, codes);
    writer.EndObject();
    document.bodies_[name] = std::string(text.GetString(), text.GetSize());
  }
  return document;
}

// The pointer leads into this document's map, so it must not outlive the document.
const std::string* FieldsDocument::Find(std::string_view mode) const {
  auto found = bodies_.find(mode);
  return found == bodies_.end() ? nullptr : &found->second;
}

}  // namespace tarrow::tool
