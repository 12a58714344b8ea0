/*
 * Routes each JSON Lines request to the plug-in copy chosen by a date inside it and marks the
 * answer with the chosen release. The inherited Handle finishes one line before the next: Ask,
 * then Write, then Tally when a summary is wanted and the answer is longer than two characters.
 * Ask leaves its choice in release_ for the other two to read, so a handler serves one line at a
 * time and parallel work needs a Copy.
 */
#include "records/ReleaseJsonLinesHandler.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "loader/PluginLibrary.h"
#include "records/ReleaseSet.h"
#include "report/RunSummary.h"

namespace tarrow::tool {

namespace {

using rapidjson::Value;

// Null for a value that is no object as well as for an absent name, so callers need not check the
// request's shape first.
const Value* Member(const Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto member = object.FindMember(name);
  return member != object.MemberEnd() ? &member->value : nullptr;
}

// The view points into the parsed document and must not outlive it.
std::string_view Text(const Value* value) {
  return value != nullptr && value->IsString() ? std::string_view(value->GetString(), value->GetStringLength())
                                               : std::string_view();
}

}  // namespace

ReleaseJsonLinesHandler::ReleaseJsonLinesHandler(PluginLibrary& fallback, std::string inputName,
                                                 const ReleaseSet& releases, std::string field)
    : JsonLinesHandler(fallback, inputName), inputName_(std::move(inputName)), releases_(releases),
      field_(std::move(field)) {}

// The base's Copy returns null for a derived type, so this override is needed to get a second
// handler at all.
std::unique_ptr<WorkHandler> ReleaseJsonLinesHandler::Copy() const {
  auto copy = std::make_unique<ReleaseJsonLinesHandler>(plugin_, inputName_, releases_, field_);
  copy->summarise_ = summarise_;
  copy->summaryModes_ = summaryModes_;
  return copy;
}

std::string_view ReleaseJsonLinesHandler::Ask(const char* request) {
  // Cleared before any return: a request answered by the fallback would otherwise be labelled and
  // tallied under the previous line's release.
  release_ = nullptr;
  outside_.clear();
  rapidjson::Document parsed;
  parsed.Parse(request);
  const Value* spell = parsed.HasParseError() ? nullptr : Member(parsed, "Spell");
  // A request the plug-in cannot use gets its own answer, whichever copy.
  if (spell == nullptr || !spell->IsObject()) return plugin_.Process(request);
  const Value* episodes = Member(*spell, "Episodes");
  const size_t episodeCount = episodes != nullptr && episodes->IsArray() ? episodes->Size() : 0;
  const Value* date = Member(*spell, field_.c_str());
  // The first episode is consulted only if the spell lacks the member; a spell member that is not
  // a string still wins and reads as an empty date.
  if (date == nullptr && episodeCount > 0) date = Member((*episodes)[0], field_.c_str());
  release_ = releases_.Find(Text(date));
  if (release_ != nullptr) return release_->plugin->Process(request);
  // Kept in a member because the returned view is still read by Write and Tally after this call.
  outside_ = OutsideReleasesAnswer(field_, Text(date), episodeCount, Text(Member(*spell, "Id")));
  return outside_;
}

void ReleaseJsonLinesHandler::Write(std::string_view response, uint64_t line, std::string& output) {
  if (response.size() <= 2 || response.back() != '}') {
    JsonLinesHandler::Write(response, line, output);
    return;
  }
  // The closing brace is dropped and written again after the new member: {"A":1} becomes
  // {"A":1,"Release":"x"}. The length check above keeps {} out, where the leading comma would
  // break the JSON.
  output.append(response.substr(0, response.size() - 1));
  output.append(",\"Release\":");
  if (release_ == nullptr) {
    output.append("null");
  } else {
    // The JSON writer adds the quotes and escapes whatever the label holds.
    rapidjson::StringBuffer label;
    rapidjson::Writer<rapidjson::StringBuffer> writer(label);
    writer.String(release_->label.data(), static_cast<rapidjson::SizeType>(release_->label.size()));
    output.append(label.GetString(), label.GetSize());
  }
  output.append("}\n");
}

void ReleaseJsonLinesHandler::Tally(std::string_view response, std::string_view mode, RunCounts& counts) {
  JsonLinesHandler::Tally(response, mode, counts);
  if (release_ != nullptr) TallyRelease(release_->label, counts.tallies);
}

}  // namespace tarrow::tool
