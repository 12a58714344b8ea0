/*
 * Builds the JSON replies for refused requests and reads single values out of a URL's query. An
 * error reply wraps an error document, so both share one format. A query is split at "&" and "="
 * first and decoded afterwards, so an escaped separator stays part of its value.
 */
#include "http/HttpExchange.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tarrow::tool {

std::string ErrorDocument(std::string_view message, std::string_view limit, uint64_t value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  writer.Key("Error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  // The value is written only together with a limit's name; without one it is ignored.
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

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // "A%2CB+C" becomes "A,B C"; "%4" or "%zz" is copied unchanged.
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    // Names are compared decoded, and the first match wins. A name without "=" gives the same
    // empty string as an absent one.
    if (Decoded(pair.substr(0, equals)) == name)
      return equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1));
    // The last pair has no "&" after it; the minimum keeps the cut within the text.
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return {};
}

}  // namespace tarrow::tool
