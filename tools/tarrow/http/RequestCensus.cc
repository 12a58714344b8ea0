#include "http/RequestCensus.h"

#include <cstring>
#include <vector>

namespace tarrow::tool {

namespace {

struct Open {
  bool array;
  bool episodes;  // the array is the value of an "Episodes" member
  bool empty;     // no element seen yet
  size_t count;
};

bool IsStructural(char c) {
  return c == ',' || c == ']' || c == '}' || c == ':' || c == '"' || c == '[' || c == '{' || c == ' ' ||
         c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

RequestCensus RequestCensus::Of(std::string_view text, const WorkLimits& limits) {
  RequestCensus census;
  std::vector<Open> open;
  bool episodesKey = false;  // the last member name was "Episodes"
  std::string_view lastString;
  // One more element of the innermost array; false once a count is over its limit.
  const auto element = [&](bool first) {
    if (open.empty() || !open.back().array) return true;
    Open& array = open.back();
    if (first) {
      if (!array.empty) return true;
      array.empty = false;
    }
    ++array.count;
    if (array.episodes && array.count > limits.episodes) census.verdict = Verdict::TooManyEpisodes;
    if (!array.episodes && array.count > limits.codes) census.verdict = Verdict::TooManyCodes;
    return census.fits();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': {
        if (!element(true)) return census;
        // The closing quote: the next one not escaped by an odd run of backslashes.
        const size_t start = i + 1;
        size_t end = start;
        for (;;) {
          const void* quote = std::memchr(text.data() + end, '"', text.size() - end);
          if (quote == nullptr) return census;  // unterminated: the parse will say so
          end = static_cast<size_t>(static_cast<const char*>(quote) - text.data());
          size_t backslashes = 0;
          while (end - backslashes > start && text[end - backslashes - 1] == '\\') ++backslashes;
          if (backslashes % 2 == 0) break;
          ++end;
        }
        lastString = text.substr(start, end - start);
        i = end;
        break;
      }
      case ':':
        episodesKey = lastString == "Episodes";
        break;
      case '[':
      case '{':
        if (!element(true)) return census;
        open.push_back(Open{c == '[', c == '[' && episodesKey, true, 0});
        episodesKey = false;
        break;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        break;
      case ',':
        if (!open.empty() && open.back().array && !element(false)) return census;
        break;
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        break;
      default:  // a number, true, false or null: counted once, then skipped
        if (!element(true)) return census;
        while (i + 1 < text.size() && !IsStructural(text[i + 1])) ++i;
        break;
    }
  }
  return census;
}

}  // namespace tarrow::tool
