/*
 * Builds error replies with a JSON body, ErrorReply pairing a status with the text from
 * ErrorDocument.
 */
#include "HttpExchange.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tarrow::tool {

std::string ErrorDocument(std::string_view message, std::string_view limit, uint64_t value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  writer.Key("Error");
  // The explicit size lets the view lack a terminating NUL; the writer escapes quotes and control
  // characters.
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  // An empty limit drops both keys and ignores value; "rows" with 5 appends
  // "Limit":"rows","Value":5.
  if (!limit.empty()) {
    writer.Key("Limit");
    writer.String(limit.data(), static_cast<rapidjson::SizeType>(limit.size()));
    writer.Key("Value");
    writer.Uint64(value);
  }
  writer.EndObject();
  return std::string(text.GetString(), text.GetSize());
}

HttpReply ErrorReply(int status, std::string_view message, std::string_view limit, uint64_t value) {
  HttpReply reply;
  reply.status = status;
  reply.body = ErrorDocument(message, limit, value);
  return reply;
}

}  // namespace tarrow::tool
