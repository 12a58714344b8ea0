#include "plugin/RequestDecoder.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace tarrow {
namespace {

using rapidjson::Value;

// Strings, names and values alike, count up to their first NUL. A view into
// the parsed document: records copy each string once, straight from it.
std::string_view CutAtNul(const Value& v) { return std::string_view(v.GetString(), std::strlen(v.GetString())); }

// A top-level member matched on its whole name; the first of a name wins.
const Value* FindTopLevel(const Value& root, const char* name) {
  const size_t length = std::strlen(name);
  for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
    if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0) {
      return &it->value;
    }
  }
  return nullptr;
}

void ReadNameList(const Value* value, std::vector<std::string>& names) {
  if (value == nullptr || !value->IsArray()) return;
  for (const Value& element : value->GetArray()) {
    if (element.IsString()) names.emplace_back(CutAtNul(element));
  }
}

// Stores one member into a record: a string as a scalar item, the string
// elements of an array appended to an array item; anything else is dropped.
void StoreMember(DataRecord& record, std::string_view name, const Value& value) {
  if (value.IsString()) {
    // A later member of the same name replaces the earlier one.
    record.FindOrAddItem(name).assign(CutAtNul(value));
  } else if (value.IsArray()) {
    // Counted first, so that the list grows once rather than by doubling:
    // moving its strings at every doubling cost more than reading them.
    const auto strings = std::count_if(value.Begin(), value.End(), [](const Value& v) { return v.IsString(); });
    if (strings == 0) return;
    StringList& list = record.FindOrAddArray(name);
    list.reserve(list.size() + static_cast<size_t>(strings));
    for (const Value& element : value.GetArray()) {
      if (element.IsString()) list.emplace_back(CutAtNul(element));
    }
  }
}

bool IsEpisodesName(std::string_view name) { return name.starts_with("Episodes"); }

void ReadEpisodes(const Value& value, SpellData& data) {
  // An episodes member that is not an array holds no episodes.
  if (!value.IsArray()) return;
  data.episodes.reserve(data.episodes.size() + value.Size());
  for (const Value& element : value.GetArray()) {
    DataRecord& episode = data.episodes.emplace_back(&data.arena);
    // An element that is not an object still answers as an episode without items.
    if (!element.IsObject()) continue;
    for (auto it = element.MemberBegin(); it != element.MemberEnd(); ++it) {
      StoreMember(episode, CutAtNul(it->name), it->value);
    }
  }
}

// The parsed values of a request live in a block on the caller's stack
// rather than in a fresh 64 KiB block from the heap each time, whose release
// costs malloc a consolidation; a request too large for it takes further
// blocks from the heap.
constexpr size_t kPoolBytes = 16 * 1024;
// A request up to this long is copied for parsing on the stack.
constexpr size_t kCopyBytes = 8 * 1024;

}  // namespace

bool DecodeRequest(const char* text, SpellData& data, DecodedRequest& request) {
  if (text == nullptr) return false;
  alignas(8) char pool[kPoolBytes];
  rapidjson::MemoryPoolAllocator<> allocator(pool, sizeof(pool));
  rapidjson::Document document(&allocator);
  // Parsed in place in a copy of the text: strings stay where they stand
  // instead of being copied once more into the parsed values.
  const size_t length = std::strlen(text);
  char local[kCopyBytes];
  std::unique_ptr<char[]> large;
  char* copy = local;
  if (length >= sizeof(local)) {
    large = std::make_unique<char[]>(length + 1);
    copy = large.get();
  }
  std::memcpy(copy, text, length + 1);
  // Iterative parsing keeps every strict default but cannot overflow the
  // host's stack on deeply nested input.
  document.ParseInsitu<rapidjson::kParseIterativeFlag>(copy);
  if (document.HasParseError() || !document.IsObject()) return false;

  const Value* group = FindTopLevel(document, "Group");
  if (group == nullptr || !group->IsString()) return false;
  request.group = CutAtNul(*group);

  // "MaxErrors" is accepted and has no effect on grouping or the response.

  if (const Value* spell = FindTopLevel(document, "Spell"); spell != nullptr && spell->IsObject()) {
    for (auto it = spell->MemberBegin(); it != spell->MemberEnd(); ++it) {
      const std::string_view name = CutAtNul(it->name);
      if (IsEpisodesName(name)) {
        ReadEpisodes(it->value, data);
      } else {
        StoreMember(data.spell, name, it->value);
      }
    }
  }
  ReadNameList(FindTopLevel(document, "ExtraSpellItems"), request.extraSpellItems);
  ReadNameList(FindTopLevel(document, "ExtraEpisodeItems"), request.extraEpisodeItems);
  return true;
}

}  // namespace tarrow
