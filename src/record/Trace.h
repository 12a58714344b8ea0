// The explanation of one record's grouping: the steps that ran on it, in
// order, each a small tree of named values (texts, numbers, flags, objects
// and lists). Stages fill it only when a host asked for an explanation; a
// record without one carries a null pointer and pays one test per step.
// The plug-in renders the tree; nothing here knows how.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace tarrow {

class TraceValue {
 public:
  enum class Kind : uint8_t { Text, Number, Flag, Object, List };

  TraceValue() = default;
  TraceValue(std::string_view key, Kind kind) : key_(key), kind_(kind) {}

  // Members of an object, elements of a list (their key is empty). The
  // returned reference stays valid while the tree lives.
  TraceValue& Text(std::string_view key, std::string_view text);
  TraceValue& Number(std::string_view key, int64_t number);
  TraceValue& Flag(std::string_view key, bool flag);
  TraceValue& Object(std::string_view key);
  TraceValue& List(std::string_view key);
  // The member named `key`, or null.
  const TraceValue* Find(std::string_view key) const;
  TraceValue* Find(std::string_view key);
  // The member named `key`, added as an object or list when absent.
  TraceValue& ObjectMember(std::string_view key);
  TraceValue& ListMember(std::string_view key);

  const std::string& key() const { return key_; }
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t number() const { return number_; }
  bool flag() const { return number_ != 0; }
  const std::list<TraceValue>& children() const { return children_; }
  std::list<TraceValue>& children() { return children_; }
  bool empty() const { return children_.empty(); }

 private:
  TraceValue& Add(std::string_view key, Kind kind);

  std::string key_;
  Kind kind_ = Kind::Object;
  std::string text_;
  int64_t number_ = 0;
  // A list keeps every node in place, so a step can hold on to a member
  // while later members are added around it.
  std::list<TraceValue> children_;
};

// The steps of one record. `open` is the innermost step in progress, where
// look-ups and row choices made by the engine are filed.
struct Trace {
  std::list<TraceValue> steps;
  TraceValue* open = nullptr;

  // Appends a step object whose first member is "Stage".
  TraceValue& AddStep(std::string_view stage);
};

}  // namespace tarrow
