#include "plugin/ResponseWriter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <unordered_set>

#include "record/FieldTypeCatalogue.h"
#include "plugin/FixedBufferStream.h"
#include "plugin/JsonTextWriter.h"
#include "plugin/TraceSummary.h"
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
constexpr std::string_view kIdName = "Id";
constexpr std::string_view kIdKey = "\"Id\":";
constexpr std::string_view kEpisodesKey = "\"Episodes\":";
constexpr std::string_view kTraceKey = "\"Trace\":";

// Writes one named field of the given catalogue type under `key`, a name or
// a key rendered once; a field the record does not hold, or a name the
// catalogue does not know, writes nothing.
template <typename Name, typename WriteKey>
void WriteField(Writer& writer, const DataRecord& record, Name name, int32_t type, WriteKey&& writeKey) {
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
void WriteFields(Writer& writer, const DataRecord& record, const std::vector<const std::string*>& names) {
  for (const std::string* name : names) {
    WriteField(writer, record, *name, FieldType(*name), [&] { writer.Key(*name); });
  }
}

void WriteFields(Writer& writer, const DataRecord& record, const std::vector<TypedField>& fields) {
  for (const TypedField& field : fields) {
    WriteField(writer, record, ItemKey{field.slot, field.name}, field.type, [&] { writer.RenderedKey(field.key); });
  }
}

void WriteId(Writer& writer, const DataRecord& record) {
  WriteField(writer, record, item::kId, kFieldScalar, [&] { writer.RenderedKey(kIdKey); });
}

bool Listed(const std::vector<TypedField>& fields, std::string_view name) {
  return std::any_of(fields.begin(), fields.end(), [&](const TypedField& field) { return field.name == name; });
}

// A name is written once per object, at its first place: "Id" first, then
// the mode's fields, then the request's extra items.
std::vector<TypedField> Resolve(const FieldList& names) {
  std::vector<TypedField> fields;
  fields.reserve(names.size());
  for (const std::string name : names) {
    if (name == kIdName || Listed(fields, name)) continue;
    fields.push_back(TypedField{name, FieldType(name), Writer::KeyText(name), ItemKey::Of(name).slot});
  }
  return fields;
}

// The request's extra items that stand at no earlier place of the object.
// A long list finds its earlier names through a set, so that a request of
// many repeats costs no quadratic time.
std::vector<const std::string*> FirstPlaces(const std::vector<std::string>& extras,
                                            const std::vector<TypedField>& listed) {
  constexpr size_t kShortList = 16;
  std::vector<const std::string*> names;
  if (extras.empty()) return names;
  names.reserve(extras.size());
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : extras) {
    if (name == kIdName || Listed(listed, name)) continue;
    const bool repeated =
        extras.size() <= kShortList
            ? std::any_of(names.begin(), names.end(), [&](const std::string* earlier) { return *earlier == name; })
            : !seen.insert(name).second;
    if (!repeated) names.push_back(&name);
  }
  return names;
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
    writer.String(error.field());
    writer.RenderedKey(kMessageKey);
    writer.String(freeText ? error.text() : std::string_view(MessageText(error.messageId)));
    writer.RenderedKey(kValueKey);
    writer.String(freeText ? std::string_view() : error.text());
    writer.RenderedKey(kIndexKey);
    if (freeText || !error.hasPosition) {
      writer.String(kEmpty);
    } else {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof(digits), error.position).ptr;
      writer.String(std::string_view(digits, static_cast<size_t>(end - digits)));
    }
    // Every error is recorded in section 0, "episode", so an episode's errors
    // carry no "Section" while each of the spell's says "Section":"episode",
    // even one about the spell itself. Hosts read the answer that way.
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

// An explained record's steps, as the last member of its object, opened by
// the line that says where its HRG came from; kept out of line so that the
// answers without one are written as before.
[[gnu::noinline]] void WriteSteps(Writer& writer, const Trace* trace, const DataRecord& record) {
  writer.RenderedKey(kTraceKey);
  writer.StartArray();
  writer.StartObject();
  writer.Key("Stage");
  writer.String("Summary");
  writer.Key("Text");
  writer.String(TraceSummary(*trace, record));
  writer.EndObject();
  for (const TraceValue& step : trace->steps) WriteTraceValue(writer, step);
  writer.EndArray();
}

inline void WriteTrace(Writer& writer, const DataRecord& record) {
  if (record.trace != nullptr) [[unlikely]] WriteSteps(writer, record.trace, record);
}

}  // namespace

int32_t StatedResult(uint64_t position, char* buffer, uint64_t capacity) {
  if (position <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(position);
  // A host that trusted a wrapped length would take a cut prefix for the
  // whole answer.
  return WriteEmptyResponse(buffer, capacity);
}

OutputFields ResolveOutputFields(const ModeInfo& mode) {
  return OutputFields{Resolve(mode.outputSpellFields), Resolve(mode.outputEpisodeFields)};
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
    WriteFields(writer, *data.outputSpell, FirstPlaces(request.extraSpellItems, fields->spell));
  }
  const std::vector<const std::string*> extraEpisodeItems =
      withFields ? FirstPlaces(request.extraEpisodeItems, fields->episode) : std::vector<const std::string*>();
  writer.RenderedKey(kEpisodesKey);
  writer.StartArray();
  for (size_t n = 0; n < data.episodes.size(); ++n) {
    const DataRecord& episode = data.Episode(n);
    writer.StartObject();
    WriteId(writer, episode);
    writer.RenderedKey(kSuccessKey);
    writer.Bool(episode.success);
    WriteErrors(writer, episode, kEpisodeKind);
    if (withFields) {
      WriteFields(writer, episode, fields->episode);
      WriteFields(writer, episode, extraEpisodeItems);
    }
    WriteTrace(writer, episode);
    writer.EndObject();
  }
  writer.EndArray();
  WriteTrace(writer, data.spell);
  writer.EndObject();
  return StatedResult(stream.position(), buffer, capacity);
}

int32_t WriteEmptyResponse(char* buffer, uint64_t capacity) {
  FixedBufferStream stream(buffer, capacity);
  Writer writer(stream);
  writer.StartObject();
  writer.EndObject();
  return static_cast<int32_t>(stream.position());
}

}  // namespace tarrow
