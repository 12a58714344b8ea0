/*
 * Writes, as JSON text, a failed answer that did not come from the plug-in. The error stands on
 * the spell alone, which is enough for ClassifyAnswer to give failed; the episodes carry only a
 * false Success, so the error is not repeated for each of them.
 */
#include "host/ReleaseAnswer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tarrow::host {

std::string OutsideReleasesAnswer(std::string_view field, std::string_view date, size_t episodes,
                                  std::string_view id) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Passes the length along, as a string_view need not end in NUL.
  auto text = [&](std::string_view value) { writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size())); };
  writer.StartObject();
  writer.Key("Success");
  writer.Bool(false);
  // An empty id, the default, leaves the member out.
  if (!id.empty()) {
    writer.Key("Id");
    text(id);
  }
  writer.Key("Errors");
  writer.StartArray();
  writer.StartObject();
  writer.Key("Field");
  text(field);
  writer.Key("Message");
  text(kOutsideReleases);
  writer.Key("Value");
  text(date);
  writer.EndObject();
  writer.EndArray();
  writer.Key("Episodes");
  writer.StartArray();
  for (size_t i = 0; i < episodes; ++i) {
    writer.StartObject();
    writer.Key("Success");
    writer.Bool(false);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace tarrow::host
