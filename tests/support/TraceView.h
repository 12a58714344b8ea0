// Reads CS_Explain answers for assertions: the answer without its traces,
// written back as the plug-in writes JSON, and the steps of each record.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace tarrow::testing {

// The answer with every "Trace" member removed, written compactly; the
// text unchanged when it is not a JSON object.
std::string WithoutTraces(const std::string& answer);

class TraceView {
 public:
  explicit TraceView(const std::string& answer) { document_.Parse(answer.c_str()); }
  bool parsed() const { return !document_.HasParseError() && document_.IsObject(); }

  // The spell object (the answer itself) and the episode objects, in order.
  std::vector<const rapidjson::Value*> Records() const;
  const rapidjson::Value& spell() const { return document_; }
  const rapidjson::Value* episode(size_t i) const;

  // The record's steps of stage `stage`, in order.
  static std::vector<const rapidjson::Value*> Steps(const rapidjson::Value& record, const char* stage);
  // The value that the last step setting item `name` sets, or null.
  static const rapidjson::Value* LastSet(const rapidjson::Value& record, const char* name);

 private:
  rapidjson::Document document_;
};

// The member `path` of `value`, each part a member name or, for an array,
// an index written in decimal: "Lookups/0/Selected/Hrg". Null when absent.
const rapidjson::Value* At(const rapidjson::Value& value, const std::string& path);

// A scalar as text ("true", "12", "K401"), lists of scalars as "[a,b]".
std::string AsText(const rapidjson::Value* value);

}  // namespace tarrow::testing
