#include "plugin/ResponseWriter.h"

#include "plugin/FieldTypeCatalogue.h"
#include "plugin/FixedBufferStream.h"
#include "plugin/JsonTextWriter.h"
#include "plugin/MessageTable.h"

namespace tarrow {
namespace {

using Writer = JsonTextWriter;

void WriteString(Writer& writer, const std::string& text) { writer.String(text); }

void WriteKey(Writer& writer, const std::string& name) { writer.Key(name); }

// Writes one named field of the given catalogue type; a field the record
// does not hold, or a name the catalogue does not know, writes nothing.
void WriteField(Writer& writer, const DataRecord& record, const std::string& name, int32_t type) {
  switch (type) {
    case kFieldScalar:
      if (const std::string* value = record.FindItem(name)) {
        WriteKey(writer, name);
        WriteString(writer, *value);
      }
      break;
    case kFieldArray:
      if (const StringList* values = record.FindArray(name)) {
        WriteKey(writer, name);
        writer.StartArray();
        for (const std::string& value : *values) WriteString(writer, value);
        writer.EndArray();
      }
      break;
    default:
      break;
  }
}

void WriteFields(Writer& writer, const DataRecord& record, const FieldList& names) {
  for (const std::string& name : names) WriteField(writer, record, name, FieldType(name));
}

void WriteFields(Writer& writer, const DataRecord& record, const std::vector<TypedField>& fields) {
  for (const TypedField& field : fields) WriteField(writer, record, field.name, field.type);
}

std::vector<TypedField> Resolve(const FieldList& names) {
  std::vector<TypedField> fields;
  fields.reserve(names.size());
  for (const std::string& name : names) fields.push_back(TypedField{name, FieldType(name)});
  return fields;
}

void WriteErrors(Writer& writer, const DataRecord& record, const std::string& recordKind) {
  if (record.errors.empty()) return;
  writer.Key("Errors");
  writer.StartArray();
  for (const ErrorEntry& error : record.errors) {
    const bool freeText = error.messageId == kMsgFreeText;
    static const std::string kEmpty;
    writer.StartObject();
    writer.Key("Field");
    WriteString(writer, error.field);
    writer.Key("Message");
    WriteString(writer, freeText ? error.text : MessageText(error.messageId));
    writer.Key("Value");
    WriteString(writer, freeText ? kEmpty : error.text);
    writer.Key("Index");
    WriteString(writer, freeText ? kEmpty : error.index);
    const std::string& section = SectionName(error.section);
    if (!section.empty() && section != recordKind) {
      writer.Key("Section");
      WriteString(writer, section);
    }
    writer.EndObject();
  }
  writer.EndArray();
}

int32_t FinalPosition(const FixedBufferStream& stream) { return static_cast<int32_t>(stream.position()); }

}  // namespace

OutputFields ResolveOutputFields(const IModeProcessor& mode) {
  return OutputFields{Resolve(mode.OutputSpellFields()), Resolve(mode.OutputEpisodeFields())};
}

int32_t WriteResponse(const SpellData& data, const DecodedRequest& request, const OutputFields* fields,
                      char* buffer, uint64_t capacity) {
  static const std::string kSpellKind = "spell";
  static const std::string kEpisodeKind = "episode";
  static const std::string kId = "Id";
  FixedBufferStream stream(buffer, capacity);
  Writer writer(stream);
  const bool withFields = fields != nullptr;

  writer.StartObject();
  writer.Key("Success");
  writer.Bool(data.spell.success);
  WriteErrors(writer, data.spell, kSpellKind);
  if (withFields && data.outputSpell != nullptr) {
    WriteField(writer, data.spell, kId, kFieldScalar);
    WriteFields(writer, *data.outputSpell, fields->spell);
    WriteFields(writer, *data.outputSpell, request.extraSpellItems);
  }
  writer.Key("Episodes");
  writer.StartArray();
  for (const DataRecord& episode : data.episodes) {
    writer.StartObject();
    WriteField(writer, episode, kId, kFieldScalar);
    writer.Key("Success");
    writer.Bool(episode.success);
    WriteErrors(writer, episode, kEpisodeKind);
    if (withFields) {
      WriteFields(writer, episode, fields->episode);
      WriteFields(writer, episode, request.extraEpisodeItems);
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return FinalPosition(stream);
}

int32_t WriteEmptyResponse(char* buffer, uint64_t capacity) {
  FixedBufferStream stream(buffer, capacity);
  Writer writer(stream);
  writer.StartObject();
  writer.EndObject();
  return FinalPosition(stream);
}

}  // namespace tarrow
