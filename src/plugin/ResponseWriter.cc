#include "plugin/ResponseWriter.h"

#include "record/FieldTypeCatalogue.h"
#include "plugin/FixedBufferStream.h"
#include "plugin/JsonTextWriter.h"
#include "record/MessageTable.h"

namespace tarrow {
namespace {

using Writer = JsonTextWriter;

// The response's own keys, as they are written.
constexpr std::string_view kSuccessKey = "\"Success\":";
constexpr std::string_view kErrorsKey = "\"Errors\":";
constexpr std::string_view kFieldKey = "\"Field\":";
constexpr std::string_view kMessageKey = "\"Message\":";
constexpr std::string_view kValueKey = "\"Value\":";
constexpr std::string_view kIndexKey = "\"Index\":";
constexpr std::string_view kSectionKey = "\"Section\":";
constexpr std::string_view kIdKey = "\"Id\":";
constexpr std::string_view kEpisodesKey = "\"Episodes\":";
constexpr std::string_view kTraceKey = "\"Trace\":";

// Writes one named field of the given catalogue type under `key`, a name or
// a key rendered once; a field the record does not hold, or a name the
// catalogue does not know, writes nothing.
template <typename WriteKey>
void WriteField(Writer& writer, const DataRecord& record, std::string_view name, int32_t type, WriteKey&& writeKey) {
  switch (type) {
    case kFieldScalar:
      if (const std::string* value = record.FindItem(name)) {
        writeKey();
        writer.String(*value);
      }
      break;
    case kFieldArray:
      if (const StringList* values = record.FindArray(name)) {
        writeKey();
        writer.StartArray();
        for (const std::string& value : *values) writer.String(value);
        writer.EndArray();
      }
      break;
    default:
      break;
  }
}

// The fields a request names, typed and keyed as each is written.
void WriteFields(Writer& writer, const DataRecord& record, const FieldList& names) {
  for (const std::string& name : names) {
    WriteField(writer, record, name, FieldType(name), [&] { writer.Key(name); });
  }
}

void WriteFields(Writer& writer, const DataRecord& record, const std::vector<TypedField>& fields) {
  for (const TypedField& field : fields) {
    WriteField(writer, record, field.name, field.type, [&] { writer.RenderedKey(field.key); });
  }
}

void WriteId(Writer& writer, const DataRecord& record) {
  WriteField(writer, record, "Id", kFieldScalar, [&] { writer.RenderedKey(kIdKey); });
}

std::vector<TypedField> Resolve(const FieldList& names) {
  std::vector<TypedField> fields;
  fields.reserve(names.size());
  for (const std::string& name : names) fields.push_back(TypedField{name, FieldType(name), Writer::KeyText(name)});
  return fields;
}

void WriteErrors(Writer& writer, const DataRecord& record, const std::string& recordKind) {
  if (record.errors.empty()) return;
  writer.RenderedKey(kErrorsKey);
  writer.StartArray();
  for (const ErrorEntry& error : record.errors) {
    const bool freeText = error.messageId == kMsgFreeText;
    static const std::string kEmpty;
    writer.StartObject();
    writer.RenderedKey(kFieldKey);
    writer.String(error.field);
    writer.RenderedKey(kMessageKey);
    writer.String(freeText ? error.text : MessageText(error.messageId));
    writer.RenderedKey(kValueKey);
    writer.String(freeText ? kEmpty : error.text);
    writer.RenderedKey(kIndexKey);
    writer.String(freeText ? kEmpty : error.index);
    const std::string& section = SectionName(error.section);
    if (!section.empty() && section != recordKind) {
      writer.RenderedKey(kSectionKey);
      writer.String(section);
    }
    writer.EndObject();
  }
  writer.EndArray();
}

void WriteTraceValue(Writer& writer, const TraceValue& value) {
  switch (value.kind()) {
    case TraceValue::Kind::Text:
      writer.String(value.text());
      break;
    case TraceValue::Kind::Number:
      writer.Int(value.number());
      break;
    case TraceValue::Kind::Flag:
      writer.Bool(value.flag());
      break;
    case TraceValue::Kind::Object:
      writer.StartObject();
      for (const TraceValue& member : value.children()) {
        writer.Key(member.key());
        WriteTraceValue(writer, member);
      }
      writer.EndObject();
      break;
    case TraceValue::Kind::List:
      writer.StartArray();
      for (const TraceValue& element : value.children()) WriteTraceValue(writer, element);
      writer.EndArray();
      break;
  }
}

// An explained record's steps, as the last member of its object.
void WriteTrace(Writer& writer, const Trace* trace) {
  if (trace == nullptr) return;
  writer.RenderedKey(kTraceKey);
  writer.StartArray();
  for (const TraceValue& step : trace->steps) WriteTraceValue(writer, step);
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
  FixedBufferStream stream(buffer, capacity);
  Writer writer(stream);
  const bool withFields = fields != nullptr;

  writer.StartObject();
  writer.RenderedKey(kSuccessKey);
  writer.Bool(data.spell.success);
  WriteErrors(writer, data.spell, kSpellKind);
  if (withFields && data.outputSpell != nullptr) {
    WriteId(writer, data.spell);
    WriteFields(writer, *data.outputSpell, fields->spell);
    WriteFields(writer, *data.outputSpell, request.extraSpellItems);
  }
  writer.RenderedKey(kEpisodesKey);
  writer.StartArray();
  for (const DataRecord& episode : data.episodes) {
    writer.StartObject();
    WriteId(writer, episode);
    writer.RenderedKey(kSuccessKey);
    writer.Bool(episode.success);
    WriteErrors(writer, episode, kEpisodeKind);
    if (withFields) {
      WriteFields(writer, episode, fields->episode);
      WriteFields(writer, episode, request.extraEpisodeItems);
    }
    WriteTrace(writer, episode.trace);
    writer.EndObject();
  }
  writer.EndArray();
  WriteTrace(writer, data.spell.trace);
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
