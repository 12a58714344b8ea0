#include "plugin/SchemaWriter.h"

#include <string>
#include <string_view>

#include <rapidjson/writer.h>

#include "plugin/FieldAttributes.h"
#include "record/FieldTypeCatalogue.h"
#include "plugin/FixedBufferStream.h"

namespace tarrow {
namespace {

using Writer = rapidjson::Writer<FixedBufferStream>;

// The order in which the host lists the modes; it is not the registry's order.
constexpr const char* kModeOrder[] = {"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"};

void WriteString(Writer& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

const char* TypeName(const std::string& field) {
  switch (FieldType(field)) {
    case kFieldScalar:
      return "string";
    case kFieldArray:
      return "stringarray";
    default:
      return "default";
  }
}

// {"Name":...,"Type":...}, the object still open so that a caller may add attributes.
void OpenField(Writer& writer, const char* name, const char* type) {
  writer.StartObject();
  writer.Key("Name");
  writer.String(name);
  writer.Key("Type");
  writer.String(type);
}

void WriteFixedField(Writer& writer, const char* name, const char* type) {
  OpenField(writer, name, type);
  writer.EndObject();
}

// A listed field: its name, its catalogue type and, for input fields, the
// attributes published for it.
void WriteField(Writer& writer, const std::string& field, const FieldAttributeList* attributes) {
  writer.StartObject();
  writer.Key("Name");
  WriteString(writer, field);
  writer.Key("Type");
  writer.String(TypeName(field));
  if (attributes != nullptr) {
    for (const FieldAttribute& attribute : *attributes) {
      writer.Key(attribute.name.data(), static_cast<rapidjson::SizeType>(attribute.name.size()));
      WriteString(writer, attribute.value);
    }
  }
  writer.EndObject();
}

void WriteOutputFields(Writer& writer, const FieldList& fields) {
  writer.StartArray();
  WriteFixedField(writer, "Id", "string");
  WriteFixedField(writer, "Errors", "errorarray");
  for (const std::string field : fields) WriteField(writer, field, nullptr);
  writer.EndArray();
}

// A mode that did not prepare lists no fields of its own.
void WriteMode(Writer& writer, const std::string& key, const RegisteredMode& entry) {
  const ModeInfo& mode = entry.mode->Info();
  const FieldList noFields;
  writer.StartObject();
  writer.Key("Name");
  writer.String(mode.name);
  writer.Key("Description");
  writer.String(mode.description);
  writer.Key("MaxEpisodes");
  writer.Int(mode.maxEpisodes);
  writer.Key("HideSpellOutput");
  writer.Bool(mode.spellOutput == SpellOutput::kHidden);

  // No mode declares spell input fields of its own; the host only needs "Id".
  writer.Key("InputSpellFields");
  writer.StartArray();
  WriteFixedField(writer, "Id", "string");
  writer.EndArray();

  writer.Key("InputEpisodeFields");
  writer.StartArray();
  OpenField(writer, "Id", "string");
  writer.Key("required");
  writer.String("true");
  writer.EndObject();
  for (const std::string field : entry.prepared ? mode.inputEpisodeFields : noFields) {
    WriteField(writer, field, FieldAttributes(key, field));
  }
  writer.EndArray();

  writer.Key("OutputSpellFields");
  WriteOutputFields(writer, entry.prepared ? mode.outputSpellFields : noFields);
  writer.Key("OutputEpisodeFields");
  WriteOutputFields(writer, entry.prepared ? mode.outputEpisodeFields : noFields);
  writer.EndObject();
}

}  // namespace

int32_t WriteSchema(const ModeRegistry& modes, char* buffer, uint64_t capacity) {
  FixedBufferStream stream(buffer, capacity);
  Writer writer(stream);
  writer.StartObject();
  writer.Key("SchemaHeader");
  writer.StartObject();
  writer.Key("Format");
  writer.String("SpellEpisode");
  writer.Key("Version");
  writer.String("1.4");
  writer.EndObject();

  writer.Key("SpellEpisode");
  writer.StartObject();
  writer.Key("Modes");
  writer.StartArray();
  // Before a successful preparation the registry is empty or partial: only
  // the modes it holds are listed.
  for (const char* name : kModeOrder) {
    auto it = modes.find(std::string_view(name));
    if (it != modes.end() && it->second.mode != nullptr) WriteMode(writer, it->first, it->second);
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();  // closing the root flushes the terminator
  return static_cast<int32_t>(stream.position());
}

}  // namespace tarrow
