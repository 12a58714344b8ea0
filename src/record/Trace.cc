/*
 * Builds an explanation tree by appending: the typed adders go through Add and hand back the new
 * node, so a caller can nest further values under it. ObjectMember and ListMember search first and
 * append only when the key is missing.
 */
#include "record/Trace.h"

namespace tarrow {

// Does not look for the key, so adding one twice keeps both nodes, and Find then answers the
// first.
TraceValue& TraceValue::Add(std::string_view key, Kind kind) { return children_.emplace_back(key, kind); }

TraceValue& TraceValue::Text(std::string_view key, std::string_view text) {
  TraceValue& value = Add(key, Kind::Text);
  value.text_.assign(text);
  return value;
}

TraceValue& TraceValue::Number(std::string_view key, int64_t number) {
  TraceValue& value = Add(key, Kind::Number);
  value.number_ = number;
  return value;
}

TraceValue& TraceValue::Flag(std::string_view key, bool flag) {
  TraceValue& value = Add(key, Kind::Flag);
  value.number_ = flag ? 1 : 0;
  return value;
}

TraceValue& TraceValue::Object(std::string_view key) { return Add(key, Kind::Object); }
TraceValue& TraceValue::List(std::string_view key) { return Add(key, Kind::List); }

const TraceValue* TraceValue::Find(std::string_view key) const {
  for (const TraceValue& child : children_) {
    if (child.key_ == key) return &child;
  }
  return nullptr;
}

TraceValue* TraceValue::Find(std::string_view key) {
  for (TraceValue& child : children_) {
    if (child.key_ == key) return &child;
  }
  return nullptr;
}

// A member already there is returned whatever its kind: an existing Text of that key stays a Text.
TraceValue& TraceValue::ObjectMember(std::string_view key) {
  TraceValue* found = Find(key);
  return found != nullptr ? *found : Object(key);
}

TraceValue& TraceValue::ListMember(std::string_view key) {
  TraceValue* found = Find(key);
  return found != nullptr ? *found : List(key);
}

// Leaves `open` as it was; making the new step the current one is up to the caller.
TraceValue& Trace::AddStep(std::string_view stage) {
  TraceValue& step = steps.emplace_back(std::string_view(), TraceValue::Kind::Object);
  step.Text("Stage", stage);
  return step;
}

}  // namespace tarrow
