/*
 * Walks parsed CS_Explain answers. At follows a path through members and indexes and yields null
 * as soon as a part is missing, and AsText turns that null into "<absent>", so the two can be
 * chained without checks between them. Steps and LastSet are built on them and scan a record's
 * "Trace" array. The pointers returned lead into the view's document and last no longer than the
 * view.
 */
#include "support/TraceView.h"

#include <cstdlib>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tarrow::testing {
namespace {

void RemoveTraces(rapidjson::Value& value) {
  if (value.IsObject()) {
    // Removed before the descent, so the trace itself is not walked. RapidJSON fills the gap with
    // the object's last member, so the order of the others is kept only when "Trace" stands last.
    value.RemoveMember("Trace");
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) RemoveTraces(it->value);
  } else if (value.IsArray()) {
    for (auto it = value.Begin(); it != value.End(); ++it) RemoveTraces(*it);
  }
}

}  // namespace

std::string WithoutTraces(const std::string& answer) {
  rapidjson::Document document;
  document.Parse(answer.c_str());
  if (document.HasParseError() || !document.IsObject()) return answer;
  RemoveTraces(document);
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  document.Accept(writer);
  return std::string(text.GetString(), text.GetSize());
}

std::vector<const rapidjson::Value*> TraceView::Records() const {
  std::vector<const rapidjson::Value*> records;
  if (!parsed()) return records;
  records.push_back(&document_);
  // episode returns null past the end, which also ends the loop when there is no episode array.
  for (size_t i = 0; episode(i) != nullptr; ++i) records.push_back(episode(i));
  return records;
}

const rapidjson::Value* TraceView::episode(size_t i) const {
  if (!parsed()) return nullptr;
  const rapidjson::Value* episodes = At(document_, "Episodes");
  return episodes != nullptr && episodes->IsArray() && i < episodes->Size() ? &(*episodes)[i] : nullptr;
}

std::vector<const rapidjson::Value*> TraceView::Steps(const rapidjson::Value& record, const char* stage) {
  std::vector<const rapidjson::Value*> steps;
  const rapidjson::Value* trace = At(record, "Trace");
  if (trace == nullptr || !trace->IsArray()) return steps;
  for (const rapidjson::Value& step : trace->GetArray()) {
    // A step without "Stage" reads as "<absent>" and so matches no ordinary stage name.
    if (AsText(At(step, "Stage")) == stage) steps.push_back(&step);
  }
  return steps;
}

const rapidjson::Value* TraceView::LastSet(const rapidjson::Value& record, const char* name) {
  const rapidjson::Value* found = nullptr;
  const rapidjson::Value* trace = At(record, "Trace");
  if (trace == nullptr || !trace->IsArray()) return nullptr;
  for (const rapidjson::Value& step : trace->GetArray()) {
    // No early exit, because a later step overrides an earlier one: if two steps set the same
    // item, the second value is returned. A slash in `name` would be taken as a path separator.
    if (const rapidjson::Value* value = At(step, std::string("Sets/") + name)) found = value;
  }
  return found;
}

// For "Lookups/0/Hrg" it takes the member Lookups, then element 0, then the member Hrg. A scalar
// met before the path ends gives null, and an empty path looks for a member with an empty name,
// not for `value` itself.
const rapidjson::Value* At(const rapidjson::Value& value, const std::string& path) {
  const rapidjson::Value* at = &value;
  size_t start = 0;
  while (at != nullptr && start <= path.size()) {
    size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (at->IsObject()) {
      auto it = at->FindMember(part.c_str());
      at = it == at->MemberEnd() ? nullptr : &it->value;
    } else if (at->IsArray()) {
      char* end = nullptr;
      const unsigned long index = std::strtoul(part.c_str(), &end, 10);
      // The whole part must be a number within the array: "1a" stops at the letter, an empty part
      // converts nothing, and index 2 of a two-element array is past the end. All three give null.
      at = end != part.c_str() && *end == '\0' && index < at->Size() ? &(*at)[static_cast<rapidjson::SizeType>(index)]
                                                                      : nullptr;
    } else {
      at = nullptr;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

std::string AsText(const rapidjson::Value* value) {
  if (value == nullptr) return "<absent>";
  if (value->IsString()) return value->GetString();
  if (value->IsBool()) return value->GetBool() ? "true" : "false";
  if (value->IsInt64()) return std::to_string(value->GetInt64());
  if (value->IsArray()) {
    std::string text = "[";
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i) text += (i > 0 ? "," : "") + AsText(&(*value)[i]);
    return text + "]";
  }
  // Also the result for JSON null, fractions and integers beyond 64-bit signed range.
  return "<object>";
}

}  // namespace tarrow::testing
