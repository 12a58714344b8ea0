#include "RequestCensus.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <vector>

namespace tarrow::tool {

namespace {

// Counts the elements of the open arrays; returning false ends the parse.
class Counter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
 public:
  explicit Counter(const WorkLimits& limits) : limits_(limits) {}

  bool Default() { return Element(); }
  // The key's text lasts only for this call: only whether it names the episodes is kept.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    episodesKey_ = std::string_view(text, length) == "Episodes";
    return true;
  }
  bool StartObject() {
    if (!Element()) return false;
    open_.push_back(Open{false, false, 0});
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    open_.pop_back();
    return true;
  }
  bool StartArray() {
    const bool episodes = episodesKey_;
    if (!Element()) return false;
    open_.push_back(Open{true, episodes, 0});
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    open_.pop_back();
    return true;
  }

  RequestCensus::Verdict over = RequestCensus::Verdict::Fits;

 private:
  struct Open {
    bool array;
    bool episodes;
    size_t count;
  };

  // One more element of the innermost array, if it is one.
  bool Element() {
    episodesKey_ = false;
    if (open_.empty() || !open_.back().array) return true;
    Open& array = open_.back();
    ++array.count;
    if (array.episodes && array.count > limits_.episodes) over = RequestCensus::Verdict::TooManyEpisodes;
    if (!array.episodes && array.count > limits_.codes) over = RequestCensus::Verdict::TooManyCodes;
    return over == RequestCensus::Verdict::Fits;
  }

  const WorkLimits& limits_;
  std::vector<Open> open_;
  bool episodesKey_ = false;
};

}  // namespace

RequestCensus RequestCensus::Of(std::string_view text, const WorkLimits& limits) {
  RequestCensus census;
  Counter counter(limits);
  // The reader sees the end of the memory as a NUL, and the text holds none.
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  // Iterative, so that deep nesting cannot exhaust a worker's stack.
  const bool parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(stream, counter).IsError();
  if (counter.over != Verdict::Fits) census.verdict = counter.over;
  else if (!parsed) census.verdict = Verdict::NotJson;
  return census;
}

}  // namespace tarrow::tool
