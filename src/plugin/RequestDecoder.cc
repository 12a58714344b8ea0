#include "plugin/RequestDecoder.h"

#include <rapidjson/allocators.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

namespace tarrow {
namespace {

using rapidjson::SizeType;

// Strings, names and values alike, count up to their first NUL. A view into
// the text parsed in place: records copy each string once, straight from it.
std::string_view CutAtNul(const char* text, SizeType length) {
  SizeType n = 0;
  while (n < length && text[n] != '\0') ++n;
  return std::string_view(text, n);
}

// A top-level member matched on its whole name, NULs and all.
template <size_t kSize>
bool IsName(const char* text, SizeType length, const char (&name)[kSize]) {
  return length == kSize - 1 && std::memcmp(text, name, kSize - 1) == 0;
}

// The number of elements after the one that begins or ends at `text`, up to
// the ']' that closes their array. Only a capacity hint, so text that is not
// JSON only makes it wrong; the parse then fails anyway.
size_t ElementsAfter(const char* text) {
  size_t commas = 0;
  int depth = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '"':
        for (++p; *p != '"' && *p != '\0'; ++p) {
          if (*p == '\\' && p[1] != '\0') ++p;
        }
        if (*p == '\0') return commas;
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        if (--depth < 0) return commas;
        break;
      case ',':
        if (depth == 0) ++commas;
        break;
      default:
        break;
    }
  }
  return commas;
}

// Reads the parser's events straight into the records, with no parsed
// document between. Where it stands is the innermost container it tracks;
// `next_` says what the value after a member name is for. A value that
// reaches no record is skipped whole, however deep.
class RequestReader {
 public:
  RequestReader(SpellData& data, DecodedRequest& request, const rapidjson::InsituStringStream& stream)
      : data_(data), request_(request), stream_(stream) {}

  // True when the text was an object with a string "Group" first of its name.
  bool Decoded() const { return place_ == Place::kDone && groupSeen_; }

  bool Null() { return Scalar(); }
  bool Bool(bool) { return Scalar(); }
  bool Int(int) { return Scalar(); }
  bool Uint(unsigned) { return Scalar(); }
  bool Int64(int64_t) { return Scalar(); }
  bool Uint64(uint64_t) { return Scalar(); }
  bool Double(double) { return Scalar(); }
  bool RawNumber(const char*, SizeType, bool) { return Scalar(); }

  bool String(const char* text, SizeType length, bool) {
    switch (place_) {
      case Place::kRoot:
      case Place::kSpell:
      case Place::kEpisode:
        if (next_ == Next::kGroup) {
          request_.group = CutAtNul(text, length);
        } else if (next_ == Next::kMember) {
          // A later member of the same name replaces the earlier one.
          record_->FindOrAddItem(ItemKey::Of(name_)).assign(CutAtNul(text, length));
        }
        return true;
      case Place::kList:
        list_.push_back(CutAtNul(text, length));
        return true;
      case Place::kNames:
        names_->emplace_back(CutAtNul(text, length));
        return true;
      default:
        return Scalar();
    }
  }

  bool StartObject() {
    switch (place_) {
      case Place::kBeforeRoot:
        place_ = Place::kRoot;
        return true;
      case Place::kRoot:
      case Place::kSpell:
      case Place::kEpisode:
        if (next_ == Next::kGroup) return false;
        if (next_ == Next::kSpell) {
          place_ = Place::kSpell;
          record_ = &data_.spell;
          return true;
        }
        return Skip();
      case Place::kEpisodes:
        record_ = &AddEpisode();
        place_ = Place::kEpisode;
        return true;
      case Place::kSkip:
        ++skipDepth_;
        return true;
      default:
        return Skip();
    }
  }

  bool Key(const char* text, SizeType length, bool) {
    if (place_ == Place::kRoot) {
      next_ = Next::kIgnore;
      if (IsName(text, length, "Group")) {
        // The first member of a name wins.
        if (!std::exchange(groupSeen_, true)) next_ = Next::kGroup;
      } else if (IsName(text, length, "Spell")) {
        if (!std::exchange(spellSeen_, true)) next_ = Next::kSpell;
      } else if (IsName(text, length, "ExtraSpellItems")) {
        if (!std::exchange(extraSpellSeen_, true)) next_ = Next::kExtraSpellItems;
      } else if (IsName(text, length, "ExtraEpisodeItems")) {
        if (!std::exchange(extraEpisodeSeen_, true)) next_ = Next::kExtraEpisodeItems;
      }
    } else if (place_ == Place::kSpell || place_ == Place::kEpisode) {
      name_ = CutAtNul(text, length);
      next_ = place_ == Place::kSpell && name_.starts_with("Episodes") ? Next::kEpisodes : Next::kMember;
    }
    return true;
  }

  bool EndObject(SizeType) {
    switch (place_) {
      case Place::kRoot:
        place_ = Place::kDone;
        break;
      case Place::kSpell:
        place_ = Place::kRoot;
        break;
      case Place::kEpisode:
        place_ = Place::kEpisodes;
        break;
      default:
        EndSkipped();
        break;
    }
    return true;
  }

  bool StartArray() {
    switch (place_) {
      case Place::kRoot:
      case Place::kSpell:
      case Place::kEpisode:
        switch (next_) {
          case Next::kGroup:
            return false;
          case Next::kEpisodes:
            place_ = Place::kEpisodes;
            return true;
          case Next::kMember:
            listOwner_ = place_;
            place_ = Place::kList;
            return true;
          case Next::kExtraSpellItems:
          case Next::kExtraEpisodeItems:
            names_ = next_ == Next::kExtraSpellItems ? &request_.extraSpellItems : &request_.extraEpisodeItems;
            place_ = Place::kNames;
            return true;
          default:
            return Skip();
        }
      case Place::kEpisodes:
        // An element that is not an object still answers as an episode.
        AddEpisode();
        return Skip();
      case Place::kSkip:
        ++skipDepth_;
        return true;
      default:
        // The root is not an object.
        return place_ != Place::kBeforeRoot && Skip();
    }
  }

  bool EndArray(SizeType) {
    switch (place_) {
      case Place::kList:
        StoreList();
        place_ = listOwner_;
        break;
      case Place::kNames:
        place_ = Place::kRoot;
        break;
      case Place::kEpisodes:
        place_ = Place::kSpell;
        record_ = &data_.spell;
        break;
      default:
        EndSkipped();
        break;
    }
    return true;
  }

 private:
  enum class Place : uint8_t { kBeforeRoot, kRoot, kSpell, kEpisodes, kEpisode, kList, kNames, kSkip, kDone };
  enum class Next : uint8_t { kIgnore, kGroup, kSpell, kExtraSpellItems, kExtraEpisodeItems, kEpisodes, kMember };

  // A number, boolean or null: dropped, but it is an episode in an episodes
  // array, and neither a root nor a "Group".
  bool Scalar() {
    switch (place_) {
      case Place::kBeforeRoot:
        return false;
      case Place::kRoot:
        return next_ != Next::kGroup;
      case Place::kEpisodes:
        AddEpisode();
        return true;
      default:
        return true;
    }
  }

  // Skips the container just opened, and everything in it.
  bool Skip() {
    skipFrom_ = place_;
    place_ = Place::kSkip;
    skipDepth_ = 1;
    return true;
  }
  void EndSkipped() {
    if (--skipDepth_ == 0) place_ = skipFrom_;
  }

  // A new episode for the element being read: the parser stands on the
  // bracket that opens it, or just after a scalar. The episodes are reserved
  // once a request holds many, from a count of the elements still ahead, so
  // that a very long array is neither moved at every doubling nor left with
  // twice the room it needs; they still grow by half at least, whatever the
  // count, so that no text can make the growth quadratic.
  DataRecord& AddEpisode() {
    std::vector<DataRecord>& episodes = data_.episodes;
    const size_t size = episodes.size();
    if (size == episodes.capacity() && size >= kEpisodesBeforeCount) {
      episodes.reserve(std::max(size + 1 + ElementsAfter(stream_.src_), size + size / 2));
    }
    return episodes.emplace_back(&data_.arena);
  }

  // An array's strings, appended to the array item of its name in one step so
  // that the list grows once rather than by doubling; an array without
  // strings adds nothing, not even an empty item.
  void StoreList() {
    if (list_.empty()) return;
    StringList& list = record_->FindOrAddArray(ItemKey::Of(name_));
    list.reserve(list.size() + list_.size());
    for (const std::string_view value : list_) list.emplace_back(value);
    list_.clear();
  }

  static constexpr size_t kEpisodesBeforeCount = 64;

  SpellData& data_;
  DecodedRequest& request_;
  const rapidjson::InsituStringStream& stream_;
  Place place_ = Place::kBeforeRoot;
  Place skipFrom_ = Place::kBeforeRoot;
  Place listOwner_ = Place::kSpell;
  Next next_ = Next::kIgnore;
  bool groupSeen_ = false;
  bool spellSeen_ = false;
  bool extraSpellSeen_ = false;
  bool extraEpisodeSeen_ = false;
  size_t skipDepth_ = 0;
  DataRecord* record_ = nullptr;
  std::string_view name_;  // the member whose value comes next
  std::vector<std::string>* names_ = nullptr;
  // The strings of the array being read, views into the parsed text, kept
  // in a block of the reader's own until an array outgrows it.
  std::array<std::byte, 1024> listBlock_;
  std::pmr::monotonic_buffer_resource listMemory_{listBlock_.data(), listBlock_.size()};
  std::pmr::vector<std::string_view> list_{&listMemory_};
};

// A request up to this long is copied for parsing on the stack.
constexpr size_t kCopyBytes = 8 * 1024;
// The parser's own stack, one entry per open container, starts in a block on
// the caller's stack; deeper nesting takes further blocks from the heap.
constexpr size_t kParserStackBytes = 2 * 1024;

}  // namespace

bool DecodeRequest(const char* text, SpellData& data, DecodedRequest& request) {
  if (text == nullptr) return false;
  // Parsed in place in a copy of the text: strings stay where they stand
  // instead of being copied once more for the parser.
  const size_t length = std::strlen(text);
  char local[kCopyBytes];
  std::unique_ptr<char[]> large;
  char* copy = local;
  if (length >= sizeof(local)) {
    large = std::make_unique<char[]>(length + 1);
    copy = large.get();
  }
  std::memcpy(copy, text, length + 1);

  alignas(8) char parserStack[kParserStackBytes];
  rapidjson::MemoryPoolAllocator<> allocator(parserStack, sizeof(parserStack));
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>> reader(
      &allocator, 256);
  rapidjson::InsituStringStream stream(copy);
  RequestReader handler(data, request, stream);
  // Iterative parsing keeps every strict default but cannot overflow the
  // host's stack on deeply nested input; it is used for every text (why:
  // bench/HISTORY.md).
  reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(stream, handler);
  // "MaxErrors" is accepted and has no effect on grouping or the response.
  return !reader.HasParseError() && handler.Decoded();
}

}  // namespace tarrow
